#pragma once

// What the tests of the room among other programs' windows ask of the X server, and the other
// programs' windows they start.
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <X11/Xlib.h>

#include <list>

namespace desktoptest {

inline Display* XDisplay() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// The X11 parent of a window.
inline unsigned long ParentOf(QWidget* w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(XDisplay(), static_cast<Window>(w->winId()), &root, &parent, &children, &count);
    if (children)
        XFree(children);
    return parent;
}

// Where the window really lies on the screen, asked of the X server.
inline QRect OnScreen(QWidget* w) {
    XSync(XDisplay(), False);
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const Window id = static_cast<Window>(w->winId());
    if (!XGetGeometry(XDisplay(), id, &root, &x, &y, &width, &height, &border, &depth))
        return {};
    XTranslateCoordinates(XDisplay(), id, root, 0, 0, &rootX, &rootY, &child);
    return QRect(rootX, rootY, int(width), int(height));
}

// Windows of another process: desktop windows, panels, another room.
class OtherWindows {
public:
    ~OtherWindows() {
        for (QProcess& p : processes) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    unsigned long Start(const QStringList& arguments) {
        QProcess& p = processes.emplace_back();
        p.start(QString::fromUtf8(FAKE_DESKTOP_WINDOW), arguments);
        if (!p.waitForReadyRead(10000))
            return 0;
        return p.readLine().trimmed().toULong();
    }
    void EndLast() {
        processes.back().kill();
        processes.back().waitForFinished(5000);
        processes.pop_back();
    }

private:
    std::list<QProcess> processes;
};

// Two monitors side by side (RandR monitors over the one screen), until the end of the test.
class TwoMonitors {
public:
    TwoMonitors() {
        QProcess::execute("xrandr", {"--setmonitor", "Left", "640/169x800/211+0+0", "screen"});
        QProcess::execute("xrandr", {"--setmonitor", "Right", "640/169x800/211+640+0", "none"});
        ready = lumiroom::test::WaitFor([] { return QGuiApplication::screens().size() == 2; });
    }
    ~TwoMonitors() {
        QProcess::execute("xrandr", {"--delmonitor", "Right"});
        QProcess::execute("xrandr", {"--delmonitor", "Left"});
        lumiroom::test::WaitFor([] { return QGuiApplication::screens().size() == 1; });
    }
    bool ready = false;
};

} // namespace desktoptest
