/*
 * Carries the settings' reads and changes over to the live objects of the room, converting between
 * the settings' colour struct and the renderer's vectors on the way. The object pointers are the
 * only state kept, so a getter reports what the scene holds now, not what was last set. Calls that
 * touch scene objects hold the scene's lock until they return; the cadencer pause, the screen list
 * and the window bounds go without it. To dress the room, ClearWallMaterials comes first, then
 * ApplyWallImage gives a plane its picture, and ShareWallMaterial copies that plane's result to
 * others.
 */
#include "settings/unitRoomConfigScene.h"

#include "settings/unitTheme.h"

// The viewer first: GLCadencer.h needs it complete.
#include "render/GLViewer.h"

#include "render/GLCadencer.h"
#include "render/GLMaterial.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLShadowVolume.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cassert>

namespace {

TSceneColor FromVector(const QVector4D& v) {
    return TSceneColor{v.x(), v.y(), v.z(), v.w()};
}

QVector4D ToVector(const TSceneColor& c) {
    return QVector4D(c.Red, c.Green, c.Blue, c.Alpha);
}

} // namespace

TRoomConfigScene::TRoomConfigScene(const TRoomObjects& objects) : room(objects) {
    // The other methods use these pointers without testing them, so a missing one has to be
    // noticed here. The assert does that only in builds without NDEBUG.
    assert(room.GLScene1 && room.GLCadencer && room.GL_FPSText && room.GL_LightSphere1 &&
           room.GL_LightSource1 && room.GL_Shadow && room.GL_NewtonObjects &&
           room.GL_Floor_Bottom && room.GL_Floor_Back && room.GL_Floor_Left &&
           room.GL_Floor_Right && room.GLMaterialLibraryBack &&
           "every scene object of the room must be given (only the window may be missing)");
}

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
    // Reached only for a value outside the cases above; callers use the result without a null
    // test.
    return room.GL_Floor_Bottom;
}

int TRoomConfigScene::FramePause() const {
    return room.GLCadencer->SleepLength();
}

void TRoomConfigScene::SetFramePause(int milliseconds) {
    room.GLCadencer->SetSleepLength(milliseconds);
}

bool TRoomConfigScene::FrameRateTextVisible() const {
    const auto lock = room.GLScene1->Lock();
    return room.GL_FPSText->Visible();
}

void TRoomConfigScene::SetFrameRateTextVisible(bool visible) {
    const auto lock = room.GLScene1->Lock();
    room.GL_FPSText->SetVisible(visible);
}

TSceneColor TRoomConfigScene::LightDiffuse() const {
    const auto lock = room.GLScene1->Lock();
    return FromVector(room.GL_LightSource1->Diffuse);
}

void TRoomConfigScene::SetLightDiffuse(const TSceneColor& color) {
    const auto lock = room.GLScene1->Lock();
    room.GL_LightSource1->Diffuse = ToVector(color);
}

TLightPlace TRoomConfigScene::LightPlace() const {
    const auto lock = room.GLScene1->Lock();
    const QVector3D position = room.GL_LightSphere1->Position();
    return TLightPlace{position.x(), position.z()};
}

void TRoomConfigScene::SetLightPlace(const TLightPlace& place) {
    const auto lock = room.GLScene1->Lock();
    // The settings hold only X and Z, so the present height is read under the same lock and
    // written back: place 3, -2 on a sphere at height 5 gives (3, 5, -2).
    const QVector3D position = room.GL_LightSphere1->Position();
    room.GL_LightSphere1->SetPosition(place.X, position.y(), place.Z);
}

bool TRoomConfigScene::ShadowActive() const {
    const auto lock = room.GLScene1->Lock();
    return room.GL_Shadow->Active;
}

void TRoomConfigScene::SetShadowActive(bool active) {
    const auto lock = room.GLScene1->Lock();
    room.GL_Shadow->Active = active;
}

QList<QRect> TRoomConfigScene::MonitorWorkAreas() const {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

void TRoomConfigScene::SetWindowBounds(const QRect& bounds) {
    // QPointer becomes null by itself when the widget is destroyed, so this covers a deleted
    // window as well as one that was not given.
    if (room.Window)
        room.Window->setGeometry(bounds);
}

void TRoomConfigScene::RecolorItems(const TSceneColor& color) {
    const auto lock = room.GLScene1->Lock();
    const QVector4D diffuse = ToVector(color);
    // Only direct children are visited, and the cast skips those that are not TGLSceneObject. The
    // vector includes alpha, so an item's opacity is replaced along with its colour.
    for (int i = 0; i < room.GL_NewtonObjects->Count(); ++i) {
        if (auto* item = dynamic_cast<TGLSceneObject*>(room.GL_NewtonObjects->Child(i)))
            item->Material.FrontProperties.Diffuse = diffuse;
    }
}

TSceneColor TRoomConfigScene::PlaneColor(TWallPlane plane) const {
    const auto lock = room.GLScene1->Lock();
    return FromVector(Plane(plane)->Material.FrontProperties.Diffuse);
}

void TRoomConfigScene::SetPlaneColor(TWallPlane plane, const TSceneColor& color) {
    const auto lock = room.GLScene1->Lock();
    Plane(plane)->Material.FrontProperties.Diffuse = ToVector(color);
}

void TRoomConfigScene::ClearWallMaterials() {
    const auto lock = room.GLScene1->Lock();
    // Both halves happen under one lock, so no other holder of the lock meets a plane naming a
    // material that is already gone. The planes keep their tiling counts.
    room.GLMaterialLibraryBack->Clear();
    for (TWallPlane plane : AllWallPlanes)
        Plane(plane)->Material.LibMaterialName.clear();
}

bool TRoomConfigScene::ApplyWallImage(TWallPlane plane, const QString& file, int xTiles,
                                      int yTiles) {
    // A missing file returns false with nothing changed. A file that exists but cannot be decoded
    // throws from LoadThemePicture, still before a material is added.
    if (!QFileInfo::exists(file))
        return false;
    // Decoded before the lock: the renderer need not wait for a large picture.
    const QImage picture = LoadThemePicture(file);
    const auto lock = room.GLScene1->Lock();
    TGLLibMaterial* material = room.GLMaterialLibraryBack->AddMaterial(QFileInfo(file).fileName());
    material->Material.Texture.Disabled = false;
    material->Material.Texture.SetImage(picture);
    TGLPlane* target = Plane(plane);
    target->Material.MaterialLibrary = room.GLMaterialLibraryBack;
    // The plane finds its material by name, so the name is read back from the material instead of
    // being derived from the path a second time.
    target->Material.LibMaterialName = material->Name;
    target->XTiles = xTiles;
    target->YTiles = yTiles;
    return true;
}

void TRoomConfigScene::ShareWallMaterial(TWallPlane target, TWallPlane source) {
    const auto lock = room.GLScene1->Lock();
    TGLPlane* to = Plane(target);
    const TGLPlane* from = Plane(source);
    // Copies the reference, not the picture, so both planes use one library entry. The source must
    // be dressed beforehand: its values are taken once, and a later change of its material name or
    // tiling does not follow.
    to->Material.MaterialLibrary = from->Material.MaterialLibrary;
    to->Material.LibMaterialName = from->Material.LibMaterialName;
    to->XTiles = from->XTiles;
    to->YTiles = from->YTiles;
}
