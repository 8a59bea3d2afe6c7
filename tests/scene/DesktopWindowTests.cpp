// The 3D desktop among other programs' windows on the desktop: a file manager's desktop
// window to live in (one per monitor, at an offset, small desktop-type widgets that are not
// one, one that goes away and comes back), panels reserving strips of a monitor, monitors
// made and removed with RandR while the room runs. Each test program has a display of its own
// (1280 x 800); the tests split it into monitors with xrandr.
#include "platform/unitX11Window.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status ...) clash with Qt's names.
#include "DesktopWindowHelpers.h"

#include <X11/Xlib.h>

#include <list>

namespace {

using namespace desktoptest;

class DesktopWindowTest : public ::testing::Test {
protected:
    // A room over a desktop folder under the test home (empty unless the test fills it).
    std::unique_ptr<TOpenGLForm> MakeForm(const QString& desktop = "parent-desktop") {
        const QString root = lumiroom::test::CurrentHome()->Root();
        QDir().mkpath(root + "/" + desktop);
        return std::make_unique<TOpenGLForm>(root + "/", nullptr, nullptr,
                                             QFile::encodeName(root + "/" + desktop));
    }
    static bool Shown(TOpenGLForm& form) {
        form.show();
        return lumiroom::test::WaitFor([&] { return form.Activated(); });
    }
    OtherWindows others;
};

TEST_F(DesktopWindowTest, LivesInsideTheDesktopWindowWhenThereIsOne) {
    const unsigned long desktopWindow = others.Start({});
    ASSERT_NE(desktopWindow, 0u);
    auto form = MakeForm();
    ASSERT_TRUE(Shown(*form));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(form.get()) == desktopWindow; }));
    // Hidden and shown again, it is back inside the desktop window, awake.
    form->ToggleDesktop();
    form->ToggleDesktop();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(form.get()) == desktopWindow; }));
    EXPECT_TRUE(form->Rendering());
}

TEST_F(DesktopWindowTest, OnlyAnotherProgramsWindowCoveringTheAreaIsTheDesktop) {
    const QRect screen(0, 0, 1280, 800);
    ASSERT_NE(others.Start({"--room"}), 0u);
    EXPECT_EQ(FindDesktopListView(screen), 0u) << "another Lumiroom's room";
    ASSERT_NE(others.Start({"--geometry", "20,20,300,200"}), 0u);
    EXPECT_EQ(FindDesktopListView(screen), 0u) << "a small desktop-type widget";

    // The room does not move into the widget: it is a desktop window of its own.
    auto form = MakeForm();
    ASSERT_TRUE(Shown(*form));
    EXPECT_EQ(ParentOf(form.get()), DefaultRootWindow(XDisplay()));
    EXPECT_EQ(OnScreen(form.get()), screen);

    // One desktop window per monitor: each covers its own monitor only.
    const unsigned long right = others.Start({"--geometry", "640,0,640,800"});
    EXPECT_EQ(FindDesktopListView(QRect(640, 0, 640, 800)), right);
    EXPECT_EQ(FindDesktopListView(QRect(0, 0, 640, 800)), 0u);
    EXPECT_EQ(FindDesktopListView(screen), 0u);
}

TEST_F(DesktopWindowTest, PanelsStripsAreLeftOutOfTheirMonitorsWorkArea) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ready);
    const QRect left(0, 0, 640, 800);
    const QRect right(640, 0, 640, 800);
    EXPECT_EQ(MonitorWorkArea(left), left);
    // A panel along the top of the left monitor only, one along the right edge of the screen
    // (the right monitor's) from y 100 to 499, and one along the bottom of the whole screen.
    ASSERT_NE(others.Start({"--dock", "0,0,640,30", "--strut", "0,0,30,0,0,0,0,0,0,639,0,0"}), 0u);
    ASSERT_NE(
        others.Start({"--dock", "1240,100,40,400", "--strut", "0,40,0,0,0,0,100,499,0,0,0,0"}), 0u);
    ASSERT_NE(others.Start({"--dock", "0,776,1280,24", "--strut", "0,0,0,24,0,0,0,0,0,0,0,1279"}),
              0u);
    EXPECT_EQ(MonitorWorkArea(left), QRect(0, 30, 640, 746));
    EXPECT_EQ(MonitorWorkArea(right), QRect(640, 0, 600, 776));
    EXPECT_EQ(MonitorWorkArea(QRect(0, 0, 1280, 800)), QRect(0, 30, 1240, 746));

    // The room on either monitor keeps off the panels, and follows when one goes.
    auto form = MakeForm();
    ASSERT_TRUE(Shown(*form));
    EXPECT_EQ(OnScreen(form.get()), QRect(0, 30, 640, 746));
    form->Config.SetMonitorNo(1);
    EXPECT_EQ(OnScreen(form.get()), QRect(640, 0, 600, 776));
    others.EndLast(); // the bottom panel
    EXPECT_TRUE(lumiroom::test::WaitFor([&] {
        return OnScreen(form.get()) == QRect(640, 0, 600, 800);
    })) << ::testing::PrintToString(OnScreen(form.get()));
}

TEST_F(DesktopWindowTest, ADesktopWindowAtAnOffsetHoldsTheRoomInItsOwnCoordinates) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ready);
    const unsigned long right = others.Start({"--geometry", "640,0,640,800"});
    auto form = MakeForm();
    ASSERT_TRUE(Shown(*form));
    EXPECT_EQ(ParentOf(form.get()), DefaultRootWindow(XDisplay()))
        << "the first monitor has no desktop window";
    form->Config.SetMonitorNo(1);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(form.get()) == right; }));
    EXPECT_EQ(form->geometry(), QRect(0, 0, 640, 800)) << "in the desktop window's coordinates";
    EXPECT_EQ(OnScreen(form.get()), QRect(640, 0, 640, 800));

    // Hidden and shown again, it comes back on the same monitor.
    form->ToggleDesktop();
    form->ToggleDesktop();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(form.get()) == right; }));
    EXPECT_EQ(OnScreen(form.get()), QRect(640, 0, 640, 800));

    // Back to the first monitor: out of the desktop window, a window of its own again.
    form->Config.SetMonitorNo(0);
    EXPECT_EQ(ParentOf(form.get()), DefaultRootWindow(XDisplay()));
    EXPECT_EQ(OnScreen(form.get()), QRect(0, 0, 640, 800));
    EXPECT_TRUE(form->isVisible());
}

// Pixels of the room's picture in the magenta of the test's item picture.
int MagentaPixels(TOpenGLForm& form) {
    const QImage image = form.GLSceneViewer->Grab();
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 150 && c.value() > 60 && std::abs(c.hsvHue() - 300) < 12)
                ++count;
        }
    return count;
}

TEST_F(DesktopWindowTest, TheRoomOutlivesItsDesktopWindowAndMovesIntoTheNextOne) {
    ASSERT_NE(others.Start({}), 0u);
    // A picture file shows itself: a magenta item to find in the room's picture.
    const QString folder = lumiroom::test::CurrentHome()->Root() + "/magenta-desktop";
    QDir().mkpath(folder);
    QImage magenta(64, 64, QImage::Format_ARGB32);
    magenta.fill(QColor(255, 0, 255));
    ASSERT_TRUE(magenta.save(folder + "/magenta.png"));
    auto form = MakeForm("magenta-desktop");
    ASSERT_TRUE(Shown(*form));
    ASSERT_TRUE(lumiroom::test::WaitFor(
        [&] { return ParentOf(form.get()) != DefaultRootWindow(XDisplay()); }));
    const TIconItem* item = nullptr;
    for (int i = 0; i < form->IconItems->Count(); ++i)
        if (form->IconItems->GetItem(i)->Path.endsWith("/magenta.png"))
            item = form->IconItems->GetItem(i);
    ASSERT_NE(item, nullptr);
    const TGLTexture& picture = item->GLObject->IconMaterial.Texture;
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return MagentaPixels(*form) > 20; }));
    EXPECT_TRUE(picture.Image().isNull()) << "drawn, the picture is kept by the GPU alone";

    // The file manager quits: its desktop window, and the room's window inside it, are gone.
    others.EndLast();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] {
        return form->isVisible() && ParentOf(form.get()) == DefaultRootWindow(XDisplay()) &&
               OnScreen(form.get()) == QRect(0, 0, 1280, 800);
    })) << "a desktop window of its own: visible "
        << form->isVisible() << " parent " << ParentOf(form.get()) << " at "
        << ::testing::PrintToString(OnScreen(form.get()));
    form->SetRendering(true);
    const int frames = form->GLSceneViewer->FrameCount();
    EXPECT_TRUE(lumiroom::test::WaitFor([&] { return form->GLSceneViewer->FrameCount() > frames; }))
        << "the room draws again";
    EXPECT_GT(MagentaPixels(*form), 20) << "with the item's picture, on a new GL context";

    // The file manager starts again: the room moves in.
    const unsigned long next = others.Start({});
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(form.get()) == next; }));
    EXPECT_EQ(OnScreen(form.get()), QRect(0, 0, 1280, 800));
}

} // namespace
