// The settings applied to real scene objects of the room, and one rendered picture.
#include "settings/unitConfig.h"
#include "settings/unitRoomConfigScene.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"

// The viewer first: GLCadencer.h needs it complete.
#include "render/GLViewer.h"

#include "render/GLCadencer.h"
#include "render/GLCube.h"
#include "render/GLMaterial.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLShadowVolume.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using settingstest::WriteFile;
using settingstest::WritePicture;

// Red, green, blue and alpha become x, y, z and w, the order in which a material's Diffuse holds
// them.
QVector4D Vector(const TSceneColor& c) {
    return QVector4D(c.Red, c.Green, c.Blue, c.Alpha);
}

// The part of the desktop form's scene that the settings touch, built the way the form
// builds it: light sphere with its light, shadow volume holding the planes, item container.
class RoomSettings : public ::testing::Test {
protected:
    // The scene comes first, then the room adapter over its objects, then the record over the
    // adapter: each step takes pointers to what the step before has built.
    void SetUp() override {
        TGLBaseSceneObject& root = scene.Objects();
        lightSphere = root.AddNewChild<TGLSphere>();
        lightSphere->SetPosition(5, 15, 3);
        lightSphere->SetVisible(false); // the light shines, its marker is not drawn
        // The light is a child of the sphere, so the settings move the sphere and the light
        // follows. The start position 5, 15, 3 is the one LightingPosition reads as 8.
        light = lightSphere->AddNewChild<TGLLightSource>();
        shadow = root.AddNewChild<TGLShadowVolume>();
        shadow->AddLight(light);
        // A known colour on all six planes, so that a test can tell a plane the settings have
        // painted from one they left alone.
        const QVector4D builtIn(0, 128 / 255.0f, 192 / 255.0f, 1);
        for (TGLPlane** plane : {&top, &bottom, &left, &right, &front, &back}) {
            *plane = shadow->AddNewChild<TGLPlane>();
            (*plane)->Material.FrontProperties.Diffuse = builtIn;
        }
        items = root.AddNewChild<TGLDummyCube>();
        for (int i = 0; i < 3; ++i)
            items->AddNewChild<TGLCube>();
        fpsText = root.AddNewChild<TGLDummyCube>();

        // Just four of the six planes are handed over. The top and front planes stay out of reach
        // of the settings, which several tests rely on.
        TRoomObjects objects;
        objects.GLScene1 = &scene;
        objects.GLCadencer = &cadencer;
        objects.GL_FPSText = fpsText;
        objects.GL_LightSphere1 = lightSphere;
        objects.GL_LightSource1 = light;
        objects.GL_Shadow = shadow;
        objects.GL_NewtonObjects = items;
        objects.GL_Floor_Bottom = bottom;
        objects.GL_Floor_Back = back;
        objects.GL_Floor_Left = left;
        objects.GL_Floor_Right = right;
        objects.GLMaterialLibraryBack = &library;
        objects.Window = &window;
        room = std::make_unique<TRoomConfigScene>(objects);
        // The path needs its closing slash, as theme folders such as "Wood" lie directly below it.
        // The record keeps a plain pointer to the room, which must outlive it.
        config = std::make_unique<TConfig>(themeDir.path() + "/", room.get());
    }

    // The picture a plane draws, or a null image when it draws its own plain material.
    static QImage PictureOn(const TGLPlane* plane) {
        // Resolved() returns the plane's own material when no library material applies; comparing
        // addresses detects that case, so a texture on the plane itself would not be taken for a
        // theme's.
        const TGLMaterial& drawn = plane->Material.Resolved();
        if (&drawn == &plane->Material || !drawn.Texture.Active())
            return QImage();
        return drawn.Texture.Image();
    }

    QTemporaryDir themeDir;
    TGLScene scene;
    TGLCadencer cadencer;
    TGLMaterialLibrary library;
    QWidget window;
    // These pointers are borrowed from the scene's tree; nothing in the fixture deletes them.
    TGLSphere* lightSphere = nullptr;
    TGLLightSource* light = nullptr;
    TGLShadowVolume* shadow = nullptr;
    TGLPlane *top = nullptr, *bottom = nullptr, *left = nullptr, *right = nullptr, *front = nullptr,
             *back = nullptr;
    TGLDummyCube* items = nullptr;
    TGLDummyCube* fpsText = nullptr;
    // Declared after the scene, library and window, with the record last: members are destroyed in
    // reverse, so the record goes before the room and the room before the objects it points to.
    std::unique_ptr<TRoomConfigScene> room;
    std::unique_ptr<TConfig> config;
};

TEST_F(RoomSettings, SceneBackedSettingsReadBackWhatTheObjectsHold) {
    config->SetRanderingSpeed(0);
    // Speed 0 is held in the cadencer as -1 and has to read back as 0, while 25 is held unchanged.
    // The record reads the object, so the translation must work in both directions.
    EXPECT_EQ(cadencer.SleepLength(), -1);
    EXPECT_EQ(config->RanderingSpeed(), 0);
    config->SetRanderingSpeed(25);
    EXPECT_EQ(cadencer.SleepLength(), 25);
    EXPECT_EQ(config->RanderingSpeed(), 25);

    config->SetRanderingFPS(false);
    EXPECT_FALSE(fpsText->Visible());
    config->SetRanderingFPS(true);
    EXPECT_TRUE(config->RanderingFPS());

    config->SetLightingColor(ColorValueFromRgb(255, 0, 128));
    EXPECT_EQ(light->Diffuse, QVector4D(1, 0, 128 / 255.0f, 1));
    // 128 becomes 128 / 255, about 0.502, in the light and must come back as 128, not 127.
    EXPECT_EQ(config->LightingColor(), ColorValueFromRgb(255, 0, 128));

    // The light moves with its sphere; its height stays.
    config->SetLightingPosition(4);
    EXPECT_EQ(lightSphere->Position(), QVector3D(0, 15, 0));
    EXPECT_EQ(config->LightingPosition(), 4);
    // 12 lies beyond the last position and is taken as 8, the corner at 5, 15, 3.
    config->SetLightingPosition(12);
    EXPECT_EQ(lightSphere->Position(), QVector3D(5, 15, 3));
    EXPECT_EQ(config->LightingPosition(), 8);

    config->SetLightingShadow(false);
    EXPECT_FALSE(shadow->Active);
    EXPECT_FALSE(config->LightingShadow());
}

TEST_F(RoomSettings, PlainColourGoesToTheFourDressablePlanesOnly) {
    config->SetThemeBackground(ColorValueFromRgb(200, 100, 50));
    const QVector4D expected(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1);
    for (const TGLPlane* plane : {bottom, back, left, right})
        EXPECT_EQ(plane->Material.FrontProperties.Diffuse, expected);
    const QVector4D builtIn(0, 128 / 255.0f, 192 / 255.0f, 1);
    EXPECT_EQ(top->Material.FrontProperties.Diffuse, builtIn);
    EXPECT_EQ(front->Material.FrontProperties.Diffuse, builtIn);
    EXPECT_EQ(config->ThemeBackground(), ColorValueFromRgb(200, 100, 50));
}

TEST_F(RoomSettings, DefaultIconColourRecoloursEveryItem) {
    // Whatever colour an item shows (selected, under the pointer), it takes the new one.
    static_cast<TGLCube*>(items->Child(1))->Material.FrontProperties.Diffuse = {0, 1, 0, 0.5f};
    // Four different components, so that two swapped channels would show.
    const TSceneColor colour{0.25f, 0.5f, 0.75f, 0.4f};
    config->SetDefaultIconColor(colour);
    for (int i = 0; i < items->Count(); ++i) {
        EXPECT_EQ(static_cast<TGLCube*>(items->Child(i))->Material.FrontProperties.Diffuse,
                  Vector(colour))
            << "item " << i;
    }
}

TEST_F(RoomSettings, MonitorsAreTheSystemsScreens) {
    // The number of screens depends on the machine, so the expected values are read from the
    // system; one screen is enough for the test.
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    config->SetMonitorNo(0);
    EXPECT_EQ(window.geometry(), screens[0]->availableGeometry());

    // The window is moved away first. Had the invalid number been treated as 0, the window would
    // jump back to the screen and the last check would fail.
    window.setGeometry(10, 10, 100, 100);
    config->SetMonitorNo(static_cast<int>(screens.size())); // one past the last: ignored
    EXPECT_EQ(config->MonitorNo(), 0);
    EXPECT_EQ(window.geometry(), QRect(10, 10, 100, 100));
}

TEST_F(RoomSettings, ThemePicturesBecomeSharedLibraryMaterials) {
    // "[Other]" gives no YTileCount, so the walls must get 1. The pictures differ in size, 16 x 8
    // and 12 x 6, which tells them apart without looking at pixels.
    WriteFile(themeDir.filePath("Wood/theme.ini"),
              "[Bottom]\nImage=floor.png\nXTileCount=4\nYTileCount=2\n"
              "[Other]\nImage=wall.png\nXTileCount=3\n");
    WritePicture(themeDir.filePath("Wood/floor.png"), Qt::red, {16, 8});
    WritePicture(themeDir.filePath("Wood/wall.png"), Qt::green, {12, 6});

    config->SetTheme("Wood");
    // Two materials serve four planes, because the three walls share one.
    EXPECT_EQ(library.Count(), 2);
    EXPECT_EQ(PictureOn(bottom).size(), QSize(16, 8));
    EXPECT_EQ(bottom->XTiles, 4);
    EXPECT_EQ(bottom->YTiles, 2);
    for (const TGLPlane* wall : {back, left, right}) {
        // The same material name on each wall is what sharing means here; three copies of the
        // picture would also pass the size check below.
        EXPECT_EQ(wall->Material.LibMaterialName, left->Material.LibMaterialName);
        EXPECT_EQ(PictureOn(wall).size(), QSize(12, 6));
        EXPECT_EQ(wall->XTiles, 3);
        EXPECT_EQ(wall->YTiles, 1);
    }
    EXPECT_TRUE(PictureOn(top).isNull());
    EXPECT_TRUE(PictureOn(front).isNull());

    // Switching again starts from an empty library.
    config->SetTheme("Wood");
    // Had the second load added to the first, the count would be 4.
    EXPECT_EQ(library.Count(), 2);
    config->SetTheme("");
    EXPECT_EQ(library.Count(), 0);
    for (const TGLPlane* plane : {bottom, back, left, right})
        EXPECT_TRUE(PictureOn(plane).isNull());
}

TEST_F(RoomSettings, APlaneTheNewThemeDoesNotDressStaysPlainEvenWhenAPictureNameRepeats) {
    // The first theme puts "stone.png" on the walls; the second puts a picture of the same
    // file name on the floor only. The walls must not pick the second theme's material up.
    WriteFile(themeDir.filePath("First/theme.ini"), "[Other]\nImage=stone.png\n");
    // 4 x 4 here and 6 x 6 in the second theme, so the size shows whose "stone.png" a plane draws.
    WritePicture(themeDir.filePath("First/stone.png"), Qt::gray, {4, 4});
    WriteFile(themeDir.filePath("Second/theme.ini"), "[Bottom]\nImage=stone.png\n");
    WritePicture(themeDir.filePath("Second/stone.png"), Qt::blue, {6, 6});

    config->SetTheme("First");
    // The walls must really carry the first picture, or finding them plain later would show
    // nothing.
    ASSERT_FALSE(PictureOn(left).isNull());
    config->SetTheme("Second");
    EXPECT_EQ(PictureOn(bottom).size(), QSize(6, 6));
    for (const TGLPlane* wall : {back, left, right})
        EXPECT_TRUE(PictureOn(wall).isNull());
}

TEST_F(RoomSettings, RenderedPlaneShowsThePictureWithATheme) {
    // A camera looking straight at the floor plane, which fills the middle of the view.
    bottom->Width = bottom->Height = 4;
    auto* look = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* camera = scene.Objects().AddNewChild<TGLCamera>();
    // At distance 10 an opening of 45 degrees shows about 8.3 units, so the floor of 4 units
    // covers roughly 31 of the 64 pixels, with pixel 32, 32 well inside.
    camera->SetPosition(0, 0, 10);
    camera->SetTargetObject(look);
    camera->CameraStyle = TGLCameraStyle::Custom;
    // A projection of its own makes the picture independent of the camera's usual lens settings.
    // The ratio 1 fits the square viewer, and the range from 1 to 100 contains the floor at
    // distance 10.
    camera->OnCustomPerspective = [](QMatrix4x4& projection, int, int) {
        projection.perspective(45.0f, 1.0f, 1.0f, 100.0f);
    };
    items->SetVisible(false);
    // Hidden so that no other plane can come between the camera and the floor.
    for (TGLPlane* other : {top, front, back, left, right})
        other->SetVisible(false);
    // Between the camera and the floor, so the side that the camera sees is lit.
    lightSphere->SetPosition(0, 0, 5);
    // Blue, while the picture used below is mostly red, so the two states cannot be mistaken for
    // each other.
    config->SetThemeBackground(ColorValueFromRgb(0, 0, 255));

    TGLSceneViewer viewer;
    viewer.SetScene(&scene);
    viewer.SetCamera(camera);
    viewer.resize(64, 64);
    // Draws a fresh frame and returns its middle pixel. A plain EXPECT is used because ASSERT
    // cannot leave a function that returns a value.
    const auto centre = [&] {
        viewer.update();
        const QImage image = viewer.Grab().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(viewer.Failed()) << "no OpenGL 3.3 core context (run under Xvfb)";
        return image.pixelColor(32, 32);
    };

    const QColor plain = centre();
    // Limits instead of exact values, as lighting changes the shade of the colour.
    EXPECT_GT(plain.blue(), 64);
    EXPECT_LT(plain.red(), 16);

    WriteFile(themeDir.filePath("Brick/theme.ini"), "[All]\nImage=brick.bmp\n");
    WritePicture(themeDir.filePath("Brick/brick.bmp"), QColor(220, 40, 10), {8, 8});
    config->SetTheme("Brick");
    const QColor dressed = centre();
    EXPECT_GT(dressed.red(), 150) << dressed.name().toStdString();
    EXPECT_LT(dressed.blue(), 40) << dressed.name().toStdString();

    config->SetTheme("Gone");
    // A theme without a folder must bring back the plain colour, and with light and camera
    // unchanged the pixel has to be the very same as at first.
    EXPECT_EQ(centre(), plain);
}

} // namespace
