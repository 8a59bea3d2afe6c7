/*
 * Carries settings between the record, a flat snapshot and the store. Each of the three transfers
 * walks ConfigSettings() in the table's order and passes over rows without a Record, so the loops
 * name no setting themselves. Getters and setters for room settings go straight to Scene(), and
 * every setter that changes the room ends by marking its setting applied. LoadConfig marks the
 * settings that raised an error, and SaveConfig then leaves those out.
 */
#include "settings/unitConfig.h"

#include "settings/unitConfigError.h"
#include "settings/unitConfigTable.h"
#include "settings/unitTheme.h"

#include <cmath>
#include <exception>

namespace {

// The nine light places on the floor plan, row by row from the back wall (top of the view)
// to the front, left to right.
constexpr float LightColumnX[3] = {-5.0f, 0.0f, 5.0f};
constexpr float LightRowZ[3] = {-3.0f, 0.0f, 3.0f};
constexpr std::int32_t BottomRight = 8;

} // namespace

TConfig::TConfig(QString dir, IConfigScene* roomScene, QStringList shippedDirs)
    : themeDir(std::move(dir)), shippedThemeDirs(std::move(shippedDirs)), scene(roomScene) {
    // What the record holds itself starts at the program's defaults; what lives in the room
    // stays as the room was built until LoadConfig.
    for (const TConfigSetting& setting : ConfigSettings())
        if (setting.Record.Plain)
            setting.Record.Set(*this, DefaultSettingValue(setting));
    // Assigned directly, because SetDefaultIconColor would also recolour the room's items. The
    // lookup is dereferenced unchecked, so the table must keep a row with this key whose value is
    // a TSceneColor.
    defaultIconColor =
        std::get<TSceneColor>(DefaultSettingValue(*FindConfigSetting(u"DefaultIconColor")));
}

void TConfig::SetMonitorNo(std::int32_t value) {
    const QList<QRect> areas = Scene().MonitorWorkAreas();
    // With two monitors, 0 and 1 pass and 2 returns here, leaving the window, the recorded number
    // and the applied mark as they were.
    if (value < 0 || value >= areas.size())
        return;
    Scene().SetWindowBounds(areas[value]);
    monitorNo = value;
    MarkApplied("MonitorNo");
}

void TConfig::SetDefaultIconColor(const TSceneColor& color) {
    defaultIconColor = color;
    Scene().RecolorItems(color);
    MarkApplied("DefaultIconColor");
}

// The name is stored before anything can throw, so it survives a failure. The old materials go
// first, or a plane without a picture in the new theme would keep its old one.
void TConfig::SetTheme(const QString& name) {
    theme = name;
    Scene().ClearWallMaterials();
    try {
        ApplyThemeSteps(Scene(), PlanTheme(FindThemeDir(ThemeDirs(), name), name));
    } catch (const TConfigError&) {
        // Half a theme is no theme: the room stays plain, in the background colour.
        Scene().ClearWallMaterials();
        // Rethrowing skips MarkApplied below and lets LoadConfig list the theme as failed.
        throw;
    }
    MarkApplied("Theme");
}

void TConfig::MarkNotApplied(const QString& setting) {
    if (!notApplied.contains(setting))
        notApplied.append(setting);
}

std::int32_t TConfig::RanderingSpeed() const {
    const int pause = Scene().FramePause();
    return pause > 0 ? pause : 0;
}

// Zero is handed to the room as -1, since the scene takes a negative pause for none, and the
// getter turns it back into 0. A pause of 25 passes through both ways unchanged.
void TConfig::SetRanderingSpeed(std::int32_t milliseconds) {
    Scene().SetFramePause(milliseconds == 0 ? -1 : milliseconds);
    MarkApplied("RanderingSpeed");
}

bool TConfig::RanderingFPS() const {
    return Scene().FrameRateTextVisible();
}

void TConfig::SetRanderingFPS(bool visible) {
    Scene().SetFrameRateTextVisible(visible);
    MarkApplied("RanderingFPS");
}

TColorValue TConfig::LightingColor() const {
    return SceneColorToColorValue(Scene().LightDiffuse());
}

void TConfig::SetLightingColor(TColorValue color) {
    Scene().SetLightDiffuse(ColorValueToSceneColor(color, 1.0f));
    MarkApplied("LightingColor");
}

std::int32_t TConfig::LightingPosition() const {
    return LightPositionOf(Scene().LightPlace());
}

void TConfig::SetLightingPosition(std::int32_t position) {
    Scene().SetLightPlace(LightPlaceFor(position));
    MarkApplied("LightingPosition");
}

bool TConfig::LightingShadow() const {
    return Scene().ShadowActive();
}

void TConfig::SetLightingShadow(bool on) {
    Scene().SetShadowActive(on);
    MarkApplied("LightingShadow");
}

// The floor answers for all four planes, because SetThemeBackground gives them one colour.
TColorValue TConfig::ThemeBackground() const {
    return SceneColorToColorValue(Scene().PlaneColor(TWallPlane::Bottom));
}

void TConfig::SetThemeBackground(TColorValue color) {
    const TSceneColor plain = ColorValueToSceneColor(color, 1.0f);
    for (TWallPlane plane : AllWallPlanes)
        Scene().SetPlaneColor(plane, plain);
    MarkApplied("ThemeBackground");
}

TLightPlace TConfig::LightPlaceFor(std::int32_t position) {
    if (position < 0 || position > BottomRight)
        position = BottomRight;
    // Columns run fastest: position 5 has column 2 and row 1, so the light goes to (5, 0).
    // Position -1 has become 8 by now and gives (5, 3).
    return TLightPlace{LightColumnX[position % 3], LightRowZ[position / 3]};
}

// Looks only at the sign of each coordinate, so a light between the nine places still gets a
// number: (-2, 3) is column 0, row 2, hence 6. The places from LightPlaceFor map back to their own
// numbers.
std::int32_t TConfig::LightPositionOf(const TLightPlace& place) {
    if (std::isnan(place.X) || std::isnan(place.Z))
        return BottomRight;
    const int column = place.X < 0.0f ? 0 : (place.X == 0.0f ? 1 : 2);
    const int row = place.Z < 0.0f ? 0 : (place.Z == 0.0f ? 1 : 2);
    return row * 3 + column;
}

TConfigValue TConfig::GetConfigValue() const {
    TConfigValue values;
    for (const TConfigSetting& setting : ConfigSettings())
        if (setting.Record)
            setting.Snapshot.Set(values, setting.Record.Get(*this));
    return values;
}

// An error from a setter leaves this loop at once: earlier rows are already set and later ones
// keep their values. LoadConfig catches per row instead.
void TConfig::SetConfigValue(const TConfigValue& values) {
    for (const TConfigSetting& setting : ConfigSettings())
        if (setting.Record)
            setting.Record.Set(*this, setting.Snapshot.Get(values));
}

TLoadConfigResult LoadConfig(TConfig& config, const TConfigStore& store) {
    TLoadConfigResult result;
    for (const TConfigSetting& setting : ConfigSettings()) {
        if (!setting.Record)
            continue;
        try {
            setting.Record.Set(config, ReadSettingValue(setting, store));
        } catch (const std::exception& error) {
            result.Complete = false;
            // TConfigError builds its what() text with toStdString, which is UTF-8, hence fromUtf8
            // here.
            result.Failures.push_back({setting.Key, QString::fromUtf8(error.what())});
            config.MarkNotApplied(setting.Key);
        }
    }
    return result;
}

void SaveConfig(const TConfig& config, TConfigStore& store) {
    for (const TConfigSetting& setting : ConfigSettings()) {
        // A setting the room did not take keeps the user's stored value (a colour both).
        if (setting.Record && config.Applied(setting.Key))
            WriteSettingValue(setting, setting.Record.Get(config), store);
    }
}
