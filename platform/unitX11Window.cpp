#include "platform/unitX11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

Display* QtDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p)
            XFree(p);
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Reads a property of 32-bit items (atoms, windows, cardinals).
std::vector<unsigned long> ReadLongs(Display* d, Window w, Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &actualFormat, &count,
                           &after, &raw) != Success)
        return {};
    XPtr<unsigned char> owned(raw);
    if (actualType != type || actualFormat != 32 || !raw)
        return {};
    const auto* items = reinterpret_cast<const unsigned long*>(raw);
    return std::vector<unsigned long>(items, items + count);
}

} // namespace

bool IsX11() {
    return QtDisplay() != nullptr;
}

void SetTaskbarButton(QWidget* window, bool show) {
    Display* d = QtDisplay();
    if (!d || !window)
        return;
    const Window w = static_cast<Window>(window->winId());
    const Atom state = Intern(d, "_NET_WM_STATE");
    const Atom skipTaskbar = Intern(d, "_NET_WM_STATE_SKIP_TASKBAR");
    const Atom skipPager = Intern(d, "_NET_WM_STATE_SKIP_PAGER");

    if (window->isVisible()) {
        // A mapped window asks the window manager.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = show ? 0 /* remove */ : 1 /* add */;
        e.xclient.data.l[1] = static_cast<long>(skipTaskbar);
        e.xclient.data.l[2] = static_cast<long>(skipPager);
        e.xclient.data.l[3] = 1; // from a normal application
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // The property itself, read by the window manager when it maps the window.
    std::vector<unsigned long> atoms = ReadLongs(d, w, state, XA_ATOM);
    std::erase_if(atoms, [&](unsigned long a) { return a == skipTaskbar || a == skipPager; });
    if (!show) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    XFlush(d);
}

void SetDesktopWindowType(QWidget* window) {
    Display* d = QtDisplay();
    if (!d || !window)
        return;
    const Window w = static_cast<Window>(window->winId());
    const unsigned long type = Intern(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(d, w, Intern(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    // Marks the window as Lumiroom's own room, so that no other Lumiroom (another
    // user's, or a second test) mistakes it for the file manager's desktop.
    const unsigned long mark = 1;
    XChangeProperty(d, w, Intern(d, "_LUMIROOM_ROOM"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
    XFlush(d);
}

quintptr FindDesktopListView() {
    Display* d = QtDisplay();
    if (!d)
        return 0;
    const Window root = DefaultRootWindow(d);
    const Atom typeAtom = Intern(d, "_NET_WM_WINDOW_TYPE");
    const Atom desktopType = Intern(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom pidAtom = Intern(d, "_NET_WM_PID");
    const Atom roomAtom = Intern(d, "_LUMIROOM_ROOM");
    const unsigned long ownPid = static_cast<unsigned long>(getpid());

    std::vector<unsigned long> clients =
        ReadLongs(d, root, Intern(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    if (clients.empty()) {
        // No window manager list: walk the root's children.
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, root, &rootReturn, &parent, &children, &count)) {
            XPtr<Window> owned(children);
            clients.assign(children, children + count);
        }
    }
    for (unsigned long client : clients) {
        const std::vector<unsigned long> types = ReadLongs(d, client, typeAtom, XA_ATOM);
        if (std::find(types.begin(), types.end(), desktopType) == types.end())
            continue;
        const std::vector<unsigned long> pid = ReadLongs(d, client, pidAtom, XA_CARDINAL);
        if (!pid.empty() && pid.front() == ownPid)
            continue;
        if (!ReadLongs(d, client, roomAtom, XA_CARDINAL).empty())
            continue;
        return static_cast<quintptr>(client);
    }
    return 0;
}
