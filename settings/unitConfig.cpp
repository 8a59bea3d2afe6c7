#include "settings/unitConfig.h"

#include "settings/unitConfigError.h"
#include "settings/unitConfigStore.h"
#include "settings/unitTheme.h"

#include <cmath>
#include <exception>
#include <functional>

namespace {

// The nine light places on the floor plan, row by row from the back wall (top of the view)
// to the front, left to right.
constexpr float LightColumnX[3] = {-5.0f, 0.0f, 5.0f};
constexpr float LightRowZ[3] = {-3.0f, 0.0f, 3.0f};
constexpr std::int32_t BottomRight = 8;

} // namespace

TConfig::TConfig(QString dir, IConfigScene* roomScene, QStringList shippedDirs)
    : themeDir(std::move(dir)), shippedThemeDirs(std::move(shippedDirs)), scene(roomScene) {}

void TConfig::SetMonitorNo(std::int32_t value) {
    const QList<QRect> areas = Scene().MonitorWorkAreas();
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

void TConfig::SetTheme(const QString& name) {
    theme = name;
    Scene().ClearWallMaterials();
    try {
        ApplyThemeSteps(Scene(), PlanTheme(FindThemeDir(ThemeDirs(), name), name));
    } catch (const TConfigError&) {
        // Half a theme is no theme: the room stays plain, in the background colour.
        Scene().ClearWallMaterials();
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
    return TLightPlace{LightColumnX[position % 3], LightRowZ[position / 3]};
}

std::int32_t TConfig::LightPositionOf(const TLightPlace& place) {
    if (std::isnan(place.X) || std::isnan(place.Z))
        return BottomRight;
    const int column = place.X < 0.0f ? 0 : (place.X == 0.0f ? 1 : 2);
    const int row = place.Z < 0.0f ? 0 : (place.Z == 0.0f ? 1 : 2);
    return row * 3 + column;
}

TConfigValue TConfig::GetConfigValue() const {
    TConfigValue value;
    value.RanderingAutoSleep = RanderingAutoSleep;
    value.RanderingSpeed = RanderingSpeed();
    value.RanderingFPS = RanderingFPS();
    value.LightingColor = LightingColor();
    value.LightingPosition = LightingPosition();
    value.LightingShadow = LightingShadow();
    value.ExcuteEffectVisible = ExcuteEffectVisible;
    value.ExcuteEffectRotate = ExcuteEffectRotate;
    value.ExcuteEffectSpeed = ExcuteEffectSpeed;
    value.MonitorNo = monitorNo;
    value.DefaultIconType = DefaultIconType;
    value.DefaultIconSize = DefaultIconSize;
    value.DefaultIconColor = defaultIconColor;
    value.EnteredIconColor = EnteredIconColor;
    value.SelectedIconColor = SelectedIconColor;
    value.SelectBoxColor = SelectBoxColor;
    value.CaptionVisible = CaptionVisible;
    value.CaptionColor = CaptionColor;
    value.CaptionBackground = CaptionBackground;
    value.Theme = theme;
    value.ThemeBackground = ThemeBackground();
    return value;
}

void TConfig::SetConfigValue(const TConfigValue& value) {
    RanderingAutoSleep = value.RanderingAutoSleep;
    SetRanderingSpeed(value.RanderingSpeed);
    SetRanderingFPS(value.RanderingFPS);
    SetLightingColor(value.LightingColor);
    SetLightingPosition(value.LightingPosition);
    SetLightingShadow(value.LightingShadow);
    ExcuteEffectVisible = value.ExcuteEffectVisible;
    ExcuteEffectRotate = value.ExcuteEffectRotate;
    ExcuteEffectSpeed = value.ExcuteEffectSpeed;
    SetMonitorNo(value.MonitorNo);
    DefaultIconType = value.DefaultIconType;
    DefaultIconSize = value.DefaultIconSize;
    SetDefaultIconColor(value.DefaultIconColor);
    EnteredIconColor = value.EnteredIconColor;
    SelectedIconColor = value.SelectedIconColor;
    SelectBoxColor = value.SelectBoxColor;
    CaptionVisible = value.CaptionVisible;
    CaptionColor = value.CaptionColor;
    CaptionBackground = value.CaptionBackground;
    SetTheme(value.Theme);
    SetThemeBackground(value.ThemeBackground);
}

TLoadConfigResult LoadConfig(TConfig& config, const TConfigStore& store) {
    const auto integer = [&](const char* name) {
        return store.ReadInteger(QLatin1String(name));
    };
    const auto boolean = [&](const char* name) {
        return store.ReadBoolean(QLatin1String(name));
    };
    // A number from lowest to highest, else the setting's default.
    const auto ranged = [&](const char* name, int lowest, int highest) {
        const int value = integer(name);
        return value >= lowest && value <= highest ? value : StoredDefault(name).toInt();
    };
    // A colour value with its opacity, the opacity read first.
    const auto color = [&](const char* colorName, const char* alphaName) {
        const float alpha = PercentToAlpha(ranged(alphaName, 0, 100));
        return ColorValueToSceneColor(integer(colorName), alpha);
    };

    struct TStep {
        const char* name;
        std::function<void()> apply;
    };
    const TStep steps[] = {
        {"RanderingAutoSleep",
         [&] {
             config.RanderingAutoSleep = ranged("RanderingAutoSleep", 0, 1000);
         }},
        {"RanderingSpeed",
         [&] {
             config.SetRanderingSpeed(ranged("RanderingSpeed", 0, 100));
         }},
        {"RanderingFPS",
         [&] {
             config.SetRanderingFPS(boolean("RanderingFPS"));
         }},
        {"LightingColor",
         [&] {
             config.SetLightingColor(integer("LightingColor"));
         }},
        {"LightingPosition",
         [&] {
             config.SetLightingPosition(ranged("LightingPosition", 0, 8));
         }},
        {"LightingShadow",
         [&] {
             config.SetLightingShadow(boolean("LightingShadow"));
         }},
        {"ExcuteEffectVisible",
         [&] {
             config.ExcuteEffectVisible = boolean("ExcuteEffectVisible");
             config.ExcuteEffectRotate = boolean("ExcuteEffectRotate");
             config.ExcuteEffectSpeed = ranged("ExcuteEffectSpeed", 10, 300);
         }},
        {"MonitorNo",
         [&] {
             config.SetMonitorNo(integer("MonitorNo"));
         }},
        {"DefaultIconType",
         [&] {
             config.DefaultIconType = static_cast<std::uint8_t>(ranged("DefaultIconType", 0, 1));
         }},
        {"DefaultIconSize",
         [&] {
             // The sizes the dialog offers are 40 to 300; a hand-edited size between them
             // (55) is kept.
             config.DefaultIconSize = StoredToIconScale(ranged("DefaultIconSize", 40, 300));
         }},
        {"DefaultIconColor",
         [&] {
             config.SetDefaultIconColor(color("DefaultIconColor", "DefaultIconColorAlpha"));
         }},
        {"EnteredIconColor",
         [&] {
             config.EnteredIconColor = color("EnteredIconColor", "EnteredIconColorAlpha");
             config.SelectedIconColor = color("SelectedIconColor", "SelectedIconColorAlpha");
             config.SelectBoxColor = color("SelectBoxColor", "SelectBoxColorAlpha");
         }},
        {"CaptionVisible",
         [&] {
             config.CaptionVisible = boolean("CaptionVisible");
             config.CaptionColor = integer("CaptionColor");
             config.CaptionBackground = integer("CaptionBackground");
         }},
        {"Theme",
         [&] {
             const QString name = store.ReadString(QStringLiteral("Theme"));
             config.SetTheme(name.isEmpty() || IsPlainThemeName(name)
                                 ? name
                                 : StoredDefault("Theme").toString());
         }},
        {"ThemeBackground",
         [&] {
             config.SetThemeBackground(integer("ThemeBackground"));
         }},
    };

    TLoadConfigResult result;
    for (const TStep& step : steps) {
        try {
            step.apply();
        } catch (const std::exception& error) {
            result.Complete = false;
            result.Failures.push_back(
                {QString::fromLatin1(step.name), QString::fromUtf8(error.what())});
            config.MarkNotApplied(QString::fromLatin1(step.name));
        }
    }
    return result;
}

void SaveConfig(const TConfig& config, TConfigStore& store) {
    const auto put = [&](const char* name, const QVariant& value) {
        if (config.Applied(QLatin1String(name)))
            store.WriteValue(QLatin1String(name), value);
    };
    const auto putColor = [&](const char* colorName, const char* alphaName,
                              const TSceneColor& color) {
        if (!config.Applied(QLatin1String(colorName)))
            return; // its opacity was not applied either
        put(colorName, SceneColorToColorValue(color));
        put(alphaName, AlphaToPercent(color.Alpha));
    };

    put("RanderingAutoSleep", config.RanderingAutoSleep);
    put("RanderingSpeed", config.RanderingSpeed());
    put("RanderingFPS", config.RanderingFPS());
    put("LightingColor", config.LightingColor());
    put("LightingPosition", config.LightingPosition());
    put("LightingShadow", config.LightingShadow());
    put("ExcuteEffectVisible", config.ExcuteEffectVisible);
    put("ExcuteEffectRotate", config.ExcuteEffectRotate.load());
    put("ExcuteEffectSpeed", config.ExcuteEffectSpeed.load());
    put("MonitorNo", config.MonitorNo());
    put("DefaultIconType", static_cast<int>(config.DefaultIconType));
    put("DefaultIconSize", IconScaleToStored(config.DefaultIconSize));
    putColor("DefaultIconColor", "DefaultIconColorAlpha", config.DefaultIconColor());
    putColor("EnteredIconColor", "EnteredIconColorAlpha", config.EnteredIconColor);
    putColor("SelectedIconColor", "SelectedIconColorAlpha", config.SelectedIconColor);
    putColor("SelectBoxColor", "SelectBoxColorAlpha", config.SelectBoxColor);
    put("CaptionVisible", config.CaptionVisible);
    put("CaptionColor", config.CaptionColor);
    put("CaptionBackground", config.CaptionBackground);
    put("Theme", config.Theme());
    put("ThemeBackground", config.ThemeBackground());
}
