#include "platform/unitX11Window.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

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
    // Every workspace, below everything, in no taskbar: what a window manager reads when it
    // takes the window on (it drops both properties when it lets go).
    const unsigned long everyWorkspace = 0xFFFFFFFFul;
    XChangeProperty(d, w, Intern(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&everyWorkspace), 1);
    const Atom stateAtom = Intern(d, "_NET_WM_STATE");
    std::vector<unsigned long> states = ReadLongs(d, w, stateAtom, XA_ATOM);
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_BELOW",
                             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const unsigned long state = Intern(d, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    XChangeProperty(d, w, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    // Marks the window as Lumiroom's own room, so that no other Lumiroom (another
    // user's, or a second test) mistakes it for the file manager's desktop.
    const unsigned long mark = 1;
    XChangeProperty(d, w, Intern(d, "_LUMIROOM_ROOM"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
    XFlush(d);
}

namespace {

// The top-level clients: the window manager's list, else the root's children.
std::vector<unsigned long> TopLevelClients(Display* d) {
    const Window root = DefaultRootWindow(d);
    std::vector<unsigned long> clients =
        ReadLongs(d, root, Intern(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    if (clients.empty()) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, root, &rootReturn, &parent, &children, &count)) {
            XPtr<Window> owned(children);
            clients.assign(children, children + count);
        }
    }
    return clients;
}

// Asking about a window that may be gone any moment: an X error is an answer, not a crash.
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}
class TQuietErrors {
public:
    explicit TQuietErrors(Display* display) : d(display) {
        XSync(d, False);
        previousHandler = XSetErrorHandler(IgnoreError);
    }
    ~TQuietErrors() {
        XSync(d, False);
        XSetErrorHandler(previousHandler);
    }
    TQuietErrors(const TQuietErrors&) = delete;
    TQuietErrors& operator=(const TQuietErrors&) = delete;

private:
    Display* d;
};

QRect ScreenGeometryOf(Display* d, Window w) {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth))
        return {};
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    if (!XTranslateCoordinates(d, w, root, 0, 0, &rootX, &rootY, &child))
        return {};
    return QRect(rootX, rootY, int(width), int(height));
}

// Whether a top-level window shapes the desktop: a desktop window (not a room, ours or
// another Lumiroom's) or one that reserves a strip of the screen (a panel).
bool ShapesTheDesktop(Display* d, unsigned long window) {
    const std::vector<unsigned long> types =
        ReadLongs(d, window, Intern(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    const Atom desktopType = Intern(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const bool room = !ReadLongs(d, window, Intern(d, "_LUMIROOM_ROOM"), XA_CARDINAL).empty();
    return (std::find(types.begin(), types.end(), desktopType) != types.end() && !room) ||
           !ReadLongs(d, window, Intern(d, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL).empty() ||
           !ReadLongs(d, window, Intern(d, "_NET_WM_STRUT"), XA_CARDINAL).empty();
}

} // namespace

quintptr FindDesktopListView(const QRect& area) {
    Display* d = QtDisplay();
    if (!d)
        return 0;
    const Atom typeAtom = Intern(d, "_NET_WM_WINDOW_TYPE");
    const Atom desktopType = Intern(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom pidAtom = Intern(d, "_NET_WM_PID");
    const Atom roomAtom = Intern(d, "_LUMIROOM_ROOM");
    const unsigned long ownPid = static_cast<unsigned long>(getpid());

    TQuietErrors quiet(d);
    for (unsigned long client : TopLevelClients(d)) {
        const std::vector<unsigned long> types = ReadLongs(d, client, typeAtom, XA_ATOM);
        if (std::find(types.begin(), types.end(), desktopType) == types.end())
            continue;
        const std::vector<unsigned long> pid = ReadLongs(d, client, pidAtom, XA_CARDINAL);
        if (!pid.empty() && pid.front() == ownPid)
            continue;
        if (!ReadLongs(d, client, roomAtom, XA_CARDINAL).empty())
            continue;
        // A desktop window on its way out (its program quits) is unmapped first.
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, client, &attributes) || attributes.map_state == IsUnmapped)
            continue;
        if (!ScreenGeometryOf(d, client).contains(area))
            continue;
        return static_cast<quintptr>(client);
    }
    return 0;
}

bool WaitUntilWithdrawn(quintptr window, int timeoutMs) {
    Display* d = QtDisplay();
    if (!d || !window)
        return true;
    const Window w = static_cast<Window>(window);
    const Window root = DefaultRootWindow(d);
    const Atom wmState = Intern(d, "WM_STATE");
    TQuietErrors quiet(d);
    for (int waited = 0;; waited += 5) {
        XSync(d, False);
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
            return false; // gone
        XPtr<Window> owned(children);
        // WM_STATE's first item is the state: 0 Withdrawn, 1 Normal, 3 Iconic.
        const std::vector<unsigned long> state = ReadLongs(d, w, wmState, wmState);
        if (parent == root && (state.empty() || state.front() == 0))
            return true;
        if (waited >= timeoutMs)
            return false;
        usleep(5000);
    }
}

bool IsWindowMapped(quintptr window) {
    Display* d = QtDisplay();
    if (!d || !window)
        return false;
    TQuietErrors quiet(d);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, static_cast<Window>(window), &attributes) &&
           attributes.map_state != IsUnmapped;
}

QRect WindowScreenGeometry(quintptr window) {
    Display* d = QtDisplay();
    if (!d || !window)
        return {};
    TQuietErrors quiet(d);
    return ScreenGeometryOf(d, static_cast<Window>(window));
}

QRect MonitorWorkArea(const QRect& monitor) {
    Display* d = QtDisplay();
    if (!d || monitor.isEmpty())
        return monitor;
    const int screenWidth = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    const Atom partialAtom = Intern(d, "_NET_WM_STRUT_PARTIAL");
    const Atom strutAtom = Intern(d, "_NET_WM_STRUT");

    QRect area = monitor;
    TQuietErrors quiet(d);
    for (unsigned long client : TopLevelClients(d)) {
        std::vector<unsigned long> strut = ReadLongs(d, client, partialAtom, XA_CARDINAL);
        if (strut.size() < 12) {
            strut = ReadLongs(d, client, strutAtom, XA_CARDINAL);
            if (strut.size() < 4)
                continue;
            // The whole edge.
            strut.resize(12, 0);
            strut[4] = strut[8] = 0;
            strut[5] = strut[7] = static_cast<unsigned long>(screenHeight - 1);
            strut[6] = 0;
            strut[9] = strut[11] = static_cast<unsigned long>(screenWidth - 1);
            strut[10] = 0;
        }
        const auto value = [&](int i) {
            return static_cast<int>(std::min(strut[i], 1ul << 20));
        };
        // A reserved strip along one edge of the screen, in root coordinates.
        const auto span = [&](int start, int end, int length) {
            // Panels that leave the range empty mean the whole edge.
            if (start == 0 && end == 0)
                end = length - 1;
            return std::pair{start, std::max(start, end)};
        };
        if (const int left = value(0); left > 0) {
            const auto [y0, y1] = span(value(4), value(5), screenHeight);
            if (QRect(0, y0, left, y1 - y0 + 1).intersects(area))
                area.setLeft(std::max(area.left(), left));
        }
        if (const int right = value(1); right > 0) {
            const auto [y0, y1] = span(value(6), value(7), screenHeight);
            if (QRect(screenWidth - right, y0, right, y1 - y0 + 1).intersects(area))
                area.setRight(std::min(area.right(), screenWidth - right - 1));
        }
        if (const int top = value(2); top > 0) {
            const auto [x0, x1] = span(value(8), value(9), screenWidth);
            if (QRect(x0, 0, x1 - x0 + 1, top).intersects(area))
                area.setTop(std::max(area.top(), top));
        }
        if (const int bottom = value(3); bottom > 0) {
            const auto [x0, x1] = span(value(10), value(11), screenWidth);
            if (QRect(x0, screenHeight - bottom, x1 - x0 + 1, bottom).intersects(area))
                area.setBottom(std::min(area.bottom(), screenHeight - bottom - 1));
        }
    }
    return area.isEmpty() ? monitor : area;
}

TX11DropProxy::TX11DropProxy(quintptr desktopWindow, quintptr ownWindow)
    : desktop(desktopWindow), own(ownWindow) {
    Display* display = QtDisplay();
    if (!display || !desktop || !own)
        return;
    for (const char* name : {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"})
        dndAtoms.push_back(Intern(display, name));
    const Atom proxy = Intern(display, "XdndProxy");
    const unsigned long target = own;
    TQuietErrors quiet(display);
    XChangeProperty(display, static_cast<Window>(own), proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&target), 1);
    // Sources read the version from the proxy; Qt marks only top-level windows as aware.
    const unsigned long version = 5;
    XChangeProperty(display, static_cast<Window>(own), Intern(display, "XdndAware"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(display, static_cast<Window>(desktop), proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&target), 1);
    qGuiApp->installNativeEventFilter(this);
}

TX11DropProxy::~TX11DropProxy() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    Display* display = QtDisplay();
    if (!display || dndAtoms.empty())
        return;
    const Atom proxy = Intern(display, "XdndProxy");
    TQuietErrors quiet(display);
    const std::vector<unsigned long> named =
        ReadLongs(display, static_cast<Window>(desktop), proxy, XA_WINDOW);
    if (named.size() == 1 && named.front() == own)
        XDeleteProperty(display, static_cast<Window>(desktop), proxy);
}

bool TX11DropProxy::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto* e = static_cast<xcb_client_message_event_t*>(message);
    if (e->window == desktop &&
        std::find(dndAtoms.begin(), dndAtoms.end(), e->type) != dndAtoms.end())
        e->window = static_cast<xcb_window_t>(own); // the room's, for Qt's drop handling
    return false;
}

TX11DesktopWatch::TX11DesktopWatch(QObject* parent) : QObject(parent) {
    Display* display = QtDisplay();
    if (!display)
        return;
    workAreaAtom = Intern(display, "_NET_WORKAREA");
    clientListAtom = Intern(display, "_NET_CLIENT_LIST");
    // Property changes of the root (the work area, the client list) and windows coming and
    // going at the top level; added to what the program already asks of the root.
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XSelectInput(display, root,
                 attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
    XFlush(display);
    TQuietErrors quiet(display);
    for (unsigned long client : TopLevelClients(display))
        if (::ShapesTheDesktop(display, client))
            known.push_back(client);
    qGuiApp->installNativeEventFilter(this);
}

TX11DesktopWatch::~TX11DesktopWatch() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

void TX11DesktopWatch::Watch(quintptr window) {
    watched = window;
    Display* display = QtDisplay();
    if (!display || !window)
        return;
    TQuietErrors quiet(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes))
        XSelectInput(display, static_cast<Window>(window),
                     attributes.your_event_mask | StructureNotifyMask);
}

bool TX11DesktopWatch::ShapesTheDesktop(unsigned long window) const {
    Display* display = QtDisplay();
    if (!display)
        return false;
    TQuietErrors quiet(display);
    return ::ShapesTheDesktop(display, window);
}

bool TX11DesktopWatch::Forget(unsigned long window) {
    const auto it = std::find(known.begin(), known.end(), window);
    if (it == known.end())
        return false;
    known.erase(it);
    return true;
}

void TX11DesktopWatch::Schedule() {
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, this, [this] {
        scheduled = false;
        Q_EMIT Changed();
    });
}

bool TX11DesktopWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = static_cast<const xcb_property_notify_event_t*>(message);
        // The work area follows every strut; the client list every window managed.
        if (e->atom == workAreaAtom || e->atom == clientListAtom)
            Schedule();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (e->window == watched || Forget(e->window))
            Schedule();
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = static_cast<const xcb_unmap_notify_event_t*>(message);
        if (e->window == watched || Forget(e->window))
            Schedule();
        break;
    }
    case XCB_MAP_NOTIFY: {
        // A desktop window or a panel appears (also without a window manager to list it).
        const auto* e = static_cast<const xcb_map_notify_event_t*>(message);
        if (e->event != e->window && ShapesTheDesktop(e->window)) {
            known.push_back(e->window);
            Schedule();
        }
        break;
    }
    default:
        break;
    }
    return false; // Qt handles every event as before
}
