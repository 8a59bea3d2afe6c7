#pragma once

#include "settings/unitConfigScene.h"

class TRoom;
class TGLPlane;

// The settings' view of the real room: its scene objects, and through the room's host the
// frame loop's pause and the window. Changes take effect at the next frame.
class TRoomConfigScene : public IConfigScene {
public:
    explicit TRoomConfigScene(TRoom& owner) : room(owner) {}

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
    TRoom& room;
};
