// The table of settings, walked row by row: what the store, the record, its snapshot and the
// options dialog make of each setting follows from its row alone.
#include "settings/frmOption.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfig.h"
#include "settings/unitConfigStore.h"
#include "settings/unitConfigTable.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <iterator>
#include <set>

namespace {

// Two monitors, so that a monitor other than the first can be chosen.
const QList<QRect> TwoMonitors = {QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)};

// A value of the setting other than its default, within its limits: one the store keeps, the
// record takes and the dialog can show.
TSettingValue OtherValue(const TConfigSetting& setting) {
    // The end of the limits that is not the default.
    const auto otherEnd = [&](int defaultValue) {
        return setting.Lowest != defaultValue ? setting.Lowest : setting.Highest;
    };
    switch (setting.Kind) {
    case TSettingKind::Text:
        return setting.Default.toString().isEmpty() ? QString("Other") : QString();
    case TSettingKind::Boolean:
        return !setting.Default.toBool();
    case TSettingKind::Number:
        // An unlimited number is the monitor: the second one.
        return setting.Bounded() ? otherEnd(setting.Default.toInt()) : 1;
    case TSettingKind::Color:
        return ColorValueFromRgb(1, 2, 3);
    case TSettingKind::IconScale:
        return StoredToIconScale(otherEnd(setting.Default.toInt()));
    case TSettingKind::ColorAndAlpha:
        return ColorValueToSceneColor(ColorValueFromRgb(1, 2, 3),
                                      PercentToAlpha(otherEnd(setting.AlphaDefault)));
    }
    return {};
}

// The stored names of a row: its key, and a colour's opacity.
QStringList StoredKeys(const TConfigSetting& setting) {
    QStringList keys{setting.Key};
    if (!setting.AlphaKey.isEmpty())
        keys << setting.AlphaKey;
    return keys;
}

class ConfigTable : public ::testing::Test {
protected:
    void SetUp() override { scene.SetMonitorWorkAreas(TwoMonitors); }

    QTemporaryDir dir;
    QString storePath = dir.filePath("Lumiroom.xml");
    TMemoryConfigScene scene;
    TConfig config{dir.filePath("Theme/"), &scene};
};

TEST_F(ConfigTable, TheStoredNamesAreTheRowsInOrderEachOnce) {
    // The store's 27 values are the rows' keys, a colour's opacity right after its colour.
    QStringList fromTable;
    for (const TConfigSetting& setting : ConfigSettings())
        fromTable << StoredKeys(setting);
    QStringList stored;
    for (const TStoredSetting& setting : StoredSettings())
        stored << setting.Name;
    EXPECT_EQ(stored, fromTable);
    EXPECT_EQ(stored.size(), 27);
    EXPECT_EQ(std::set<QString>(stored.begin(), stored.end()).size(), 27u);
    for (const QString& key : stored)
        EXPECT_NE(FindConfigSetting(key), nullptr) << key.toStdString();
    EXPECT_EQ(FindConfigSetting(u"Randering"), nullptr);

    // The language is the store's alone: neither read nor written by the record.
    const TConfigSetting* language = FindConfigSetting(u"Language");
    ASSERT_NE(language, nullptr);
    EXPECT_FALSE(language->Record);
    EXPECT_EQ(language->Default, QVariant(QString("")));
}

TEST_F(ConfigTable, EveryDefaultGoesFromTheStoreThroughTheRecordAndBackUnchanged) {
    TConfigStore store(storePath);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::NoFile);
    ASSERT_TRUE(LoadConfig(config, store).Complete);

    // Saved into a store whose every value is something else, type included.
    TConfigStore saved(storePath);
    for (const TStoredSetting& setting : StoredSettings())
        saved.WriteValue(setting.Name, QString("garbage"));
    SaveConfig(config, saved);

    const TConfigValue snapshot = config.GetConfigValue();
    for (const TConfigSetting& setting : ConfigSettings()) {
        SCOPED_TRACE(setting.Key.toStdString());
        if (!setting.Record) {
            EXPECT_EQ(saved.ReadValue(setting.Key), QVariant(QString("garbage")));
            continue;
        }
        EXPECT_EQ(setting.Record.Get(config), DefaultSettingValue(setting));
        EXPECT_EQ(setting.Snapshot.Get(snapshot), DefaultSettingValue(setting));
        EXPECT_EQ(saved.ReadValue(setting.Key), setting.Default);
        if (!setting.AlphaKey.isEmpty()) {
            EXPECT_EQ(saved.ReadValue(setting.AlphaKey), QVariant(setting.AlphaDefault));
        }
    }
    EXPECT_EQ(snapshot, DefaultConfigValue());
}

TEST_F(ConfigTable, EachSettingTravelsAloneThroughStoreRecordAndSnapshot) {
    // One setting at a time away from its default: it alone changes in the record and in the
    // snapshot, and the save writes back what was stored. A row that names the wrong member
    // of either changes another setting, or none.
    for (const TConfigSetting& setting : ConfigSettings()) {
        if (!setting.Record)
            continue;
        SCOPED_TRACE(setting.Key.toStdString());
        const TSettingValue other = OtherValue(setting);
        ASSERT_NE(other, DefaultSettingValue(setting));

        TMemoryConfigScene room;
        room.SetMonitorWorkAreas(TwoMonitors);
        TConfig record(config.ThemeDir(), &room);
        TConfigStore store(storePath);
        WriteSettingValue(setting, other, store);
        const TConfigStore stored = store;
        ASSERT_TRUE(LoadConfig(record, store).Complete);
        EXPECT_EQ(setting.Record.Get(record), other);

        TConfigValue expected = DefaultConfigValue();
        setting.Snapshot.Set(expected, other);
        EXPECT_EQ(record.GetConfigValue(), expected);

        TConfigStore saved(storePath);
        SaveConfig(record, saved);
        for (const QString& key : StoredKeys(setting))
            EXPECT_EQ(saved.ReadValue(key), stored.ReadValue(key)) << key.toStdString();

        // Putting the defaults back through the snapshot reaches the room too.
        record.SetConfigValue(DefaultConfigValue());
        EXPECT_EQ(setting.Record.Get(record), DefaultSettingValue(setting));
    }
}

TEST_F(ConfigTable, AStoredValueOutsideItsLimitsReadsAsTheDefault) {
    for (const TConfigSetting& setting : ConfigSettings()) {
        if (!setting.Record)
            continue;
        // The stored name the limits apply to, and that value's default.
        const bool alpha = setting.Kind == TSettingKind::ColorAndAlpha;
        const QString key = alpha ? setting.AlphaKey : setting.Key;
        const QVariant defaultValue = alpha ? QVariant(setting.AlphaDefault) : setting.Default;

        struct Case {
            QVariant stored;
            bool outside; // read as the default, and so written back
        };
        QList<Case> cases;
        if (setting.Bounded()) {
            cases = {{setting.Lowest - 1, true},
                     {setting.Highest + 1, true},
                     {setting.Lowest, false}, // the ends themselves stay
                     {setting.Highest, false}};
        } else if (setting.Accepts != nullptr) {
            for (const char* text : {"../../etc", "/etc", "Line\nbreak"})
                if (!setting.Accepts(text))
                    cases.append({QString(text), true});
            EXPECT_FALSE(cases.isEmpty()) << "the table's check refuses no path";
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(key.toStdString() + " = " + c.stored.toString().toStdString());
            TMemoryConfigScene room;
            TConfig record(config.ThemeDir(), &room);
            TConfigStore store(storePath);
            store.WriteValue(key, c.stored);
            ASSERT_TRUE(LoadConfig(record, store).Complete);
            TConfigStore saved(storePath);
            SaveConfig(record, saved);
            if (c.outside) {
                EXPECT_EQ(setting.Record.Get(record), DefaultSettingValue(setting));
                EXPECT_EQ(saved.ReadValue(key), QVariant(defaultValue));
            } else {
                EXPECT_EQ(saved.ReadValue(key), c.stored);
            }
        }
    }
}

class ConfigTableDialog : public ConfigTable {
protected:
    TConfigStore store{storePath};
};

TEST_F(ConfigTableDialog, EachControlOffersItsRowsLimits) {
    TOptionForm dialog(config, store);
    std::set<QWidget*> controls;
    for (const TConfigSetting& setting : ConfigSettings()) {
        SCOPED_TRACE(setting.Key.toStdString());
        QWidget* control = dialog.SettingControl(setting.Key);
        if (setting.Kind == TSettingKind::Text) {
            // The language is the language menu's; the theme list holds theme folders.
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(controls.insert(control).second) << "one control per setting";

        auto* list = qobject_cast<QComboBox*>(control);
        auto* bar = qobject_cast<QSlider*>(control);
        auto* spin = qobject_cast<QSpinBox*>(control);
        switch (setting.Kind) {
        case TSettingKind::Boolean:
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), 2); // False, True
            break;
        case TSettingKind::Number:
            if (list != nullptr && setting.Bounded()) {
                EXPECT_EQ(setting.Lowest, 0) << "a list shows number i as its entry i";
                EXPECT_EQ(list->count(), setting.Highest - setting.Lowest + 1);
            } else if (list != nullptr) {
                EXPECT_EQ(list->count(), TwoMonitors.size()) << "one entry per monitor";
            } else if (bar != nullptr) {
                EXPECT_EQ(bar->minimum(), setting.Lowest);
                EXPECT_EQ(bar->maximum(), setting.Highest);
            } else {
                ASSERT_NE(spin, nullptr);
                EXPECT_EQ(spin->minimum(), setting.Lowest);
                EXPECT_EQ(spin->maximum(), setting.Highest);
            }
            break;
        case TSettingKind::IconScale:
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), static_cast<int>(std::size(TOptionForm::IconScales)));
            EXPECT_EQ(IconScaleToStored(TOptionForm::IconScales[0]), setting.Lowest);
            EXPECT_EQ(IconScaleToStored(TOptionForm::IconScales[list->count() - 1]),
                      setting.Highest);
            break;
        case TSettingKind::Color:
            EXPECT_NE(qobject_cast<TColorButton*>(control), nullptr);
            break;
        case TSettingKind::ColorAndAlpha: {
            EXPECT_NE(qobject_cast<TColorButton*>(control), nullptr);
            auto* alpha = qobject_cast<QSlider*>(dialog.SettingControl(setting.AlphaKey));
            ASSERT_NE(alpha, nullptr);
            EXPECT_EQ(alpha->minimum(), setting.Lowest);
            EXPECT_EQ(alpha->maximum(), setting.Highest);
            break;
        }
        case TSettingKind::Text:
            break;
        }
    }
}

TEST_F(ConfigTableDialog, DefaultShowsAndAppliesEveryRowsDefault) {
    // Every setting away from its default first.
    TConfigValue others = DefaultConfigValue();
    for (const TConfigSetting& setting : ConfigSettings())
        if (setting.Snapshot)
            setting.Snapshot.Set(others, OtherValue(setting));
    config.SetConfigValue(others);
    ASSERT_EQ(config.GetConfigValue(), others);

    TOptionForm dialog(config, store);
    dialog.Confirm = [](const QString&) {
        return true;
    };
    dialog.btnDefaultClick();

    // The launch effect goes off, and the theme and the monitor stay: the Default button's
    // own rules. Everything else is the table's default, shown by its control and applied.
    for (const TConfigSetting& setting : ConfigSettings()) {
        if (!setting.Record)
            continue;
        SCOPED_TRACE(setting.Key.toStdString());
        TSettingValue expected = DefaultSettingValue(setting);
        if (setting.Key == "ExcuteEffectVisible")
            expected = false;
        else if (setting.Key == "Theme" || setting.Key == "MonitorNo")
            expected = OtherValue(setting);
        EXPECT_EQ(setting.Record.Get(config), expected);
    }
}

} // namespace
