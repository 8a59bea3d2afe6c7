#pragma once

#include "settings/unitConfigScene.h"

#include <QPointer>
#include <QWidget>

class TGLBaseSceneObject;
class TGLCadencer;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLPlane;
class TGLScene;
class TGLShadowVolume;

// The room's scene objects that the settings change, by their names in the desktop form.
// None is owned; all must outlive the TRoomConfigScene that refers to them.
struct TRoomObjects {
    TGLScene* GLScene1 = nullptr;
    TGLCadencer* GLCadencer = nullptr;
    TGLBaseSceneObject* GL_FPSText = nullptr;
    TGLBaseSceneObject* GL_LightSphere1 = nullptr;
    TGLLightSource* GL_LightSource1 = nullptr;
    TGLShadowVolume* GL_Shadow = nullptr;
    TGLBaseSceneObject* GL_NewtonObjects = nullptr;
    TGLPlane* GL_Floor_Bottom = nullptr;
    TGLPlane* GL_Floor_Back = nullptr;
    TGLPlane* GL_Floor_Left = nullptr;
    TGLPlane* GL_Floor_Right = nullptr;
    TGLMaterialLibrary* GLMaterialLibraryBack = nullptr;
    // The desktop window that the monitor setting moves (may be null: nothing moves).
    QPointer<QWidget> Window;
};

// The settings' view of the real room: each call reads or changes the scene objects under
// the scene's lock, so a worker thread that copies items sees whole changes.
//
// Theme pictures become materials of GLMaterialLibraryBack named after their file, with
// their texture enabled and every other property at the library's defaults; clearing the
// library also makes the four planes forget the names they used, so that a later material
// of the same name never shows up on a plane the new theme does not dress.
class TRoomConfigScene : public IConfigScene {
public:
    explicit TRoomConfigScene(const TRoomObjects& objects);

    int FramePause() const override;
    void SetFramePause(int milliseconds) override;
    bool FrameRateTextVisible() const override;
    void SetFrameRateTextVisible(bool visible) override;
    TSceneColor LightDiffuse() const override;
    void SetLightDiffuse(const TSceneColor& color) override;
    TLightPlace LightPlace() const override;
    void SetLightPlace(const TLightPlace& place) override;
    bool ShadowActive() const override;
    void SetShadowActive(bool active) override;
    // The screens' available geometry, in the order the system lists them.
    QList<QRect> MonitorWorkAreas() const override;
    void SetWindowBounds(const QRect& bounds) override;
    void RecolorItems(const TSceneColor& color) override;
    TSceneColor PlaneColor(TWallPlane plane) const override;
    void SetPlaneColor(TWallPlane plane, const TSceneColor& color) override;
    void ClearWallMaterials() override;
    bool ApplyWallImage(TWallPlane plane, const QString& file, int xTiles, int yTiles) override;
    void ShareWallMaterial(TWallPlane target, TWallPlane source) override;

private:
    TGLPlane* Plane(TWallPlane plane) const;

    TRoomObjects room;
};
