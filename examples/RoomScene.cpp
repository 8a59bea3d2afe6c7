/*
 * Builds a sample room and furnishes it. The constructor has the graph built into its own scene,
 * AddIcon hangs textured, half-transparent boxes under that graph's object node and registers them
 * as shadow casters, and MakeSampleIcon paints the numbered pictures that callers can put on them.
 */
#include "RoomScene.h"

#include "render/GLShadowVolume.h"

#include <QPainter>

// Scene has to stay declared before Graph: members are constructed in declaration order, and
// building the graph already uses the scene.
TRoomScene::TRoomScene() : Graph(BuildRoomGraph(Scene, nullptr)) {}

TGLCubeIcon* TRoomScene::AddIcon(const QImage& picture, float size, bool cube,
                                 const QVector3D& position) {
    // Held until the return, so the box is added, set up and registered as a caster under one
    // lock.
    auto lock = Scene.Lock();
    auto* icon = Graph.GL_NewtonObjects->AddNewChild<TGLCubeIcon>();
    icon->CubeWidth = icon->CubeDepth = size;
    icon->CubeHeight = cube ? size : 0.1f;
    icon->Parts = cube ? cpAll : (cpTop | cpBottom);
    icon->SetPosition(position);
    icon->Material.BlendingMode = TGLBlendingMode::Transparency;
    icon->Material.FrontProperties.Diffuse = QVector4D(1, 1, 1, 0.5f);
    icon->IconMaterial.BlendingMode = TGLBlendingMode::Transparency;
    icon->IconMaterial.Texture.SetImage(picture);
    icon->IconMaterial.Texture.TextureMode = TGLTextureMode::Modulate;
    icon->IconMaterial.Texture.Disabled = false;
    Graph.GL_Shadow->AddCaster(icon, 0, TGLShadowCastingMode::RecursivelyVisible);
    return icon;
}

QImage MakeSampleIcon(int index) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue moves 47 degrees per index and wraps: index 8 gives 376 % 360 = 16.
    p.setBrush(QColor::fromHsv((index * 47) % 360, 200, 230));
    p.setPen(QPen(Qt::white, 6));
    p.drawRoundedRect(QRectF(12, 12, 104, 104), 18, 18);
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, QString::number(index % 100));
    return image;
}
