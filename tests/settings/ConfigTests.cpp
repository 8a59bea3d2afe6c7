// The settings record: its scene-backed properties, snapshots, and moving every setting
// between the store and the record.
#include "settings/unitConfig.h"
#include "settings/unitConfigError.h"
#include "settings/unitConfigStore.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

using settingstest::WriteFile;
using settingstest::WritePicture;

// A room that records every call that changes it, in order, and can fail at one of them the
// way a real scene object can (a picture that cannot be read, say).
class SpyScene : public TMemoryConfigScene {
public:
    QStringList calls;
    QString failAt; // the name of the call that throws

    void SetFramePause(int ms) override {
        Record("SetFramePause");
        TMemoryConfigScene::SetFramePause(ms);
    }
    void SetFrameRateTextVisible(bool visible) override {
        Record("SetFrameRateTextVisible");
        TMemoryConfigScene::SetFrameRateTextVisible(visible);
    }
    void SetLightDiffuse(const TSceneColor& color) override {
        Record("SetLightDiffuse");
        TMemoryConfigScene::SetLightDiffuse(color);
    }
    void SetLightPlace(const TLightPlace& place) override {
        Record("SetLightPlace");
        TMemoryConfigScene::SetLightPlace(place);
    }
    void SetShadowActive(bool active) override {
        Record("SetShadowActive");
        TMemoryConfigScene::SetShadowActive(active);
    }
    void SetWindowBounds(const QRect& bounds) override {
        Record("SetWindowBounds");
        TMemoryConfigScene::SetWindowBounds(bounds);
    }
    void RecolorItems(const TSceneColor& color) override {
        Record("RecolorItems");
        TMemoryConfigScene::RecolorItems(color);
    }
    void SetPlaneColor(TWallPlane plane, const TSceneColor& color) override {
        Record("SetPlaneColor " + WallPlaneName(plane));
        TMemoryConfigScene::SetPlaneColor(plane, color);
    }
    void ClearWallMaterials() override {
        Record("ClearWallMaterials");
        TMemoryConfigScene::ClearWallMaterials();
    }
    bool ApplyWallImage(TWallPlane plane, const QString& file, int x, int y) override {
        Record("ApplyWallImage " + WallPlaneName(plane));
        return TMemoryConfigScene::ApplyWallImage(plane, file, x, y);
    }
    void ShareWallMaterial(TWallPlane target, TWallPlane source) override {
        Record("ShareWallMaterial " + WallPlaneName(target));
        TMemoryConfigScene::ShareWallMaterial(target, source);
    }

private:
    void Record(const QString& call) {
        calls << call;
        if (!failAt.isEmpty() && call.startsWith(failAt))
            throw TConfigError("scene failure in " + call);
    }
};

// Two monitors side by side, the first with a panel at its top.
const QList<QRect> TwoMonitors = {QRect(0, 24, 1920, 1056), QRect(1920, 0, 1280, 1024)};

class Config : public ::testing::Test {
protected:
    void SetUp() override {
        scene.SetMonitorWorkAreas(TwoMonitors);
        // A theme "Default" with a floor picture, as the program ships one.
        WriteFile(themeDir.filePath("Default/theme.ini"), "[Bottom]\nImage=floor.png\n");
        WritePicture(themeDir.filePath("Default/floor.png"));
    }

    QTemporaryDir themeDir;
    QTemporaryDir appDir;
    QString storePath = appDir.filePath("Lumiroom.xml");
    SpyScene scene;
    TConfig config{themeDir.path() + "/", &scene};
};

TEST_F(Config, RanderingSpeedNoPauseIsMinusOneInTheLoopAndZeroOutside) {
    const struct {
        int set;
        int pause;
        int readBack;
    } rows[] = {{0, -1, 0}, {25, 25, 25}, {10, 10, 10}, {150, 150, 150}, {-5, -5, 0}};
    for (const auto& row : rows) {
        config.SetRanderingSpeed(row.set);
        EXPECT_EQ(scene.FramePause(), row.pause) << "set " << row.set;
        EXPECT_EQ(config.RanderingSpeed(), row.readBack) << "set " << row.set;
    }
}

TEST_F(Config, LightPositionsAndTheirClassification) {
    // Value -> (x, z) on the floor plan; negative z is towards the back wall.
    const struct {
        int position;
        float x;
        float z;
        int readBack;
    } rows[] = {
        {0, -5, -3, 0}, {1, 0, -3, 1}, {2, 5, -3, 2}, {3, -5, 0, 3}, {4, 0, 0, 4},  {5, 5, 0, 5},
        {6, -5, 3, 6},  {7, 0, 3, 7},  {8, 5, 3, 8},  {12, 5, 3, 8}, {-1, 5, 3, 8}, {9, 5, 3, 8},
    };
    for (const auto& row : rows) {
        config.SetLightingPosition(row.position);
        EXPECT_EQ(scene.LightPlace(), (TLightPlace{row.x, row.z})) << "position " << row.position;
        EXPECT_EQ(config.LightingPosition(), row.readBack) << "position " << row.position;
    }
    // Places set by others are classified by side, not by exact coordinates.
    EXPECT_EQ(TConfig::LightPositionOf({-0.5f, 7.0f}), 6);
    EXPECT_EQ(TConfig::LightPositionOf({2.0f, -0.1f}), 2);
}

TEST_F(Config, ColoursGoThroughTheRoom) {
    config.SetLightingColor(ColorValueFromRgb(255, 128, 0));
    EXPECT_EQ(scene.LightDiffuse(), (TSceneColor{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(config.LightingColor(), ColorValueFromRgb(255, 128, 0));

    // The plain colour goes to the floor and the three walls, in that order.
    scene.calls.clear();
    config.SetThemeBackground(ColorValueFromRgb(10, 20, 30));
    EXPECT_EQ(scene.calls,
              QStringList({"SetPlaneColor GL_Floor_Bottom", "SetPlaneColor GL_Floor_Back",
                           "SetPlaneColor GL_Floor_Left", "SetPlaneColor GL_Floor_Right"}));
    for (TWallPlane plane : AllWallPlanes)
        EXPECT_EQ(scene.PlaneColor(plane),
                  ColorValueToSceneColor(ColorValueFromRgb(10, 20, 30), 1));
    EXPECT_EQ(config.ThemeBackground(), ColorValueFromRgb(10, 20, 30));

    // The resting item colour is kept and recolours every item, alpha included.
    const TSceneColor red{1.0f, 0.0f, 0.0f, 0.25f};
    config.SetDefaultIconColor(red);
    EXPECT_EQ(config.DefaultIconColor(), red);
    EXPECT_EQ(scene.ItemColor(), red);

    config.SetRanderingFPS(false);
    EXPECT_FALSE(config.RanderingFPS());
    config.SetLightingShadow(false);
    EXPECT_FALSE(scene.ShadowActive());
    EXPECT_FALSE(config.LightingShadow());
}

TEST_F(Config, MonitorOutsideTheSystemsListIsIgnored) {
    config.SetMonitorNo(1);
    EXPECT_EQ(config.MonitorNo(), 1);
    EXPECT_EQ(scene.WindowBounds(), TwoMonitors[1]);

    for (int wrong : {2, -1, 99}) {
        config.SetMonitorNo(wrong);
        EXPECT_EQ(config.MonitorNo(), 1) << wrong;
        EXPECT_EQ(scene.WindowBounds(), TwoMonitors[1]) << wrong;
    }
    config.SetMonitorNo(0);
    EXPECT_EQ(scene.WindowBounds(), TwoMonitors[0]); // the work area, without the panel
}

TEST(ConfigWithoutRoom, KeepsTheRoomsSettingsInMemory) {
    // Before the desktop form plugs its room in, the record still behaves like one.
    TConfig record("/nonexistent/");
    record.SetRanderingSpeed(0);
    record.SetLightingPosition(3);
    record.SetLightingShadow(false);
    record.SetThemeBackground(ColorValueFromRgb(1, 2, 3));
    EXPECT_EQ(record.RanderingSpeed(), 0);
    EXPECT_EQ(record.Scene().FramePause(), -1);
    EXPECT_EQ(record.LightingPosition(), 3);
    EXPECT_FALSE(record.LightingShadow());
    EXPECT_EQ(record.ThemeBackground(), ColorValueFromRgb(1, 2, 3));
    // Its monitors are the screens of the running application.
    const int screens = static_cast<int>(QGuiApplication::screens().size());
    record.SetMonitorNo(screens - 1);
    EXPECT_EQ(record.MonitorNo(), screens - 1);
    record.SetMonitorNo(screens);
    EXPECT_EQ(record.MonitorNo(), screens - 1);
    EXPECT_NO_THROW(record.SetTheme("Default"));
    EXPECT_EQ(record.Theme(), "Default");
}

TEST(SceneColors, Conversions) {
    // Bytes divided by 255; back by x255 rounded half to even and clamped.
    EXPECT_EQ(ColorValueToSceneColor(0x00C08000, 0.5f),
              (TSceneColor{0.0f, 128 / 255.0f, 192 / 255.0f, 0.5f}));
    const struct {
        float channel;
        int byte;
    } rows[] = {{0.5f, 128}, {0.25f, 64}, {1.5f, 255}, {-0.2f, 0}, {1.0f, 255}, {0.0f, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(SceneColorToColorValue({row.channel, 0, 0, 1}), row.byte) << row.channel;
    // Opacity and icon scale: x100 in single precision, half to even (12.5 -> 12, 37.5 -> 38).
    const struct {
        float value;
        int stored;
    } percents[] = {{0.125f, 12}, {0.375f, 38}, {0.3f, 30}, {0.55f, 55}, {1.1f, 110}};
    for (const auto& row : percents) {
        EXPECT_EQ(AlphaToPercent(row.value), row.stored) << row.value;
        EXPECT_EQ(IconScaleToStored(row.value), row.stored) << row.value;
    }

    // System colours take the desktop palette's current colour.
    const QColor base = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor highlight =
        QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(ColorValueToRgb(static_cast<TColorValue>(0x80000005u)),
              ColorValueFromRgb(base.red(), base.green(), base.blue()));
    EXPECT_EQ(ColorValueToRgb(static_cast<TColorValue>(0x8000000Du)),
              ColorValueFromRgb(highlight.red(), highlight.green(), highlight.blue()));
    EXPECT_EQ(ColorValueToRgb(static_cast<TColorValue>(0x800000FFu)), 0); // no such colour
}

TEST_F(Config, FirstStartAppliesAndWritesBackTheDefaults) {
    TConfigStore store(storePath);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::NoFile);
    ASSERT_TRUE(LoadConfig(config, store).Complete);

    EXPECT_EQ(scene.LightPlace(), (TLightPlace{5, 3})); // bottom right
    EXPECT_TRUE(scene.ShadowActive());
    EXPECT_FALSE(scene.FrameRateTextVisible());
    EXPECT_EQ(scene.FramePause(), 10);
    EXPECT_EQ(config.DefaultIconType, 0);
    EXPECT_FLOAT_EQ(config.DefaultIconSize, 0.7f);
    EXPECT_EQ(scene.ItemColor(), (TSceneColor{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0.3f}));
    EXPECT_EQ(config.Theme(), "Default");
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Bottom).File, config.ThemeDir() + "Default/floor.png");
    EXPECT_EQ(scene.PlaneColor(TWallPlane::Left),
              ColorValueToSceneColor(ColorValueFromRgb(0, 128, 192), 1.0f));

    // Written back, every value is its default again.
    TConfigStore saved(storePath);
    SaveConfig(config, saved);
    for (const TStoredSetting& setting : StoredSettings())
        EXPECT_EQ(saved.ReadValue(setting.Name), setting.Default) << setting.Name.toStdString();
}

TEST_F(Config, LoadConfigRunsInItsFixedOrder) {
    TConfigStore store(storePath);
    store.Restore();
    store.WriteValue("MonitorNo", 1);
    ASSERT_TRUE(LoadConfig(config, store).Complete);
    EXPECT_EQ(scene.calls, QStringList({
                               "SetFramePause",
                               "SetFrameRateTextVisible",
                               "SetLightDiffuse",
                               "SetLightPlace",
                               "SetShadowActive",
                               "SetWindowBounds",
                               "RecolorItems",
                               "ClearWallMaterials",
                               "ApplyWallImage GL_Floor_Bottom",
                               "SetPlaneColor GL_Floor_Bottom",
                               "SetPlaneColor GL_Floor_Back",
                               "SetPlaneColor GL_Floor_Left",
                               "SetPlaneColor GL_Floor_Right",
                           }));
}

TEST_F(Config, OneFailingSettingCostsNoOtherAndIsNotSavedOver) {
    // Stored values that differ from everything the record and the room start with.
    const auto fillStore = [](TConfigStore& store) {
        store.WriteValue("RanderingAutoSleep", 77);
        store.WriteValue("RanderingSpeed", 5);
        store.WriteValue("LightingShadow", false);
        store.WriteValue("ExcuteEffectSpeed", 200);
        store.WriteValue("MonitorNo", 1);
        store.WriteValue("DefaultIconSize", 300);
        store.WriteValue("DefaultIconColor", 255);
        store.WriteValue("DefaultIconColorAlpha", 60);
        store.WriteValue("EnteredIconColorAlpha", 90);
        store.WriteValue("CaptionVisible", false);
        store.WriteValue("ThemeBackground", 0);
    };
    const struct {
        const char* failingCall;
        const char* failedSetting;
    } rows[] = {
        {"SetShadowActive", "LightingShadow"}, {"SetWindowBounds", "MonitorNo"},
        {"RecolorItems", "DefaultIconColor"},  {"ApplyWallImage", "Theme"},
        {"SetPlaneColor", "ThemeBackground"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failingCall);
        SpyScene room;
        room.SetMonitorWorkAreas(TwoMonitors);
        room.failAt = row.failingCall;
        TConfig record(config.ThemeDir(), &room);
        TConfigStore store(storePath);
        store.Restore();
        fillStore(store);

        const TLoadConfigResult result = LoadConfig(record, store);
        EXPECT_FALSE(result.Complete);
        ASSERT_EQ(result.Failures.size(), 1u);
        EXPECT_EQ(result.Failures[0].Setting, row.failedSetting);
        EXPECT_TRUE(result.Failures[0].Error.contains(row.failingCall))
            << result.Failures[0].Error.toStdString();
        const auto failed = [&](const char* setting) {
            return QString(row.failedSetting) == setting;
        };

        // Every other setting is applied, before the failing one and after it.
        EXPECT_EQ(record.RanderingAutoSleep, 77);
        EXPECT_EQ(room.FramePause(), 5);
        EXPECT_EQ(room.ShadowActive(), failed("LightingShadow"));
        EXPECT_EQ(record.ExcuteEffectSpeed, 200);
        EXPECT_EQ(record.MonitorNo(), failed("MonitorNo") ? 0 : 1);
        EXPECT_FLOAT_EQ(record.DefaultIconSize, 3.0f);
        EXPECT_FLOAT_EQ(record.EnteredIconColor.Alpha, 0.9f);
        EXPECT_FALSE(record.CaptionVisible);
        EXPECT_EQ(record.Theme(), "Default");
        EXPECT_EQ(room.PlaneColor(TWallPlane::Right),
                  ColorValueToSceneColor(
                      failed("ThemeBackground") ? ColorValueFromRgb(0, 128, 192) : 0, 1.0f));

        // The save writes every setting the room took and leaves the stored value of the one
        // it did not: the user's value, never the room's default, is in the file afterwards.
        TConfigStore saved(storePath);
        saved.Restore();
        fillStore(saved);
        const TConfigStore before = saved;
        SaveConfig(record, saved);
        for (const char* setting :
             {"LightingShadow", "MonitorNo", "DefaultIconColor", "DefaultIconColorAlpha",
              "ThemeBackground", "RanderingAutoSleep", "CaptionVisible", "Theme"})
            EXPECT_EQ(saved.ReadValue(setting), before.ReadValue(setting)) << setting;

        // Once the setter succeeds (the options dialog, say), the save writes it again.
        room.failAt.clear();
        record.SetLightingShadow(true);
        record.SetThemeBackground(ColorValueFromRgb(1, 2, 3));
        SaveConfig(record, saved);
        EXPECT_EQ(saved.ReadValue("LightingShadow"), QVariant(true));
        EXPECT_EQ(saved.ReadValue("ThemeBackground"), QVariant(ColorValueFromRgb(1, 2, 3)));
    }
}

TEST_F(Config, AnUnreadableThemePictureGivesAPlainRoomAndTheRestApplies) {
    WriteFile(themeDir.filePath("Broken/theme.ini"), "[Other]\nImage=wall.jpg\n");
    WritePicture(themeDir.filePath("Broken/bottom.bmp"));
    WriteFile(themeDir.filePath("Broken/wall.jpg"), "this is not a JPEG picture");

    TConfigStore store(storePath);
    store.Restore();
    store.WriteValue("Theme", QString("Broken"));
    store.WriteValue("ThemeBackground", ColorValueFromRgb(1, 2, 3));
    const TLoadConfigResult result = LoadConfig(config, store);
    EXPECT_FALSE(result.Complete);
    ASSERT_EQ(result.Failures.size(), 1u);
    EXPECT_EQ(result.Failures[0].Setting, "Theme");
    EXPECT_TRUE(result.Failures[0].Error.contains("wall.jpg"))
        << result.Failures[0].Error.toStdString();

    // No plane keeps a picture, not even the floor read before the broken one; every plane
    // shows the background colour, which is applied after the theme.
    EXPECT_EQ(config.Theme(), "Broken");
    for (TWallPlane plane : AllWallPlanes) {
        EXPECT_EQ(scene.WallMaterial(plane).MaterialId, 0);
        EXPECT_EQ(scene.PlaneColor(plane),
                  ColorValueToSceneColor(ColorValueFromRgb(1, 2, 3), 1.0f));
    }
    EXPECT_EQ(config.ThemeBackground(), ColorValueFromRgb(1, 2, 3));
}

TEST_F(Config, HandEditedValues) {
    // A hand-edited settings file with unusual values: how each is used and written back.
    WriteFile(storePath, "<Configuration><Lumiroom>"
                         "<DefaultIconSize>55</DefaultIconSize>"
                         "<LightingPosition>abc</LightingPosition>"
                         "<RanderingSpeed>0</RanderingSpeed>"
                         "<LightingShadow>no</LightingShadow>"
                         "</Lumiroom></Configuration>");
    TConfigStore store(storePath);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::Loaded);
    ASSERT_TRUE(LoadConfig(config, store).Complete);

    EXPECT_FLOAT_EQ(config.DefaultIconSize, 0.55f);
    EXPECT_EQ(scene.LightPlace(), (TLightPlace{5, 3})); // "abc" reads -1: bottom right
    EXPECT_EQ(scene.FramePause(), -1);                  // no pause at all
    EXPECT_FALSE(scene.ShadowActive());

    SaveConfig(config, store);
    ASSERT_TRUE(store.Save());
    TConfigStore again(storePath);
    again.Restore();
    EXPECT_EQ(again.ReadValue("DefaultIconSize"), QVariant(55));
    EXPECT_EQ(again.ReadValue("LightingPosition"), QVariant(8));
    EXPECT_EQ(again.ReadValue("RanderingSpeed"), QVariant(0));
    EXPECT_EQ(again.ReadValue("LightingShadow"), QVariant(false));
}

TEST_F(Config, ValuesOutOfRangeReadAsTheirDefaultsAndAreWrittenBackSo) {
    // Each stored text, outside what the options dialog offers (its range in the comment), and
    // the value read instead: the setting's default from the store's table.
    const struct {
        const char* setting;
        QString stored;
        QVariant writtenBack;
    } rows[] = {
        {"DefaultIconSize", "2147483647", 70}, // 40..300: one tile would fill the room
        {"DefaultIconSize", "39", 70},
        {"DefaultIconType", "77", 0},          // 0 rectangle, 1 cube
        {"DefaultIconType", "257", 0},         // not its low byte, 1
        {"DefaultIconColorAlpha", "-300", 30}, // 0..100 percent
        {"SelectBoxColorAlpha", "101", 30},
        {"RanderingAutoSleep", "-1", 10},                 // 0..1000 seconds
        {"RanderingSpeed", "100000", 10},                 // 0..100 ms: a pause of minutes per frame
        {"ExcuteEffectSpeed", "9", 30},                   // 10..300 ms
        {"LightingPosition", "9", 8},                     // 0..8
        {"Theme", "../../../../etc", QString("Default")}, // a plain folder name, or none
        {"Theme", "/etc", QString("Default")},
        {"Theme", "Line\nbreak", QString("Default")},
        {"Theme", ".hidden", QString("Default")},
        {"Theme", "", QString("")},      // no theme at all is a choice
        {"DefaultIconSize", "300", 300}, // the ends of the ranges stay
        {"DefaultIconColorAlpha", "0", 0},
        {"RanderingAutoSleep", "1000", 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " = " + row.stored.toStdString());
        SpyScene room;
        TConfig record(config.ThemeDir(), &room);
        TConfigStore store(storePath);
        store.Restore();
        store.WriteValue(row.setting, row.stored);
        ASSERT_TRUE(LoadConfig(record, store).Complete);
        TConfigStore saved(storePath);
        SaveConfig(record, saved);
        EXPECT_EQ(saved.ReadValue(row.setting), row.writtenBack);
    }
}

TEST_F(Config, EveryWholePercentageAndOfferedSizeSurvivesTheRoundTrip) {
    const int sizes[] = {40, 70, 110, 200, 300, 55};
    for (int percent = 0; percent <= 100; ++percent) {
        TConfigStore store(storePath);
        store.Restore();
        for (const char* alpha : {"DefaultIconColorAlpha", "EnteredIconColorAlpha",
                                  "SelectedIconColorAlpha", "SelectBoxColorAlpha"})
            store.WriteValue(alpha, percent);
        store.WriteValue("DefaultIconSize", sizes[percent % 6]);
        ASSERT_TRUE(LoadConfig(config, store).Complete);
        EXPECT_FLOAT_EQ(config.SelectBoxColor.Alpha, percent / 100.0f);

        TConfigStore saved(storePath);
        SaveConfig(config, saved);
        for (const char* alpha : {"DefaultIconColorAlpha", "EnteredIconColorAlpha",
                                  "SelectedIconColorAlpha", "SelectBoxColorAlpha"})
            EXPECT_EQ(saved.ReadValue(alpha), QVariant(percent)) << alpha << " " << percent;
        EXPECT_EQ(saved.ReadValue("DefaultIconSize"), QVariant(sizes[percent % 6]));
    }
}

TEST_F(Config, SnapshotPutBackRestoresEverything) {
    TConfigValue edited;
    edited.RanderingAutoSleep = 120;
    edited.RanderingSpeed = 0;
    edited.RanderingFPS = true;
    edited.LightingColor = ColorValueFromRgb(255, 200, 100);
    edited.LightingPosition = 4;
    edited.LightingShadow = false;
    edited.ExcuteEffectVisible = false;
    edited.ExcuteEffectRotate = true;
    edited.ExcuteEffectSpeed = 300;
    edited.MonitorNo = 1;
    edited.DefaultIconType = 1;
    edited.DefaultIconSize = 2.0f;
    edited.DefaultIconColor = {1.0f, 0.0f, 0.0f, 0.5f};
    edited.EnteredIconColor = {0.0f, 0.0f, 1.0f, 0.1f};
    edited.SelectedIconColor = {0.0f, 1.0f, 1.0f, 1.0f};
    edited.SelectBoxColor = {1.0f, 1.0f, 0.0f, 0.0f};
    edited.CaptionVisible = false;
    edited.CaptionColor = ColorValueFromRgb(1, 2, 3);
    edited.CaptionBackground = ColorValueFromRgb(4, 5, 6);
    edited.ShowNames = true;
    edited.Theme = "Default";
    edited.ThemeBackground = ColorValueFromRgb(7, 8, 9);

    const TConfigValue before = config.GetConfigValue();
    config.SetConfigValue(edited);
    EXPECT_EQ(config.GetConfigValue(), edited);
    EXPECT_EQ(scene.WindowBounds(), TwoMonitors[1]);
    EXPECT_NE(scene.WallMaterial(TWallPlane::Bottom).MaterialId, 0);

    // Cancel: the snapshot taken before goes back through the setters, theme and monitor too.
    config.SetConfigValue(before);
    EXPECT_EQ(config.GetConfigValue(), before);
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Bottom).MaterialId, 0);
    EXPECT_EQ(scene.ItemColor(), before.DefaultIconColor);
}

} // namespace
