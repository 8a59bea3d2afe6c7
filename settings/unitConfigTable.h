#pragma once

#include "settings/unitSceneColor.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

class TConfig;
class TConfigStore;
struct TConfigValue;

// The one table of the program's settings. Each row names a setting once: its name in the
// settings file, how it is stored, its default, the stored values it accepts, and where the
// record and its snapshot keep it. The store's defaults, TConfig's starting values, LoadConfig,
// SaveConfig, GetConfigValue/SetConfigValue and the options dialog's controls (their ranges,
// what they show and apply) and its Default button all read it.

// How a setting is stored, and so what the record holds for it.
enum class TSettingKind {
    Text,          // a string; the record holds a QString
    Boolean,       // "TRUE"/"FALSE"; the record holds a bool
    Number,        // a whole number within Lowest..Highest; the record holds an integer
    Color,         // a colour value (0x00BBGGRR or a system colour), any number
    IconScale,     // a scale x 100 within Lowest..Highest; the record holds the scale as a float
    ColorAndAlpha, // a colour value under Key and its opacity percentage within Lowest..Highest
                   // under AlphaKey; the record holds one TSceneColor
};

// A setting's value as the record and its snapshot hold it: bool for Boolean, std::int32_t for
// Number and Color, float for IconScale, TSceneColor for ColorAndAlpha, QString for Text.
using TSettingValue = std::variant<bool, std::int32_t, float, TSceneColor, QString>;

// Reading a setting from an object (the record or its snapshot) and handing one to it. For the
// record the hand-over goes through the setter, which applies the value to the room and may
// throw what the setter throws.
template <typename TObject> struct TSettingAccess {
    TSettingValue (*Get)(const TObject&) = nullptr;
    void (*Set)(TObject&, const TSettingValue&) = nullptr;
    // The setter only stores the value: it neither touches the room nor throws.
    bool Plain = false;

    explicit operator bool() const { return Get != nullptr; }
};

struct TConfigSetting {
    QString Key; // the element of "Lumiroom.xml", exactly (misspellings included)
    TSettingKind Kind;
    QVariant Default; // as stored: int, bool or QString; ColorAndAlpha: the colour value
    int Lowest = std::numeric_limits<int>::min();  // the stored values read as they are; any
    int Highest = std::numeric_limits<int>::max(); // other reads as Default (AlphaDefault)
    QString AlphaKey; // ColorAndAlpha: the element of the opacity percentage
    int AlphaDefault = 0;
    // Text: whether a stored string is taken as it is (none: every string is); any other
    // reads as Default.
    bool (*Accepts)(const QString& text) = nullptr;
    // Where TConfig and TConfigValue keep the setting; empty for a setting that the store
    // holds for others (the interface language, which the language menu reads and writes).
    TSettingAccess<TConfig> Record;
    TSettingAccess<TConfigValue> Snapshot;

    // Lowest..Highest limit the stored value (Number, IconScale) or the opacity (ColorAndAlpha).
    bool Bounded() const {
        return Lowest != std::numeric_limits<int>::min() ||
               Highest != std::numeric_limits<int>::max();
    }
};

// Every setting in the file's order, which is also the order LoadConfig and SetConfigValue
// apply them in: the room needs the theme before its background colour.
const std::vector<TConfigSetting>& ConfigSettings();
// The row whose Key (or AlphaKey) is `key`; null for a name the table does not hold.
const TConfigSetting* FindConfigSetting(QStringView key);

// The setting's default as the record holds it.
TSettingValue DefaultSettingValue(const TConfigSetting& setting);
// The setting's value in the store as the record takes it: a value outside Lowest..Highest, or
// text that Accepts refuses, reads as the default.
TSettingValue ReadSettingValue(const TConfigSetting& setting, const TConfigStore& store);
// Writes a value as the record holds it into the store's values (both of ColorAndAlpha's).
void WriteSettingValue(const TConfigSetting& setting, const TSettingValue& value,
                       TConfigStore& store);

// Every setting of TConfig at its default.
TConfigValue DefaultConfigValue();
