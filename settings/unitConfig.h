#pragma once

#include "settings/unitConfigScene.h"
#include "settings/unitSceneColor.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

class TConfigStore;

// A flat copy of every setting of TConfig (all stored settings but "Language"), one member per
// row of ConfigSettings() (settings/unitConfigTable.h), which says which member holds which
// setting. The options dialog takes one when it opens and puts it back on cancel.
struct TConfigValue {
    std::int32_t RanderingAutoSleep = 0;
    std::int32_t RanderingSpeed = 0;
    bool RanderingFPS = false;
    TColorValue LightingColor = 0;
    std::int32_t LightingPosition = 0;
    bool LightingShadow = false;
    bool ExcuteEffectVisible = false;
    bool ExcuteEffectRotate = false;
    std::int32_t ExcuteEffectSpeed = 0;
    std::int32_t MonitorNo = 0;
    std::uint8_t DefaultIconType = 0;
    float DefaultIconSize = 0.0f;
    TSceneColor DefaultIconColor;
    TSceneColor EnteredIconColor;
    TSceneColor SelectedIconColor;
    TSceneColor SelectBoxColor;
    bool CaptionVisible = false;
    TColorValue CaptionColor = 0;
    TColorValue CaptionBackground = 0;
    bool ShowNames = false;
    QString Theme;
    TColorValue ThemeBackground = 0;

    friend bool operator==(const TConfigValue&, const TConfigValue&) = default;
};

// The settings record of the 3D desktop. Plain members are read by their consumers when they
// need them (each frame, each hover change, each new item, each launch). The monitor, the
// resting item colour and the theme are held here but change the room when set; six more
// settings live in the room's scene objects only and are reached through getters and setters.
//
// The room is an IConfigScene that the 3D desktop form provides; until it does (or without
// one), the record keeps the room's state in a TMemoryConfigScene of its own.
//
// Used on the user-interface thread, except that the launch effect's worker reads
// ExcuteEffectRotate and ExcuteEffectSpeed at each of its steps (hence atomic).
class TConfig {
public:
    // themeDir: the folder holding the user's theme folders (TAppFolders::ThemeDir).
    // scene: the room, not owned; it must outlive the record or be replaced first.
    // shippedThemeDirs: read-only theme folders searched after themeDir; a theme of
    // themeDir hides a shipped one of the same name.
    explicit TConfig(QString themeDir, IConfigScene* scene = nullptr,
                     QStringList shippedThemeDirs = {});
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    void SetScene(IConfigScene* room) { scene = room; }
    IConfigScene& Scene() {
        return scene != nullptr ? *scene : static_cast<IConfigScene&>(memoryScene);
    }
    const IConfigScene& Scene() const {
        return scene != nullptr ? *scene : static_cast<const IConfigScene&>(memoryScene);
    }
    const QString& ThemeDir() const { return themeDir; }
    // themeDir, then the shipped theme folders: what ListThemeNames lists.
    QStringList ThemeDirs() const { return QStringList{themeDir} + shippedThemeDirs; }

    // Members set through setters that change the room.
    std::int32_t MonitorNo() const { return monitorNo; }
    // Moves the desktop window onto the work area of that monitor; a number that names no
    // monitor the system reports is ignored.
    void SetMonitorNo(std::int32_t value);
    const TSceneColor& DefaultIconColor() const { return defaultIconColor; }
    // Recolours every item in the room, also those selected or under the pointer.
    void SetDefaultIconColor(const TSceneColor& color);
    const QString& Theme() const { return theme; }
    // Records the name and dresses the room in that theme (empty: none). Planes without a
    // picture show the plain ThemeBackground colour. Throws TConfigError when a picture of
    // the theme exists but cannot be read; the name is recorded all the same and the room is
    // left plain, no plane dressed.
    void SetTheme(const QString& name);

    // Plain members. Each starts at its default from ConfigSettings() (the constructor).
    std::int32_t RanderingAutoSleep{};
    bool ExcuteEffectVisible{};
    std::atomic<bool> ExcuteEffectRotate{};
    std::atomic<std::int32_t> ExcuteEffectSpeed{};
    std::uint8_t DefaultIconType{};
    float DefaultIconSize{};
    TSceneColor EnteredIconColor;
    TSceneColor SelectedIconColor;
    TSceneColor SelectBoxColor;
    bool CaptionVisible{};
    TColorValue CaptionColor{};
    TColorValue CaptionBackground{};
    // Every item's name is shown under it, in the caption's colours.
    bool ShowNames{};

    // Settings that live in the room.
    // Milliseconds the frame loop pauses before each frame; 0 = no pause at all.
    std::int32_t RanderingSpeed() const;
    void SetRanderingSpeed(std::int32_t milliseconds);
    // The frame-rate text is shown.
    bool RanderingFPS() const;
    void SetRanderingFPS(bool visible);
    // The light's colour.
    TColorValue LightingColor() const;
    void SetLightingColor(TColorValue color);
    // One of nine light places, 0 top-left to 8 bottom-right (see LightPlaceFor); any other
    // number places the light like 8.
    std::int32_t LightingPosition() const;
    void SetLightingPosition(std::int32_t position);
    // Shadows are drawn. Which items cast shadows is decided when each item is made.
    bool LightingShadow() const;
    void SetLightingShadow(bool on);
    // The plain colour of the floor and the back, left and right walls.
    TColorValue ThemeBackground() const;
    void SetThemeBackground(TColorValue color);

    // A snapshot of every setting, and putting one back (through the setters, in the table's
    // order, which the room needs: the theme before its background).
    TConfigValue GetConfigValue() const;
    void SetConfigValue(const TConfigValue& value);

    // The light's place for a position number, and the number for a place.
    static TLightPlace LightPlaceFor(std::int32_t position);
    static std::int32_t LightPositionOf(const TLightPlace& place);

    // Whether the room took the setting of that stored name: false after LoadConfig failed to
    // apply it, until its setter next succeeds. SaveConfig leaves such a setting's stored value
    // alone, so the room's default never replaces the user's value.
    bool Applied(const QString& setting) const { return !notApplied.contains(setting); }
    void MarkNotApplied(const QString& setting);

private:
    void MarkApplied(const char* setting) { notApplied.removeAll(QLatin1String(setting)); }

    QStringList notApplied;
    QString themeDir;
    QStringList shippedThemeDirs;
    IConfigScene* scene = nullptr;
    TMemoryConfigScene memoryScene;

    // The room starts on the first monitor and without a theme until LoadConfig; the resting
    // item colour starts at its default.
    std::int32_t monitorNo = 0;
    TSceneColor defaultIconColor;
    QString theme;
};

// A setting that LoadConfig could not apply.
struct TLoadConfigFailure {
    QString Setting; // the stored name of the setting whose setter raised an error
    QString Error;   // the error's text
};

// How LoadConfig went.
struct TLoadConfigResult {
    bool Complete = true; // every setting was applied
    std::vector<TLoadConfigFailure> Failures;
};

// Reads every setting but "Language" from the store into the record and the room, in the order
// of ConfigSettings(): pacing, frame-rate text, light colour, place and shadow, launch effect,
// monitor, new item type and size, the four item colours, caption, theme, theme background.
// Each is applied on its own: an error raised by one setter is listed and the others are
// applied all the same. A value outside its range (the range the options dialog offers) is
// read as its default, and a theme name that is no plain folder name (a path, a control
// character) as "Default", so the next save writes them back in range.
TLoadConfigResult LoadConfig(TConfig& config, const TConfigStore& store);

// Writes every setting but "Language" from the record and the room into the store's values
// (memory only: the caller has the store save its file).
void SaveConfig(const TConfig& config, TConfigStore& store);
