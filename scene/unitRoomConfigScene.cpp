#include "scene/unitRoomConfigScene.h"

#include "platform/unitX11Window.h"

#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLText.h"
#include "scene/frmOpenGL.h"
#include "settings/unitSceneColor.h"
#include "settings/unitTheme.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {} // namespace

TGLPlane* TRoomConfigScene::Plane(TWallPlane plane) const {
    switch (plane) {
    case TWallPlane::Bottom:
        return form.GL_Floor_Bottom;
    case TWallPlane::Back:
        return form.GL_Floor_Back;
    case TWallPlane::Left:
        return form.GL_Floor_Left;
    case TWallPlane::Right:
        return form.GL_Floor_Right;
    }
    return form.GL_Floor_Bottom;
}

int TRoomConfigScene::FramePause() const {
    return form.GLCadencer.SleepLength();
}

void TRoomConfigScene::SetFramePause(int milliseconds) {
    form.GLCadencer.SetSleepLength(milliseconds);
}

bool TRoomConfigScene::FrameRateTextVisible() const {
    return form.GL_FPSText->Visible();
}

void TRoomConfigScene::SetFrameRateTextVisible(bool visible) {
    form.GL_FPSText->SetVisible(visible);
}

TSceneColor TRoomConfigScene::LightDiffuse() const {
    return VectorToSceneColor(form.GL_LightSource1->Diffuse);
}

void TRoomConfigScene::SetLightDiffuse(const TSceneColor& color) {
    form.GL_LightSource1->Diffuse = SceneColorToVector(color);
    form.GL_LightSource1->NotifyChange();
}

TLightPlace TRoomConfigScene::LightPlace() const {
    const QVector3D p = form.GL_LightSphere1->Position();
    return {p.x(), p.z()};
}

void TRoomConfigScene::SetLightPlace(const TLightPlace& place) {
    const QVector3D p = form.GL_LightSphere1->Position();
    form.GL_LightSphere1->SetPosition(place.X, p.y(), place.Z);
}

bool TRoomConfigScene::ShadowActive() const {
    return form.GL_Shadow->Active;
}

void TRoomConfigScene::SetShadowActive(bool active) {
    form.GL_Shadow->Active = active;
    form.GL_Shadow->NotifyChange();
}

QList<QRect> TRoomConfigScene::MonitorWorkAreas() const {
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(IsX11() ? MonitorWorkArea(screen->geometry()) : screen->availableGeometry());
    return areas;
}

void TRoomConfigScene::SetWindowBounds(const QRect& bounds) {
    form.PlaceAt(bounds);
}

void TRoomConfigScene::RecolorItems(const TSceneColor& color) {
    TGLBaseSceneObject* items = form.GL_NewtonObjects;
    for (int i = 0; i < items->Count(); ++i)
        if (auto* object = dynamic_cast<TGLSceneObject*>(items->Child(i)))
            object->Material.FrontProperties.Diffuse = SceneColorToVector(color);
    items->NotifyChange();
}

TSceneColor TRoomConfigScene::PlaneColor(TWallPlane plane) const {
    return VectorToSceneColor(Plane(plane)->Material.FrontProperties.Diffuse);
}

void TRoomConfigScene::SetPlaneColor(TWallPlane plane, const TSceneColor& color) {
    Plane(plane)->Material.FrontProperties.Diffuse = SceneColorToVector(color);
    Plane(plane)->NotifyChange();
}

void TRoomConfigScene::ClearWallMaterials() {
    form.GLMaterialLibraryBack.Clear();
    for (TWallPlane plane : AllWallPlanes) {
        TGLPlane* p = Plane(plane);
        p->Material.LibMaterialName.clear();
        p->XTiles = 1;
        p->YTiles = 1;
        p->NotifyChange();
    }
}

bool TRoomConfigScene::ApplyWallImage(TWallPlane plane, const QString& file, int xTiles,
                                      int yTiles) {
    if (!QFileInfo(file).isFile())
        return false;
    const QImage picture = LoadThemePicture(file); // throws for unreadable pictures
    TGLLibMaterial* material = form.GLMaterialLibraryBack.AddMaterial(QStringLiteral("Wall"));
    material->Material.Texture.SetImage(picture);
    material->Material.Texture.Disabled = false;
    TGLPlane* p = Plane(plane);
    p->Material.MaterialLibrary = &form.GLMaterialLibraryBack;
    p->Material.LibMaterialName = material->Name;
    p->XTiles = xTiles;
    p->YTiles = yTiles;
    p->NotifyChange();
    return true;
}

void TRoomConfigScene::ShareWallMaterial(TWallPlane target, TWallPlane source) {
    TGLPlane* from = Plane(source);
    TGLPlane* to = Plane(target);
    to->Material.MaterialLibrary = from->Material.MaterialLibrary;
    to->Material.LibMaterialName = from->Material.LibMaterialName;
    to->XTiles = from->XTiles;
    to->YTiles = from->YTiles;
    to->NotifyChange();
}
