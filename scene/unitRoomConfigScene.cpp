/*
 * Carries out the settings' reads and writes on the room's own scene objects, so a getter reports
 * what the scene holds now rather than a separate copy. Colours are converted between TSceneColor
 * and vectors on the way. Wall pictures live in the room's material library and a wall refers to
 * its picture by name: ClearWallMaterials empties both sides, ApplyWallImage adds a picture for
 * one wall, and ShareWallMaterial lets another wall use it.
 */
#include "scene/unitRoomConfigScene.h"

#include "platform/unitX11Window.h"

#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLText.h"
#include "scene/unitRoom.h"
#include "settings/unitSceneColor.h"
#include "settings/unitTheme.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

TGLPlane* TRoomConfigScene::Plane(TWallPlane plane) const {
    switch (plane) {
    case TWallPlane::Bottom:
        return room.GL_Floor_Bottom;
    case TWallPlane::Back:
        return room.GL_Floor_Back;
    case TWallPlane::Left:
        return room.GL_Floor_Left;
    case TWallPlane::Right:
        return room.GL_Floor_Right;
    }
    // Reached only by a value outside the four enumerators; the floor stands in, so callers can
    // use the result without a null check.
    return room.GL_Floor_Bottom;
}

int TRoomConfigScene::FramePause() const {
    return room.FramePause;
}

void TRoomConfigScene::SetFramePause(int milliseconds) {
    // Stored even without a host hook, so that FramePause() reads the new value back.
    room.FramePause = milliseconds;
    if (room.Host.FramePause)
        room.Host.FramePause(milliseconds);
}

bool TRoomConfigScene::FrameRateTextVisible() const {
    return room.GL_FPSText->Visible();
}

void TRoomConfigScene::SetFrameRateTextVisible(bool visible) {
    room.GL_FPSText->SetVisible(visible);
}

TSceneColor TRoomConfigScene::LightDiffuse() const {
    return VectorToSceneColor(room.GL_LightSource1->Diffuse);
}

void TRoomConfigScene::SetLightDiffuse(const TSceneColor& color) {
    room.GL_LightSource1->Diffuse = SceneColorToVector(color);
    room.GL_LightSource1->NotifyChange();
}

TLightPlace TRoomConfigScene::LightPlace() const {
    const QVector3D p = room.GL_LightSphere1->Position();
    return {p.x(), p.z()};
}

void TRoomConfigScene::SetLightPlace(const TLightPlace& place) {
    // A light place has no height, so the present y is kept: from (1, 5, 2) the place {3, 4} leads
    // to (3, 5, 4).
    const QVector3D p = room.GL_LightSphere1->Position();
    room.GL_LightSphere1->SetPosition(place.X, p.y(), place.Z);
}

bool TRoomConfigScene::ShadowActive() const {
    return room.GL_Shadow->Active;
}

void TRoomConfigScene::SetShadowActive(bool active) {
    room.GL_Shadow->Active = active;
    room.GL_Shadow->NotifyChange();
}

QList<QRect> TRoomConfigScene::MonitorWorkAreas() const {
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(IsX11() ? MonitorWorkArea(screen->geometry()) : screen->availableGeometry());
    return areas;
}

void TRoomConfigScene::SetWindowBounds(const QRect& bounds) {
    if (room.Host.WindowBounds)
        room.Host.WindowBounds(bounds);
}

void TRoomConfigScene::RecolorItems(const TSceneColor& color) {
    TGLBaseSceneObject* items = room.GL_NewtonObjects;
    // Only direct children are visited, and those that are not a TGLSceneObject are passed over.
    // The parent is notified once, after the loop.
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
    // The library goes first, so each wall must drop its name too, or it would refer to a material
    // that is gone. Tile counts return to 1; the walls' diffuse colours stay.
    room.GLMaterialLibraryBack.Clear();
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
    // A missing file, or an unreadable one that throws below, leaves before the library or the
    // wall is touched.
    if (!QFileInfo(file).isFile())
        return false;
    const QImage picture = LoadThemePicture(file); // throws for unreadable pictures
    TGLLibMaterial* material = room.GLMaterialLibraryBack.AddMaterial(QStringLiteral("Wall"));
    material->Material.Texture.SetImage(picture);
    material->Material.Texture.Disabled = false;
    TGLPlane* p = Plane(plane);
    p->Material.MaterialLibrary = &room.GLMaterialLibraryBack;
    // Takes the name from the material itself, not from the literal passed to AddMaterial, so the
    // reference matches the library's entry.
    p->Material.LibMaterialName = material->Name;
    p->XTiles = xTiles;
    p->YTiles = yTiles;
    p->NotifyChange();
    return true;
}

// Copies the reference and the tile counts, not the picture. The source needs its image first,
// since later changes of its reference do not follow; the target keeps its own diffuse colour.
void TRoomConfigScene::ShareWallMaterial(TWallPlane target, TWallPlane source) {
    TGLPlane* from = Plane(source);
    TGLPlane* to = Plane(target);
    to->Material.MaterialLibrary = from->Material.MaterialLibrary;
    to->Material.LibMaterialName = from->Material.LibMaterialName;
    to->XTiles = from->XTiles;
    to->YTiles = from->YTiles;
    to->NotifyChange();
}
