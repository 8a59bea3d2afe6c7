#pragma once

#include "settings/unitSceneColor.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <utility>

// The four planes of the room that can show a theme picture.
enum class TWallPlane { Bottom, Back, Left, Right };

inline constexpr std::array<TWallPlane, 4> AllWallPlanes = {TWallPlane::Bottom, TWallPlane::Back,
                                                            TWallPlane::Left, TWallPlane::Right};

// The scene object name of a plane ("GL_Floor_Bottom" ...).
QString WallPlaneName(TWallPlane plane);

// Position of the light sphere on the room's floor plan (its height never changes).
struct TLightPlace {
    float X = 0.0f;
    float Z = 0.0f;

    friend bool operator==(const TLightPlace&, const TLightPlace&) = default;
};

// The room as the settings record sees it: raw state of the desktop form's scene objects.
// The 3D desktop form implements it over its real objects; TMemoryConfigScene keeps the same
// state in memory for a record that has no room. Every call comes from the user-interface
// thread. The conversions between stored values and this state (pause -1 for "no pause",
// light position numbers, colour values) belong to TConfig, not to implementations.
class IConfigScene {
public:
    virtual ~IConfigScene() = default;

    // GLCadencer: the pause before each frame in milliseconds; negative means no pause.
    virtual int FramePause() const = 0;
    virtual void SetFramePause(int milliseconds) = 0;
    // GL_FPSText: the frame-rate text is shown.
    virtual bool FrameRateTextVisible() const = 0;
    virtual void SetFrameRateTextVisible(bool visible) = 0;
    // GL_LightSource1: the light's diffuse colour.
    virtual TSceneColor LightDiffuse() const = 0;
    virtual void SetLightDiffuse(const TSceneColor& color) = 0;
    // GL_LightSphere1: x and z of the light (its child light moves with it).
    virtual TLightPlace LightPlace() const = 0;
    virtual void SetLightPlace(const TLightPlace& place) = 0;
    // GL_Shadow: the shadow volume is active.
    virtual bool ShadowActive() const = 0;
    virtual void SetShadowActive(bool active) = 0;
    // The work areas of the monitors in the system's order, and moving the desktop window.
    virtual QList<QRect> MonitorWorkAreas() const = 0;
    virtual void SetWindowBounds(const QRect& bounds) = 0;
    // GL_NewtonObjects: gives the material of every item's scene object this front diffuse
    // colour, alpha included.
    virtual void RecolorItems(const TSceneColor& color) = 0;
    // The front diffuse colour of a plane's own plain material.
    virtual TSceneColor PlaneColor(TWallPlane plane) const = 0;
    virtual void SetPlaneColor(TWallPlane plane, const TSceneColor& color) = 0;
    // GLMaterialLibraryBack: removes every theme material; planes draw their plain one again.
    virtual void ClearWallMaterials() = 0;
    // Gives a plane a new theme material holding the picture (read with LoadThemePicture) and
    // the tiling. False, with nothing changed, when the file does not exist; throws
    // TConfigError when it exists but cannot be read.
    virtual bool ApplyWallImage(TWallPlane plane, const QString& file, int xTiles, int yTiles) = 0;
    // The target plane draws the source plane's theme material with the source's tiling.
    virtual void ShareWallMaterial(TWallPlane target, TWallPlane source) = 0;
};

// The scene state kept in memory, starting from the room's built-in values: pause 30 ms,
// frame-rate text shown, white light at the bottom-right place (5, 3), shadows on, planes in
// (0, 128, 192). Pictures are read as the real room reads them, so errors match.
class TMemoryConfigScene : public IConfigScene {
public:
    struct TWallMaterial {
        int MaterialId = 0; // 0: the plane's plain material; else one per applied picture
        QString File;
        QSize PictureSize;
        int XTiles = 1;
        int YTiles = 1;
    };

    TMemoryConfigScene();

    int FramePause() const override { return framePause; }
    void SetFramePause(int milliseconds) override { framePause = milliseconds; }
    bool FrameRateTextVisible() const override { return frameRateTextVisible; }
    void SetFrameRateTextVisible(bool visible) override { frameRateTextVisible = visible; }
    TSceneColor LightDiffuse() const override { return lightDiffuse; }
    void SetLightDiffuse(const TSceneColor& color) override { lightDiffuse = color; }
    TLightPlace LightPlace() const override { return lightPlace; }
    void SetLightPlace(const TLightPlace& place) override { lightPlace = place; }
    bool ShadowActive() const override { return shadowActive; }
    void SetShadowActive(bool active) override { shadowActive = active; }
    // The screens of the running GUI application, or none without one.
    QList<QRect> MonitorWorkAreas() const override { return monitorWorkAreas; }
    void SetWindowBounds(const QRect& bounds) override { windowBounds = bounds; }
    void RecolorItems(const TSceneColor& color) override { itemColor = color; }
    TSceneColor PlaneColor(TWallPlane plane) const override;
    void SetPlaneColor(TWallPlane plane, const TSceneColor& color) override;
    void ClearWallMaterials() override;
    bool ApplyWallImage(TWallPlane plane, const QString& file, int xTiles, int yTiles) override;
    void ShareWallMaterial(TWallPlane target, TWallPlane source) override;

    // What the memory room shows, for callers without a real one.
    const TWallMaterial& WallMaterial(TWallPlane plane) const;
    int WallMaterialCount() const { return materialCount; }
    QRect WindowBounds() const { return windowBounds; }
    TSceneColor ItemColor() const { return itemColor; }
    void SetMonitorWorkAreas(QList<QRect> areas) { monitorWorkAreas = std::move(areas); }

private:
    int framePause = 30;
    bool frameRateTextVisible = true;
    TSceneColor lightDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    TLightPlace lightPlace{5.0f, 3.0f};
    bool shadowActive = true;
    QList<QRect> monitorWorkAreas;
    QRect windowBounds;
    TSceneColor itemColor;
    std::array<TSceneColor, 4> planeColors;
    std::array<TWallMaterial, 4> wallMaterials;
    int materialCount = 0;
    int nextMaterialId = 1;
};
