// The 3D desktop form: the room it draws, its frame loop, sleep and overlays.
#include "physics/unitNewtonImport.h"
#include "render/GLCadencer.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"
#include "support/ScreenShot.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class OpenGLFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = lumiroom::test::CurrentHome()->Root() + "/room-desktop";
        QDir().mkpath(desktop);
        form = std::make_unique<TOpenGLForm>(lumiroom::test::CurrentHome()->Root() + "/", nullptr,
                                             nullptr, QFile::encodeName(desktop));
    }

    // Shows the form at a fixed size and draws one frame.
    QImage Render(QSize size = {640, 400}) {
        if (!form->isVisible())
            form->show();
        form->setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
        form->SetRendering(true);
        return form->GLSceneViewer->Grab();
    }

    // Waits until the viewer has drawn a picture (the frame counter goes up).
    void WaitForAPicture() {
        const int before = form->GLSceneViewer->FrameCount();
        ASSERT_TRUE(lumiroom::test::WaitFor([&] {
            return form->GLSceneViewer->FrameCount() > before;
        })) << "the awake room must draw";
    }

    QString desktop;
    std::unique_ptr<TOpenGLForm> form;
};

// Mean colour of a small square around a point.
QColor Sample(const QImage& image, QPointF at) {
    const int x0 = int(at.x() * image.width());
    const int y0 = int(at.y() * image.height());
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0 - 2; y <= y0 + 2; ++y)
        for (int x = x0 - 2; x <= x0 + 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

TEST_F(OpenGLFormTest, StartsAsleepWithTheRoomBuilt) {
    EXPECT_FALSE(form->Rendering());
    EXPECT_FALSE(form->GLSceneViewer->isEnabled());
    EXPECT_FALSE(form->GLCadencer.Enabled());
    EXPECT_EQ(form->GLCadencer.SleepLength(), 30);
    EXPECT_EQ(form->Timer1.interval(), 300);
    ASSERT_NE(form->World.get(), nullptr);
    EXPECT_EQ(NewtonWorldGetBodyCount(form->World.get()), 6) << "the six walls";
    for (const char* name :
         {"GL_Look",         "GL_Light",         "GL_LightSphere1", "GL_LightSource1",
          "GL_LightSphere2", "GL_LightSource2",  "GL_Shadow",       "GL_Floor_Top",
          "GL_Floor_Bottom", "GL_Floor_Left",    "GL_Floor_Right",  "GL_Floor_Front",
          "GL_Floor_Back",   "GL_NewtonObjects", "GL_TitleSprite",  "GL_URLDummyCube",
          "GL_URLText",      "GL_FPSText",       "GL_Flicuring",    "GL_Camera"})
        EXPECT_NE(form->GLScene1.FindSceneObject(QString::fromLatin1(name)), nullptr) << name;
    // The six planes are the shadow volume's receivers, in the table's order.
    ASSERT_EQ(form->GL_Shadow->Count(), 6);
    EXPECT_EQ(form->GL_Shadow->Child(0)->Name(), "GL_Floor_Top");
    EXPECT_EQ(form->GL_Shadow->Child(5)->Name(), "GL_Floor_Back");
}

TEST_F(OpenGLFormTest, ProjectionIsSquareWhateverTheViewShape) {
    QMatrix4x4 wide, square, expected;
    TOpenGLForm::GL_CameraCustomPerspective(wide, 1280, 800);
    TOpenGLForm::GL_CameraCustomPerspective(square, 400, 400);
    expected.perspective(45.0f, 1.0f, 1.0f, 500.0f);
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(square, expected);
}

TEST_F(OpenGLFormTest, RoomShowsFloorAndThreeWallsStretchedToTheWindow) {
    const QImage wide = Render({800, 400});
    ASSERT_FALSE(wide.isNull());
    // Floor near the bottom middle, back wall near the top middle, left and
    // right walls at the sides: all lit shades of the planes' blue.
    for (QPointF at :
         {QPointF(0.5, 0.85), QPointF(0.5, 0.15), QPointF(0.05, 0.5), QPointF(0.95, 0.5)}) {
        const QColor c = Sample(wide, at);
        EXPECT_GT(c.blue(), 40) << "at " << at.x() << "," << at.y();
        EXPECT_GT(c.blue(), c.red()) << "at " << at.x() << "," << at.y();
    }
    // The same scene in a square window is the wide picture squeezed: the
    // corner where the floor meets the left wall keeps its relative place.
    const QImage square = Render({400, 400});
    const QImage squeezed = wide.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long difference = 0;
    for (int y = 10; y < 390; y += 20)
        for (int x = 10; x < 390; x += 20) {
            const QColor a = square.pixelColor(x, y), b = squeezed.pixelColor(x, y);
            difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
        }
    EXPECT_LT(difference / (19 * 19), 24) << "the square view must be stretched, not cropped";
}

TEST_F(OpenGLFormTest, SleepsAfterTheQuietLimitAndWakesOnAPointerMove) {
    Render();
    form->Timer1.stop(); // the test ticks by hand
    struct Case {
        int limit;
        double quiet;
        bool awake;
    };
    for (const Case& c : {Case{90, 89.0, true}, Case{90, 91.0, false}, Case{1000, 999.0, true},
                          Case{0, 0.05, false}, Case{10, 11.0, false}}) {
        form->SetRendering(true);
        WaitForAPicture();
        form->Config.RanderingAutoSleep = c.limit;
        form->LastActivity = form->Now() - c.quiet;
        form->Timer1Timer();
        EXPECT_EQ(form->Rendering(), c.awake) << "limit " << c.limit << ", quiet " << c.quiet;
        EXPECT_EQ(form->GLSceneViewer->isEnabled(), c.awake);
    }
    ASSERT_FALSE(form->Rendering());
    // Asleep, pointer moves reach the form itself, which wakes the loop.
    QTest::mouseMove(form.get(), QPoint(50, 60));
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 61), QPointF(52, 61), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &move);
    EXPECT_TRUE(form->Rendering());

    // A band (or a dragged item) held still past the quiet limit keeps the room awake.
    form->Config.RanderingAutoSleep = 10;
    form->GLSceneViewerMouseDown(Qt::LeftButton, {}, 5, 5); // bare wall: a band starts
    ASSERT_TRUE(form->Room().Pointer->Holding());
    form->LastActivity = form->Now() - 60;
    form->Timer1Timer();
    EXPECT_TRUE(form->Rendering()) << "nothing the user holds is put to sleep";
    form->GLSceneViewerMouseUp(Qt::LeftButton, {}, 5, 5);
    WaitForAPicture();
    form->LastActivity = form->Now() - 60;
    form->Timer1Timer();
    EXPECT_FALSE(form->Rendering());
}

// A limit of 0 (or a hand-edited negative one, read as 0) still shows the room: each wake
// draws at least one picture before the next tick may put the loop back to sleep.
TEST_F(OpenGLFormTest, EveryWakeDrawsAPictureWhateverTheQuietLimit) {
    Render();
    form->Timer1.stop(); // the test ticks by hand
    for (int limit : {0, -5, -1000}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        form->Config.RanderingAutoSleep = limit;
        form->SetRendering(false);
        form->GLSceneViewer->ResetPerformanceMonitor();
        // A wake, then a tick before the loop had its turn: quiet for longer than the limit.
        form->SetRendering(true);
        form->LastActivity = form->Now() - 1.0;
        form->Timer1Timer();
        EXPECT_TRUE(form->Rendering()) << "asleep again before a single picture";
        EXPECT_EQ(form->GLSceneViewer->FrameCount(), 0) << "the tick resets the counter";
        WaitForAPicture();
        form->Timer1Timer();
        EXPECT_FALSE(form->Rendering()) << "quiet past the limit with its picture drawn";
        // Asleep, ticks keep it asleep.
        form->Timer1Timer();
        EXPECT_FALSE(form->Rendering());
    }
}

// What the screen shows of the room (an X screen shot, not the viewer's own
// framebuffer): the floor, the back wall and a side wall.
struct RoomColours {
    QColor floor, back, side;
};

RoomColours ScreenRoomColours(const TOpenGLForm& form) {
    const QImage shot = lumiroom::test::ScreenShotOf(form);
    return {lumiroom::test::MeanColourAt(shot, {0.5, 0.85}),
            lumiroom::test::MeanColourAt(shot, {0.5, 0.15}),
            lumiroom::test::MeanColourAt(shot, {0.05, 0.5})};
}

void ExpectSameRoom(const RoomColours& seen, const RoomColours& awake, const char* when) {
    for (auto [a, b] : {std::pair{seen.floor, awake.floor}, std::pair{seen.back, awake.back},
                        std::pair{seen.side, awake.side}}) {
        EXPECT_TRUE(lumiroom::test::SameColour(a, b))
            << when << ": the screen shows " << a.name().toStdString() << " where the awake room "
            << "showed " << b.name().toStdString();
    }
}

TEST_F(OpenGLFormTest, ScreenKeepsTheLastPictureWhileAsleep) {
    form->setGeometry(QRect(0, 0, 640, 400));
    form->show();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
    form->Timer1.stop(); // no auto-sleep and no frame-counter resets: the test decides
    form->SetRendering(true);
    const int before = form->GLSceneViewer->FrameCount();
    ASSERT_TRUE(
        lumiroom::test::WaitFor([&] { return form->GLSceneViewer->FrameCount() > before + 3; }));

    const RoomColours awake = ScreenRoomColours(*form);
    ASSERT_GT(awake.floor.blue(), 40) << "the awake room must show its blue floor";
    ASSERT_GT(awake.side.blue(), 40);

    form->SetRendering(false);
    ExpectSameRoom(ScreenRoomColours(*form), awake, "asleep");

    // Another window passes over the sleeping room and goes away again: the
    // room repaints from what it last drew.
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint);
    cover.setAutoFillBackground(true);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setGeometry(form->geometry());
    const auto floorIsRed = [&] {
        return lumiroom::test::MeanColourAt(lumiroom::test::ScreenShotOf(*form, 0), {0.5, 0.85})
                   .red() > 200;
    };
    cover.show();
    ASSERT_TRUE(lumiroom::test::WaitFor(floorIsRed, 10000))
        << "the covering window must really be over the room";
    cover.hide();
    // Gone from the screen (a busy server may take a moment): whatever shows now is
    // what the room repainted.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return !floorIsRed(); }, 10000));
    ExpectSameRoom(ScreenRoomColours(*form), awake, "after a window passed over the room");
    EXPECT_FALSE(form->Rendering()) << "an exposure must not wake the room";

    // A resize while asleep gives one fresh picture at the new size.
    form->setGeometry(QRect(0, 0, 600, 380));
    const RoomColours resized = ScreenRoomColours(*form);
    EXPECT_GT(resized.floor.blue(), 40) << "a resized sleeping room must not be black";
    EXPECT_GT(resized.side.blue(), 40);
}

TEST_F(OpenGLFormTest, FirstFrameAfterALongSleepPassesAShortTime) {
    Render();
    std::vector<double> deltas;
    QObject::connect(&form->GLCadencer, &TGLCadencer::Progress,
                     [&](double dt, double) { deltas.push_back(dt); });
    form->SetRendering(false);
    QTest::qWait(1200);
    deltas.clear();
    form->SetRendering(true);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return !deltas.empty(); }));
    EXPECT_LT(deltas.front(), 0.5) << "the clock must stand still while asleep";
}

TEST_F(OpenGLFormTest, FrameRateTextChangesOnlyWhileVisible) {
    Render();
    form->Timer1.stop(); // the test ticks by hand
    form->GL_FPSText->SetText("ABC");
    form->GL_FPSText->SetVisible(false);
    form->Timer1Timer();
    EXPECT_EQ(form->GL_FPSText->Text(), "ABC");
    form->GL_FPSText->SetVisible(true);
    form->Timer1Timer();
    EXPECT_TRUE(form->GL_FPSText->Text().startsWith("FPS: "))
        << form->GL_FPSText->Text().toStdString();
    EXPECT_EQ(form->GL_FPSText->Text().section('.', 1).size(), 1) << "one decimal";
    // Each tick turns the web address by three degrees.
    const float before = form->GL_URLDummyCube->TurnAngle();
    form->Timer1Timer();
    EXPECT_NEAR(form->GL_URLDummyCube->TurnAngle() - before, 3.0f, 1e-4);
}

// Asleep, the tick has nothing visible to do: it stops, so a sleeping room costs nothing, and
// starts again with the loop; the web-address text then stands where the missed ticks would
// have turned it.
TEST_F(OpenGLFormTest, TheTickRestsWhileAsleepAndCatchesUpOnWaking) {
    Render();
    ASSERT_TRUE(form->Timer1.isActive()) << "the tick runs once the room is up";
    const float before = form->GL_URLDummyCube->TurnAngle();
    form->SetRendering(false);
    EXPECT_FALSE(form->Timer1.isActive());
    QTest::qWait(700);
    EXPECT_EQ(form->GL_URLDummyCube->TurnAngle(), before);
    form->SetRendering(true);
    EXPECT_TRUE(form->Timer1.isActive());
    const float turned = form->GL_URLDummyCube->TurnAngle() - before;
    EXPECT_GE(turned, 6.0f) << "at least two ticks were missed";
    EXPECT_NEAR(std::fmod(turned, 3.0f), 0.0f, 1e-3) << "whole ticks only";

    // A tick stopped on purpose (the form going, a test ticking by hand) stays stopped.
    form->Timer1.stop();
    form->SetRendering(false);
    form->SetRendering(true);
    EXPECT_FALSE(form->Timer1.isActive());
}

TEST_F(OpenGLFormTest, CaptionFollowsThePointerAndFlipsAboveNearTheBottom) {
    Render({640, 400});
    form->GL_TitleSprite->SetVisible(true);
    struct Case {
        QPoint mouse;
        float expectedY;
    };
    // The sprite is 32 high: below the pointer while 32 + 32 pixels fit.
    for (const Case& c : {Case{{100, 100}, 132}, Case{{100, 336}, 368}, Case{{100, 337}, 321},
                          Case{{100, 390}, 374}}) {
        form->Room().Pointer->MousePos = c.mouse;
        form->GLCadencerProgress(0.0, 0.0);
        EXPECT_FLOAT_EQ(form->GL_TitleSprite->Position().x(), c.mouse.x());
        EXPECT_FLOAT_EQ(form->GL_TitleSprite->Position().y(), c.expectedY) << c.mouse.y();
    }
    // Sideways the whole caption stays in the window (640 wide; the position is the
    // sprite's centre, so it keeps half the width from each side), at the four edges and
    // corners.
    form->GL_TitleSprite->Width = 100;
    struct Side {
        QPoint mouse;
        float expectedX, expectedY;
    };
    for (const Side& c :
         {Side{{0, 100}, 50, 132}, Side{{10, 100}, 50, 132}, Side{{639, 100}, 590, 132},
          Side{{320, 0}, 320, 32}, Side{{320, 399}, 320, 383}, Side{{0, 0}, 50, 32},
          Side{{639, 399}, 590, 383}, Side{{5, 399}, 50, 383}, Side{{635, 0}, 590, 32}}) {
        form->Room().Pointer->MousePos = c.mouse;
        form->GLCadencerProgress(0.0, 0.0);
        EXPECT_FLOAT_EQ(form->GL_TitleSprite->Position().x(), c.expectedX)
            << c.mouse.x() << "," << c.mouse.y();
        EXPECT_FLOAT_EQ(form->GL_TitleSprite->Position().y(), c.expectedY)
            << c.mouse.x() << "," << c.mouse.y();
    }
}

TEST_F(OpenGLFormTest, SelectBoxDraggedEitherWayDrawsTheSameRectangle) {
    Render();
    form->Room().Pointer->SelectBoxActive = true;
    form->Room().Pointer->SelectBox = {100, 80, 300, 200};
    const QImage forward = form->GLSceneViewer->Grab();
    form->Room().Pointer->SelectBox = {300, 200, 100, 80};
    form->GLSceneViewer->Render();
    const QImage backward = form->GLSceneViewer->Grab();
    form->Room().Pointer->SelectBoxActive = false;
    form->GLSceneViewer->Render();
    const QImage none = form->GLSceneViewer->Grab();

    EXPECT_EQ(forward, backward);
    // Inside the band the picture is tinted towards the band's lime colour.
    const QColor inside = forward.pixelColor(200, 140), plain = none.pixelColor(200, 140);
    EXPECT_GT(inside.green(), plain.green());
    // The outline is drawn opaque.
    const QColor edge = forward.pixelColor(200, 80);
    EXPECT_GT(edge.green(), 200);
    EXPECT_LT(edge.red(), 60);
}

TEST_F(OpenGLFormTest, ToggleHidesAndShowsWithTheLoop) {
    Render();
    form->ToggleDesktop();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Rendering());
    form->ToggleDesktop();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Rendering());
}

} // namespace
