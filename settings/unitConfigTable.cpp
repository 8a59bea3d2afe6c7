#include "settings/unitConfigTable.h"

#include "settings/unitConfig.h"
#include "settings/unitConfigStore.h"
#include "settings/unitTheme.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace {

// The record's and the snapshot's own types to and from TSettingValue: integers of any width
// travel as std::int32_t (the stored values are 32-bit), the rest as they are.
template <typename T> TSettingValue ToSetting(const T& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return TSettingValue(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(value));
    else
        return TSettingValue(std::in_place_type<T>, value);
}

template <typename T> T FromSetting(const TSettingValue& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return static_cast<T>(std::get<std::int32_t>(value));
    else
        return std::get<T>(value);
}

// Members the launch effect's worker reads are atomic; they are read and written whole.
template <typename T> const T& Load(const T& field) {
    return field;
}
template <typename T> T Load(const std::atomic<T>& field) {
    return field.load();
}
template <typename T> void Store(T& field, const TSettingValue& value) {
    field = FromSetting<T>(value);
}
template <typename T> void Store(std::atomic<T>& field, const TSettingValue& value) {
    field = FromSetting<T>(value);
}

// Where the record and its snapshot keep a setting.
struct TSettingPlace {
    TSettingAccess<TConfig> Record;
    TSettingAccess<TConfigValue> Snapshot;
};

template <auto field> TSettingAccess<TConfigValue> Field() {
    return {[](const TConfigValue& values) { return ToSetting(values.*field); },
            [](TConfigValue& values, const TSettingValue& value) { Store(values.*field, value); },
            true};
}

// A public data member of TConfig that its consumers read when they need it.
template <auto member, auto field> TSettingPlace Member() {
    return {{[](const TConfig& config) { return ToSetting(Load(config.*member)); },
             [](TConfig& config, const TSettingValue& value) { Store(config.*member, value); },
             true},
            Field<field>()};
}

// A getter and a setter of TConfig: the setter acts on the room at once.
template <auto getter, auto setter, auto field> TSettingPlace Property() {
    using T = std::remove_cvref_t<decltype((std::declval<const TConfig&>().*getter)())>;
    return {{[](const TConfig& config) { return ToSetting((config.*getter)()); },
             [](TConfig& config, const TSettingValue& value) {
                 (config.*setter)(FromSetting<T>(value));
             },
             false},
            Field<field>()};
}

struct TLimits {
    int Lowest;
    int Highest;
};
constexpr TLimits Unlimited{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
// An opacity in whole percent.
constexpr TLimits Percent{0, 100};

TConfigSetting Row(const char* key, TSettingKind kind, QVariant defaultValue, TLimits limits,
                   const TSettingPlace& place) {
    TConfigSetting row;
    row.Key = QString::fromLatin1(key);
    row.Kind = kind;
    row.Default = std::move(defaultValue);
    row.Lowest = limits.Lowest;
    row.Highest = limits.Highest;
    row.Record = place.Record;
    row.Snapshot = place.Snapshot;
    return row;
}

// The kinds of rows, as the table below writes them.
TConfigSetting Text(const char* key, const char* defaultValue,
                    bool (*accepts)(const QString&) = nullptr, const TSettingPlace& place = {}) {
    TConfigSetting row =
        Row(key, TSettingKind::Text, QString::fromLatin1(defaultValue), Unlimited, place);
    row.Accepts = accepts;
    return row;
}
TConfigSetting Boolean(const char* key, bool defaultValue, const TSettingPlace& place) {
    return Row(key, TSettingKind::Boolean, defaultValue, Unlimited, place);
}
TConfigSetting Number(const char* key, int defaultValue, TLimits limits,
                      const TSettingPlace& place) {
    return Row(key, TSettingKind::Number, defaultValue, limits, place);
}
TConfigSetting Color(const char* key, TColorValue defaultValue, const TSettingPlace& place) {
    return Row(key, TSettingKind::Color, defaultValue, Unlimited, place);
}
TConfigSetting IconScale(const char* key, int defaultValue, TLimits limits,
                         const TSettingPlace& place) {
    return Row(key, TSettingKind::IconScale, defaultValue, limits, place);
}
TConfigSetting ColorAndAlpha(const char* key, TColorValue defaultValue, const char* alphaKey,
                             int alphaDefault, const TSettingPlace& place) {
    TConfigSetting row = Row(key, TSettingKind::ColorAndAlpha, defaultValue, Percent, place);
    row.AlphaKey = QString::fromLatin1(alphaKey);
    row.AlphaDefault = alphaDefault;
    return row;
}

// A stored theme is a plain folder name (no path, no control character) or none at all.
bool IsThemeChoice(const QString& name) {
    return name.isEmpty() || IsPlainThemeName(name);
}

int Ranged(const TConfigSetting& setting, int stored, int fallback) {
    return stored >= setting.Lowest && stored <= setting.Highest ? stored : fallback;
}

} // namespace

const std::vector<TConfigSetting>& ConfigSettings() {
    using C = TConfig;
    using V = TConfigValue;
    // Limits are the values the options dialog offers; a hand-edited value outside them (a
    // pause of minutes per frame, an item filling the room) reads as the default.
    static const std::vector<TConfigSetting> table = {
        // The interface language: the language menu's, not the record's.
        Text("Language", ""),
        // Seconds without input until the room stops rendering.
        Number("RanderingAutoSleep", 10, {0, 1000},
               Member<&C::RanderingAutoSleep, &V::RanderingAutoSleep>()),
        // Milliseconds of pause before each frame; 0 none at all.
        Number("RanderingSpeed", 10, {0, 100},
               Property<&C::RanderingSpeed, &C::SetRanderingSpeed, &V::RanderingSpeed>()),
        Boolean("RanderingFPS", false,
                Property<&C::RanderingFPS, &C::SetRanderingFPS, &V::RanderingFPS>()),
        Color("LightingColor", ColorValueFromRgb(255, 255, 255),
              Property<&C::LightingColor, &C::SetLightingColor, &V::LightingColor>()),
        // One of nine places, 0 top-left to 8 bottom-right.
        Number("LightingPosition", 8, {0, 8},
               Property<&C::LightingPosition, &C::SetLightingPosition, &V::LightingPosition>()),
        Boolean("LightingShadow", true,
                Property<&C::LightingShadow, &C::SetLightingShadow, &V::LightingShadow>()),
        Boolean("ExcuteEffectVisible", true,
                Member<&C::ExcuteEffectVisible, &V::ExcuteEffectVisible>()),
        Boolean("ExcuteEffectRotate", false,
                Member<&C::ExcuteEffectRotate, &V::ExcuteEffectRotate>()),
        // Milliseconds of pause after each step of the launch effect.
        Number("ExcuteEffectSpeed", 30, {10, 300},
               Member<&C::ExcuteEffectSpeed, &V::ExcuteEffectSpeed>()),
        // Any number: the setter ignores one that names no monitor the system reports.
        Number("MonitorNo", 0, Unlimited,
               Property<&C::MonitorNo, &C::SetMonitorNo, &V::MonitorNo>()),
        // 0 rectangle, 1 cube.
        Number("DefaultIconType", 0, {0, 1}, Member<&C::DefaultIconType, &V::DefaultIconType>()),
        // The dialog offers five sizes from 40 to 300; a hand-edited size between them is kept.
        IconScale("DefaultIconSize", 70, {40, 300},
                  Member<&C::DefaultIconSize, &V::DefaultIconSize>()),
        ColorAndAlpha(
            "DefaultIconColor", ColorValueFromRgb(128, 128, 128), "DefaultIconColorAlpha", 30,
            Property<&C::DefaultIconColor, &C::SetDefaultIconColor, &V::DefaultIconColor>()),
        ColorAndAlpha("EnteredIconColor", ColorValueFromRgb(255, 255, 255), "EnteredIconColorAlpha",
                      30, Member<&C::EnteredIconColor, &V::EnteredIconColor>()),
        ColorAndAlpha("SelectedIconColor", ColorValueFromRgb(0, 128, 0), "SelectedIconColorAlpha",
                      50, Member<&C::SelectedIconColor, &V::SelectedIconColor>()),
        ColorAndAlpha("SelectBoxColor", ColorValueFromRgb(0, 255, 0), "SelectBoxColorAlpha", 30,
                      Member<&C::SelectBoxColor, &V::SelectBoxColor>()),
        Boolean("CaptionVisible", true, Member<&C::CaptionVisible, &V::CaptionVisible>()),
        Color("CaptionColor", ColorValueFromRgb(255, 255, 255),
              Member<&C::CaptionColor, &V::CaptionColor>()),
        Color("CaptionBackground", ColorValueFromRgb(0, 128, 255),
              Member<&C::CaptionBackground, &V::CaptionBackground>()),
        // Every item's name under it, in the caption's colours.
        Boolean("ShowNames", false, Member<&C::ShowNames, &V::ShowNames>()),
        Text("Theme", "Default", IsThemeChoice, Property<&C::Theme, &C::SetTheme, &V::Theme>()),
        // The plain colour of the floor and the three walls.
        Color("ThemeBackground", ColorValueFromRgb(0, 128, 192),
              Property<&C::ThemeBackground, &C::SetThemeBackground, &V::ThemeBackground>()),
    };
    return table;
}

const TConfigSetting* FindConfigSetting(QStringView key) {
    for (const TConfigSetting& setting : ConfigSettings())
        if (key == setting.Key || (!setting.AlphaKey.isEmpty() && key == setting.AlphaKey))
            return &setting;
    return nullptr;
}

TSettingValue DefaultSettingValue(const TConfigSetting& setting) {
    switch (setting.Kind) {
    case TSettingKind::Text:
        return setting.Default.toString();
    case TSettingKind::Boolean:
        return setting.Default.toBool();
    case TSettingKind::Number:
    case TSettingKind::Color:
        return std::int32_t{setting.Default.toInt()};
    case TSettingKind::IconScale:
        return StoredToIconScale(setting.Default.toInt());
    case TSettingKind::ColorAndAlpha:
        return ColorValueToSceneColor(setting.Default.toInt(),
                                      PercentToAlpha(setting.AlphaDefault));
    }
    return {};
}

TSettingValue ReadSettingValue(const TConfigSetting& setting, const TConfigStore& store) {
    switch (setting.Kind) {
    case TSettingKind::Text: {
        const QString text = store.ReadString(setting.Key);
        if (setting.Accepts != nullptr && !setting.Accepts(text))
            return setting.Default.toString();
        return text;
    }
    case TSettingKind::Boolean:
        return store.ReadBoolean(setting.Key);
    case TSettingKind::Number:
        return std::int32_t{
            Ranged(setting, store.ReadInteger(setting.Key), setting.Default.toInt())};
    case TSettingKind::Color:
        return std::int32_t{store.ReadInteger(setting.Key)};
    case TSettingKind::IconScale:
        return StoredToIconScale(
            Ranged(setting, store.ReadInteger(setting.Key), setting.Default.toInt()));
    case TSettingKind::ColorAndAlpha: {
        const int percent =
            Ranged(setting, store.ReadInteger(setting.AlphaKey), setting.AlphaDefault);
        return ColorValueToSceneColor(store.ReadInteger(setting.Key), PercentToAlpha(percent));
    }
    }
    return {};
}

void WriteSettingValue(const TConfigSetting& setting, const TSettingValue& value,
                       TConfigStore& store) {
    switch (setting.Kind) {
    case TSettingKind::Text:
        store.WriteValue(setting.Key, std::get<QString>(value));
        return;
    case TSettingKind::Boolean:
        store.WriteValue(setting.Key, std::get<bool>(value));
        return;
    case TSettingKind::Number:
    case TSettingKind::Color:
        store.WriteValue(setting.Key, std::get<std::int32_t>(value));
        return;
    case TSettingKind::IconScale:
        store.WriteValue(setting.Key, IconScaleToStored(std::get<float>(value)));
        return;
    case TSettingKind::ColorAndAlpha: {
        const TSceneColor& color = std::get<TSceneColor>(value);
        store.WriteValue(setting.Key, SceneColorToColorValue(color));
        store.WriteValue(setting.AlphaKey, AlphaToPercent(color.Alpha));
        return;
    }
    }
}

TConfigValue DefaultConfigValue() {
    TConfigValue values;
    for (const TConfigSetting& setting : ConfigSettings())
        if (setting.Snapshot)
            setting.Snapshot.Set(values, DefaultSettingValue(setting));
    return values;
}
