#include "RoomScene.h"

#include "render/GLRenderContext.h"

#include <QPainter>

void TRoomIcon::BuildList(TGLRenderContext& context) {
    BuildFaces(context, cpAll);
    context.ApplyMaterial(IconMaterial);
    BuildFaces(context, Parts, 0.94f, 0.01f);
    context.UnApplyMaterial();
}

namespace {
TGLPlane* AddWall(TGLBaseSceneObject* parent, const char* name, QVector3D position,
                  QVector3D direction, QVector3D up, QVector4D diffuse) {
    auto* plane = parent->AddNewChild<TGLPlane>();
    plane->SetName(QString::fromLatin1(name));
    plane->Width = plane->Height = 20.2f;
    plane->SetPosition(position);
    plane->SetDirection(direction);
    plane->SetUp(up);
    plane->Material.FrontProperties.Diffuse = diffuse;
    plane->Material.Texture.Disabled = false;
    plane->Material.Texture.MinFilter = TGLMinFilter::Linear;
    return plane;
}
} // namespace

TRoomScene::TRoomScene() {
    TGLBaseSceneObject& root = Scene.Objects();
    Look = root.AddNewChild<TGLDummyCube>();
    Look->SetName(QStringLiteral("GL_Look"));
    Look->SetPosition(0, 2, 0);
    Look->SetVisible(false);

    auto* lights = root.AddNewChild<TGLDummyCube>();
    lights->SetName(QStringLiteral("GL_Light"));
    const QVector4D yellow(1, 1, 0, 1);
    auto addSphere = [&](QVector3D position) {
        auto* sphere = lights->AddNewChild<TGLSphere>();
        sphere->SetPosition(position);
        sphere->SetVisible(false);
        sphere->Material.FrontProperties.Ambient = yellow;
        sphere->Material.FrontProperties.Diffuse = yellow;
        sphere->Material.FrontProperties.Emission = yellow;
        sphere->Material.BackProperties.Diffuse = yellow;
        return sphere;
    };
    LightSphere1 = addSphere({5, 15, 3});
    LightSource1 = LightSphere1->AddNewChild<TGLLightSource>();
    auto* sphere2 = addSphere({0, 15, 0});
    LightSource2 = sphere2->AddNewChild<TGLLightSource>();
    LightSource2->Diffuse = QVector4D(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);

    Shadow = root.AddNewChild<TGLShadowVolume>();
    Shadow->SetName(QStringLiteral("GL_Shadow"));
    Shadow->AddLight(LightSource1);
    Shadow->DarkeningColor = QVector4D(0, 0, 0, 0.3f);

    const QVector4D blue(0, 0.502f, 0.753f, 1);
    FloorTop = AddWall(Shadow, "GL_Floor_Top", {0, 20, 0}, {0, -1, 0}, {0, 0, 1},
                       {0, 128 / 255.0f, 192 / 255.0f, 1});
    FloorBottom = AddWall(Shadow, "GL_Floor_Bottom", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, blue);
    FloorLeft = AddWall(Shadow, "GL_Floor_Left", {-10, 10, 0}, {1, 0, 0}, {0, 1, 0}, blue);
    FloorRight = AddWall(Shadow, "GL_Floor_Right", {10, 10, 0}, {-1, 0, 0}, {0, 1, 0}, blue);
    FloorFront = AddWall(Shadow, "GL_Floor_Front", {0, 10, 10}, {0, 0, -1}, {0, 1, 0}, blue);
    FloorBack = AddWall(Shadow, "GL_Floor_Back", {0, 10, -10}, {0, 0, 1}, {0, 1, 0}, blue);

    NewtonObjects = root.AddNewChild<TGLDummyCube>();
    NewtonObjects->SetName(QStringLiteral("GL_NewtonObjects"));

    TitleSprite = root.AddNewChild<TGLHUDSprite>();
    TitleSprite->SetName(QStringLiteral("GL_TitleSprite"));
    TitleSprite->Width = 100;
    TitleSprite->Height = 32;
    TitleSprite->SetVisible(false);

    const QVector4D textColour(0, 128 / 255.0f, 1, 1);
    QFont arial(QStringLiteral("Arial"));
    URLDummyCube = root.AddNewChild<TGLDummyCube>();
    URLDummyCube->SetPosition(0, 10, -5.5f);
    URLDummyCube->SetDirection(0, -4.0227e-7f, 1);
    URLDummyCube->SetUp(1, 0, 0);
    URLText = URLDummyCube->AddNewChild<TGLSpaceText>();
    URLText->SetFont(arial);
    URLText->SetExtrusion(0.5f);
    URLText->SetText(QStringLiteral("lumiroom.example"));
    URLText->Material.FrontProperties.Diffuse = textColour;
    URLText->SetPosition(0, -0.8f, 0);
    URLText->SetDirection(0, 2.7806e-8f, 1);
    URLText->SetUp(-1, 0, 0);
    URLText->SetScale(0.2f, 0.2f, 0.1f);

    FPSText = root.AddNewChild<TGLSpaceText>();
    FPSText->SetFont(arial);
    FPSText->SetExtrusion(1);
    FPSText->SetText(QStringLiteral("ABC"));
    FPSText->Material.FrontProperties.Diffuse = textColour;
    FPSText->SetPosition(-6.5f, 9, 9.5f);
    FPSText->SetDirection(0, 0.886386f, 0.462946f);
    FPSText->SetUp(0, 0.462946f, -0.886386f);
    FPSText->SetScale(0.2f, 0.2f, 0.1f);

    auto* flicuring = root.AddNewChild<TGLDummyCube>();
    flicuring->SetPosition(0, -1, 11);
    flicuring->ShowAxes = true;

    Camera = root.AddNewChild<TGLCamera>();
    Camera->SetPosition(0, 26, 9);
    Camera->SetTargetObject(Look);
    Camera->DepthOfView = 1000;
    Camera->FocalLength = 76;
    Camera->CameraStyle = TGLCameraStyle::Custom;
    // A square projection whatever the window's shape: the room stretches to the window.
    Camera->OnCustomPerspective = [](QMatrix4x4& projection, int, int) {
        projection.setToIdentity();
        projection.perspective(45.0f, 1.0f, 1.0f, 500.0f);
    };
}

TRoomIcon* TRoomScene::AddIcon(const QImage& picture, float size, bool cube,
                               const QVector3D& position) {
    auto lock = Scene.Lock();
    auto* icon = NewtonObjects->AddNewChild<TRoomIcon>();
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
    Shadow->AddCaster(icon, 0, TGLShadowCastingMode::RecursivelyVisible);
    return icon;
}

QImage MakeSampleIcon(int index) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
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
