// Where the 3D desktop's window lies: over the work area of the monitor "MonitorNo" names, inside
// another program's desktop window when one covers that area (the drops it gets handed on to the
// room), else as a desktop window of its own on every workspace; a new window when the desktop
// window it lived in went away. On a Wayland compositor with a layer shell it is a surface of the
// background layer on that monitor's output instead, sized by the compositor
// (platform/WaylandLayerSurface).
#include "scene/frmOpenGL.h"

#include "platform/ShellVerbs.h"
#include "platform/WaylandLayerSurface.h"
#include "platform/unitX11Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

void TForeignWindowDeleter::operator()(QWindow* window) const {
    for (QWindow* child : window->findChildren<QWindow*>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
    delete window;
}

void TOpenGLForm::AttachToDesktop() {
    PlaceOnMonitor();
}

void TOpenGLForm::AttachTo(const QRect& area) {
    if (parentWidget())
        return;
    winId();
    if (!windowHandle())
        return;
    // The window went with the desktop window it lived in (its program quit and took its
    // children along): the room gets a new one, as at start.
    if (desktopWindowId && !WindowScreenGeometry(winId()).isValid())
        RemakeWindow();
    const quintptr desktop = FindDesktopListView(area);
    if (desktop != desktopWindowId) {
        if (desktop)
            MoveIntoDesktopWindow(desktop);
        else
            MoveOutOfDesktopWindow();
    }
    if (desktopWatch)
        desktopWatch->Watch(desktopWindowId);
}

void TOpenGLForm::RemakeWindow() {
    const bool wasVisible = isVisible();
    // Hidden while the window is still ours: a widget hidden without a window stays visible to
    // Qt, and create() would map the new window before it is marked as a desktop window.
    hide();
    dropProxy.reset();
    // Our window's handle goes before the wrapper, which would take it along as its child.
    destroy(true, true);
    desktopWindow.reset();
    desktopWindowId = 0;
    if (desktopWatch)
        desktopWatch->Watch(0);
    create();
    SetDesktopWindowType(this);
    if (wasVisible)
        show();
}

void TOpenGLForm::MoveIntoDesktopWindow(quintptr desktop) {
    TForeignWindowPtr window(QWindow::fromWinId(static_cast<WId>(desktop)));
    if (!window)
        return;
    // A window the window manager holds is withdrawn first and let go of: reparented while
    // held, it would be left unmapped in its new parent.
    const bool wasVisible = isVisible();
    if (wasVisible) {
        hide();
        if (!desktopWindowId)
            WaitUntilWithdrawn(winId(), 2000);
    }
    dropProxy.reset();
    windowHandle()->setParent(window.get());
    // The old wrapper goes after our window has left it.
    desktopWindow = std::move(window);
    desktopWindowId = desktop;
    dropProxy = std::make_unique<TX11DropProxy>(
        desktop, winId(), [this](const QByteArray& uris) { DropItems(DecodeUriList(uris)); });
    if (wasVisible)
        show();
}

void TOpenGLForm::MoveOutOfDesktopWindow() {
    // Out into a desktop window of our own: the window manager takes it as one only when it
    // is mapped with its type already set.
    const bool wasVisible = isVisible();
    hide();
    dropProxy.reset();
    windowHandle()->setParent(nullptr);
    desktopWindow.reset();
    desktopWindowId = 0;
    SetDesktopWindowType(this);
    if (wasVisible)
        show();
}

void TOpenGLForm::ToggleDesktop() {
    if (isVisible()) {
        hide();
        SetRendering(false);
    } else {
        // Placed first, then mapped where it belongs: at the top level it is a desktop window
        // of its own from the start.
        AttachToDesktop();
        if (!desktopWindowId)
            SetDesktopWindowType(this);
        show();
        SetRendering(true);
    }
}

// The monitor "MonitorNo" names, else the primary one.
static QScreen* MonitorScreen(int number) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return number >= 0 && number < screens.size() ? screens[number]
                                                  : QGuiApplication::primaryScreen();
}

QRect TOpenGLForm::MonitorArea() const {
    QScreen* screen = MonitorScreen(Config.MonitorNo());
    if (!screen)
        return {};
    if (waylandSurface && waylandSurface->Screen() == screen)
        return waylandSurface->Area();
    return IsX11() ? MonitorWorkArea(screen->geometry()) : screen->availableGeometry();
}

void TOpenGLForm::PlaceOnMonitor() {
    if (waylandSurface) {
        // The compositor gives the size; a new monitor is a new surface on its output.
        waylandSurface->PlaceOn(MonitorScreen(Config.MonitorNo()));
        return;
    }
    PlaceAt(MonitorArea());
}

void TOpenGLForm::PlaceAt(const QRect& area) {
    if (area.isEmpty())
        return;
    if (waylandSurface) {
        // The monitor the area lies on (a new "MonitorNo" names its area before it is stored).
        QScreen* screen = QGuiApplication::screenAt(area.center());
        waylandSurface->PlaceOn(screen ? screen : MonitorScreen(Config.MonitorNo()));
        return;
    }
    AttachTo(area);
    // Inside another program's desktop window the room is placed in its coordinates.
    QRect place = area;
    if (desktopWindowId)
        if (const QRect parent = WindowScreenGeometry(desktopWindowId); parent.isValid())
            place.translate(-parent.topLeft());
    if (geometry() != place)
        setGeometry(place);
}
