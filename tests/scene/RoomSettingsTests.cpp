// The settings acting on the real room: the record's getters and setters
// against the 3D desktop's scene objects, and themes on its planes.
#include "render/GLCadencer.h"
#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLText.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "settings/unitConfigError.h"
#include "settings/unitConfigStore.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a real TOpenGLForm through its Config and checks the outcome on the scene objects as well
// as through the getters. SetUp gives each test an emptied settings folder and a form built
// without a store. MakeTheme writes theme folders that SetTheme then loads by name, and
// PlanePicture reads back what a plane draws. The last test swaps in a form with a store, to
// follow a stored theme from the start of the form to the save at its end.
class RoomSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString root = lumiroom::test::CurrentHome()->Root();
        appDir = root + "/settings-app/";
        QDir(appDir).removeRecursively();
        QDir().mkpath(appDir + "Theme");
        QDir().mkpath(root + "/settings-desktop");
        form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr,
                                             QFile::encodeName(root + "/settings-desktop"));
    }

    // A theme folder with theme.ini text and pictures of solid colours.
    void MakeTheme(const QString& name, const QByteArray& ini,
                   const QList<QPair<QString, QColor>>& pictures) {
        const QString folder = appDir + "Theme/" + name + "/";
        QDir().mkpath(folder);
        QFile f(folder + "theme.ini");
        // A failed ASSERT leaves only this helper, and the calling test goes on. The file is
        // flushed and closed when f is destroyed on return, before the caller loads the theme.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        for (const auto& [file, colour] : pictures) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(colour);
            // Qt picks the format from the file's suffix. The themes here use png and bmp, which
            // keep the colour exact for the pixel comparison later.
            ASSERT_TRUE(picture.save(folder + file)) << file.toStdString();
        }
    }

    // The picture a plane draws, or a null image when it shows its plain colour.
    QImage PlanePicture(TGLPlane* plane) const {
        const TGLMaterial& m = plane->Material.Resolved();
        return m.Texture.Active() ? m.Texture.Image() : QImage();
    }

    QString appDir;
    std::unique_ptr<TOpenGLForm> form;
};

TEST_F(RoomSettingsTest, GettersReadWhatSettersPutIntoTheScene) {
    TConfig& config = form->Config;
    config.SetRanderingSpeed(0);
    // Speed 0 becomes a sleep length of -1, and the getter has to turn it back into 0; 25 passes
    // through unchanged both ways.
    EXPECT_EQ(form->GLCadencer.SleepLength(), -1) << "0 means no pause at all";
    EXPECT_EQ(config.RanderingSpeed(), 0);
    config.SetRanderingSpeed(25);
    EXPECT_EQ(form->GLCadencer.SleepLength(), 25);
    EXPECT_EQ(config.RanderingSpeed(), 25);

    config.SetRanderingFPS(false);
    EXPECT_FALSE(form->GL_FPSText->Visible());
    config.SetRanderingFPS(true);
    EXPECT_TRUE(form->GL_FPSText->Visible());

    config.SetLightingColor(0x0000FF); // red in the low byte
    EXPECT_EQ(form->GL_LightSource1->Diffuse, QVector4D(1, 0, 0, 1));
    EXPECT_EQ(config.LightingColor(), 0x0000FF);

    struct Place {
        int position;
        float x, z;
        int readBack;
    };
    // Places 0, 4 and 8 are a corner, the centre and the opposite corner, all at height 15. After
    // 8, the numbers 12 and -1 must both give the place of 8 and read back as 8, so -1 does not
    // mean the first place.
    for (const Place& p : {Place{0, -5, -3, 0}, Place{4, 0, 0, 4}, Place{8, 5, 3, 8},
                           Place{12, 5, 3, 8}, Place{-1, 5, 3, 8}}) {
        config.SetLightingPosition(p.position);
        const QVector3D at = form->GL_LightSphere1->Position();
        EXPECT_EQ(at, QVector3D(p.x, 15, p.z)) << p.position;
        EXPECT_EQ(config.LightingPosition(), p.readBack) << p.position;
    }

    config.SetLightingShadow(false);
    EXPECT_FALSE(form->GL_Shadow->Active);
    config.SetLightingShadow(true);
    EXPECT_TRUE(form->GL_Shadow->Active);

    // Green is the middle byte and looks the same in either byte order; the red used for the light
    // above is what pins the order.
    config.SetThemeBackground(0x00FF00);
    for (TGLPlane* plane :
         {form->GL_Floor_Bottom, form->GL_Floor_Back, form->GL_Floor_Left, form->GL_Floor_Right})
        EXPECT_EQ(plane->Material.FrontProperties.Diffuse, QVector4D(0, 1, 0, 1));
    EXPECT_EQ(form->GL_Floor_Top->Material.FrontProperties.Diffuse,
              QVector4D(0, 128 / 255.0f, 192 / 255.0f, 1))
        << "the ceiling keeps its built-in colour";
    EXPECT_EQ(config.ThemeBackground(), 0x00FF00);
}

TEST_F(RoomSettingsTest, MonitorNumberMovesTheWindowOrIsIgnored) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A small rectangle away from the origin, so that a move by either call below would show.
    form->setGeometry(10, 10, 100, 100);
    form->Config.SetMonitorNo(1); // a single screen under the test display
    EXPECT_EQ(form->Config.MonitorNo(), 0);
    EXPECT_EQ(form->geometry(), QRect(10, 10, 100, 100));
    // MonitorNo() already reads 0 here, yet setting 0 must still fit the window to the screen's
    // available area: the setter may not skip an unchanged number.
    form->Config.SetMonitorNo(0);
    EXPECT_EQ(form->geometry(), area);
}

TEST_F(RoomSettingsTest, DefaultItemColourRecoloursEveryItem) {
    QFile f(lumiroom::test::CurrentHome()->Root() + "/settings-desktop/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    form->show();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
    // The file came after the folder was listed: it arrives as an addition.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->IconItems->Count() == 2; }));
    // One item is selected before the colour changes, so the loop below covers a selected item.
    // Its bound of 2 rests on the count awaited above.
    form->IconItems->GetItem(1)->SetSelected(true);
    form->Config.SetDefaultIconColor({1, 0, 0, 0.5f});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form->IconItems->GetItem(i)->GLObject->Material.FrontProperties.Diffuse,
                  QVector4D(1, 0, 0, 0.5f))
            << "selected items too, until their state changes";
}

TEST_F(RoomSettingsTest, ThemesDressTheirPlanes) {
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    // Four ways to name pictures: one for all planes; one for all whose file is missing, where the
    // bottom.bmp beside it must not step in; no entries, so files are found by their fixed names;
    // and a floor of its own with a missing picture for the others.
    MakeTheme("AllOnly", "[All]\r\nImage=all.png\r\nXTileCount=4\r\nYTileCount=2\r\n",
              {{"all.png", red}});
    MakeTheme("AllMissing", "[All]\r\nImage=all.png\r\n", {{"bottom.bmp", green}});
    MakeTheme("Separate", "", {{"bottom.bmp", red}, {"left.bmp", green}});
    MakeTheme("OtherMissing", "[Bottom]\r\nImage=floor.png\r\n[Other]\r\nImage=none.png\r\n",
              {{"floor.png", blue}});

    struct Case {
        QString theme;
        // Expected top-left pixel colour per plane (bottom, back, left, right); invalid: plain.
        QColor bottom, back, left, right;
    };
    // A default QColor is invalid, which the loop reads as "this plane must have no picture".
    const QColor plain;
    for (const Case& c :
         {Case{"AllOnly", red, red, red, red}, Case{"AllMissing", plain, plain, plain, plain},
          Case{"Separate", red, plain, green, plain},
          Case{"OtherMissing", blue, plain, plain, plain}, Case{"", plain, plain, plain, plain},
          Case{"DoesNotExist", plain, plain, plain, plain}}) {
        // Start from a theme with pictures each time, so stale ones would show.
        form->Config.SetTheme("AllOnly");
        form->Config.SetTheme(c.theme);
        // The name is kept even for the empty theme and for a folder that does not exist; neither
        // is an error.
        EXPECT_EQ(form->Config.Theme(), c.theme);
        const QList<QPair<TGLPlane*, QColor>> planes = {{form->GL_Floor_Bottom, c.bottom},
                                                        {form->GL_Floor_Back, c.back},
                                                        {form->GL_Floor_Left, c.left},
                                                        {form->GL_Floor_Right, c.right}};
        for (const auto& [plane, colour] : planes) {
            const QImage picture = PlanePicture(plane);
            if (!colour.isValid()) {
                EXPECT_TRUE(picture.isNull())
                    << c.theme.toStdString() << " " << plane->Name().toStdString();
            } else {
                // An ASSERT, because a null picture has no pixel to read in the next check.
                ASSERT_FALSE(picture.isNull())
                    << c.theme.toStdString() << " " << plane->Name().toStdString();
                EXPECT_EQ(picture.pixelColor(0, 0).rgb(), colour.rgb()) << c.theme.toStdString();
            }
        }
    }
    // The last case left the planes plain, so the theme is loaded again before its tile counts, 4
    // by 2, are checked.
    form->Config.SetTheme("AllOnly");
    for (TGLPlane* plane :
         {form->GL_Floor_Bottom, form->GL_Floor_Back, form->GL_Floor_Left, form->GL_Floor_Right}) {
        EXPECT_EQ(plane->XTiles, 4);
        EXPECT_EQ(plane->YTiles, 2);
    }
    // By now SetTheme has run 13 times, twice for each of the six cases and once more above, and 8
    // of those loaded "AllOnly".
    EXPECT_EQ(form->Room().GLMaterialLibraryBack.Count(), 1) << "materials never pile up";
}

TEST_F(RoomSettingsTest, AThemePictureShowsInTheRenderedRoom) {
    MakeTheme("Red", "[All]\r\nImage=all.png\r\n", {{"all.png", QColor(255, 0, 0)}});
    form->Config.SetTheme("Red");
    form->show();
    // The fixed size gives the pixel read below its meaning: (200, 250) is halfway across and 50
    // pixels above the bottom edge, on the floor.
    form->setGeometry(0, 0, 400, 300);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
    form->SetRendering(true);
    const QImage picture = form->GLSceneViewer->Grab();
    // The floor, lit, shows red and no blue of the plain colour.
    const QColor floor = picture.pixelColor(200, 250);
    // Limits instead of exact values, since the lighting changes the picture's pure red.
    EXPECT_GT(floor.red(), 60);
    EXPECT_LT(floor.blue(), 20);
    EXPECT_LT(floor.green(), 20);
}

TEST_F(RoomSettingsTest, AnUnreadablePictureStopsTheThemeWithAnError) {
    MakeTheme("Broken", "[All]\r\nImage=all.png\r\n", {});
    QFile f(appDir + "Theme/Broken/all.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but cannot be decoded. That throws, whereas a picture that is missing
    // altogether, as in "AllMissing" above, just leaves the planes plain.
    f.write("not a picture");
    f.close();
    EXPECT_THROW(form->Config.SetTheme("Broken"), TConfigError);
    EXPECT_EQ(form->Config.Theme(), "Broken") << "the name is recorded all the same";
    EXPECT_TRUE(PlanePicture(form->GL_Floor_Bottom).isNull());
}

// At start: a stored theme whose floor picture cannot be read gives a plain room and a message,
// and the settings after the theme still apply.
TEST_F(RoomSettingsTest, AnUnreadableFloorAtStartGivesAPlainRoomAndAMessage) {
    // The wall picture is good and only the floor's is broken, so the check on all four planes
    // below also shows that the walls are not left dressed by a theme that failed halfway.
    MakeTheme("Broken", "[Other]\r\nImage=wall.png\r\n", {{"wall.png", Qt::blue}});
    QFile f(appDir + "Theme/Broken/bottom.bmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM but no picture");
    f.close();
    TConfigStore store(appDir + "Lumiroom.xml");
    store.WriteValue("Theme", QString("Broken"));
    store.WriteValue("ThemeBackground", 255); // red, after the theme
    // make_unique would build the new form before the assignment destroyed the old one, so without
    // this two forms would be alive on the same folders.
    form.reset();
    const QString root = lumiroom::test::CurrentHome()->Root();
    form = std::make_unique<TOpenGLForm>(appDir, &store, nullptr,
                                         QFile::encodeName(root + "/settings-desktop"));
    QStringList messages;
    // Must be set before Prepare, which is where the stored theme is loaded and its error
    // reported.
    form->Room().ShowError = [&messages](const QString& message) {
        messages << message;
    };
    form->Prepare();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("bottom.bmp")) << messages[0].toStdString();
    for (TGLPlane* plane :
         {form->GL_Floor_Bottom, form->GL_Floor_Left, form->GL_Floor_Right, form->GL_Floor_Back})
        EXPECT_TRUE(PlanePicture(plane).isNull()) << "no plane keeps a picture of the theme";
    // 255 was stored as the background, so reading it back shows that the failed theme did not cut
    // the loading short.
    EXPECT_EQ(form->Config.ThemeBackground(), 255);
    // The store is a local and the form a fixture member that outlives it, so the form has to end
    // here, while the store it saves into still exists.
    form.reset(); // its end saves into the store: the theme's name stays the user's
    EXPECT_EQ(store.ReadString("Theme"), "Broken");
}

} // namespace
