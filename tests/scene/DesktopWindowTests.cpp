// The 3D desktop inside a file manager's desktop window. These tests run alone:
// while they show a desktop window, any other room on the display would move in.
#include "platform/unitX11Window.h"
#include "scene/frmOpenGL.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

// The X11 parent of a window.
unsigned long ParentOf(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(x11->display(), static_cast<Window>(w->winId()), &root, &parent, &children, &count);
    if (children)
        XFree(children);
    return parent;
}

TEST(DesktopWindowTest, LivesInsideTheDesktopWindowWhenThereIsOne) {
    QProcess fake;
    fake.start(QString::fromUtf8(FAKE_DESKTOP_WINDOW), QStringList{});
    ASSERT_TRUE(fake.waitForReadyRead(10000));
    const unsigned long desktopWindow = fake.readLine().trimmed().toULong();
    ASSERT_NE(desktopWindow, 0u);
    {
        const QString root = lumiroom::test::CurrentHome()->Root();
        QDir().mkpath(root + "/parent-desktop");
        TOpenGLForm form(root + "/", nullptr, nullptr, QFile::encodeName(root + "/parent-desktop"));
        form.show();
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form.Activated(); }));
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(&form) == desktopWindow; }));
        // Hidden and shown again, it is back inside the desktop window, awake.
        form.ToggleDesktop();
        form.ToggleDesktop();
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ParentOf(&form) == desktopWindow; }));
        EXPECT_TRUE(form.Rendering());
    }
    fake.kill();
    fake.waitForFinished(5000);
}

TEST(DesktopWindowTest, AnotherLumiroomsRoomIsNoDesktopWindow) {
    QProcess other;
    other.start(QString::fromUtf8(FAKE_DESKTOP_WINDOW), QStringList{"--room"});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_NE(other.readLine().trimmed().toULong(), 0u);
    EXPECT_EQ(FindDesktopListView(), 0u);
    other.kill();
    other.waitForFinished(5000);
}

} // namespace
