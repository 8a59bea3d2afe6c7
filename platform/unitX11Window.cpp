/*
 * Talks to the X server over Qt's own connection to set window manager hints on the program's
 * windows, inspect windows of other programs, take file drops meant for another desktop window and
 * notice desktop windows and panels coming and going. The functions ask QtDisplay first and return
 * a neutral result when Qt does not run on X11. Questions about foreign windows run inside a
 * TQuietErrors scope, because such a window can vanish between two requests. The two classes at
 * the end are native event filters: one follows a drop from enter to the transferred file list,
 * the other turns raw events into a single Changed signal.
 */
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

// Null before the application object exists and on platforms other than X11. The connection
// belongs to Qt and must not be closed by callers.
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

// False lets the server create an atom nobody has used yet, so the result can be both written and
// compared.
Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Reads a property of 32-bit items (atoms, windows, cardinals).
std::vector<unsigned long> ReadLongs(Display* d, Window w, Atom property, Atom type) {
    // A missing property, another type or format and a failed request all give an empty vector, so
    // callers can't tell them apart and treat them as "not set". The length 4096 is in 32-bit
    // units, so at most that many items come back.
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
    // Xlib delivers format 32 as an array of C longs, which are 8 bytes each on 64-bit Linux.
    // Reading the data as 32-bit integers would yield wrong items; writers of such properties have
    // to pass longs too.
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
    // winId creates the native window if there is none yet, so the hint can be set before the
    // first show.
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
        // The message goes to the root window with the redirect mask because the window manager
        // listens there; sent to the window itself, it would only reach this program.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // The property itself, read by the window manager when it maps the window.
    std::vector<unsigned long> atoms = ReadLongs(d, w, state, XA_ATOM);
    // Both atoms are removed first and added back only when hiding, so repeated calls leave no
    // duplicates. Other states in the list survive, which matters because the write below replaces
    // the whole property.
    std::erase_if(atoms, [&](unsigned long a) { return a == skipTaskbar || a == skipPager; });
    if (!show) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    XFlush(d);
}

// Writes properties only and sends no request to the window manager, unlike SetTaskbarButton. It
// therefore has to run before the window is mapped, and again before it is mapped after having
// been withdrawn.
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
    // States that are already set are kept, and each of the four is added only if absent, so the
    // call can be repeated.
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
    // Without a window manager the list is missing and the clients are direct children of the
    // root. With one, those children may be its frames, which is why the list is preferred.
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
// X errors arrive some time after the request that caused them, so both ends of the scope
// synchronize with the server. The earlier handler sits in a single global variable, so scopes
// must not be nested: the inner one would overwrite it, and the outer one would then restore
// IgnoreError for good.
class TQuietErrors {
public:
    explicit TQuietErrors(Display* display) : d(display) {
        // Lets errors of earlier requests reach the handler they belong to before it is replaced.
        XSync(d, False);
        previousHandler = XSetErrorHandler(IgnoreError);
    }
    ~TQuietErrors() {
        // Collects the errors of this scope's requests while they are still ignored.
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
    // The position from XGetGeometry is relative to the parent, which is often a window manager's
    // frame. Translating the window's own corner gives root coordinates: a client at (4, 24) in a
    // borderless frame at (100, 50) yields (104, 74). If the window is gone the result is an empty
    // rectangle.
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
    // The mark only cancels the desktop type. A marked window that reserves a strip would still
    // count.
    const bool room = !ReadLongs(d, window, Intern(d, "_LUMIROOM_ROOM"), XA_CARDINAL).empty();
    return (std::find(types.begin(), types.end(), desktopType) != types.end() && !room) ||
           !ReadLongs(d, window, Intern(d, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL).empty() ||
           !ReadLongs(d, window, Intern(d, "_NET_WM_STRUT"), XA_CARDINAL).empty();
}

} // namespace

// Returns the first client that passes all tests, or 0. It must be of the desktop type, belong to
// another process, carry no room mark, be mapped and cover the whole of the area. A window without
// a process id passes that test and is then judged by the mark.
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
        // A window that vanished meanwhile has an empty geometry, which contains nothing, so it is
        // skipped here as well.
        if (!ScreenGeometryOf(d, client).contains(area))
            continue;
        return static_cast<quintptr>(client);
    }
    return 0;
}

// Blocks the calling thread and asks the server every 5 ms. True means the window is back under
// the root with no managed state, or that there is nothing to wait for; false means it was
// destroyed or the time ran out.
bool WaitUntilWithdrawn(quintptr window, int timeoutMs) {
    Display* d = QtDisplay();
    if (!d || !window)
        return true;
    const Window w = static_cast<Window>(window);
    const Window root = DefaultRootWindow(d);
    const Atom wmState = Intern(d, "WM_STATE");
    TQuietErrors quiet(d);
    // Counts the sleeps, not the time the requests take. With a limit of 12 the checks happen at
    // 0, 5, 10 and 15, and the last one gives up.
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
        // Both conditions are needed: the window manager may clear the state before it moves the
        // window out of its frame, or the other way round.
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
    // A window that is mapped inside an unmapped parent is "unviewable" to X and counts as mapped
    // here.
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

// Starts from the full monitor and lets each panel push one or more edges inwards. Struts are
// measured from the edges of the whole X screen, not of a monitor, so the rectangle must be in
// root coordinates. Several panels on one edge don't add up; the one reaching furthest in wins.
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
        // The partial form has 12 numbers: widths at left, right, top and bottom, then a start and
        // end along each of these edges. The older form has just the four widths and is brought
        // into the same layout.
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
            // The cap keeps a nonsensical huge value from overflowing the int arithmetic below.
            return static_cast<int>(std::min(strut[i], 1ul << 20));
        };
        // A reserved strip along one edge of the screen, in root coordinates.
        const auto span = [&](int start, int end, int length) {
            // Panels that leave the range empty mean the whole edge.
            if (start == 0 && end == 0)
                end = length - 1;
            // An end before the start is raised to the start, so the strip is at least one pixel
            // long.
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
        // For a screen of 1920 by 1080 and a bottom panel of 40, the strip starts at y 1040 and
        // the area's last row becomes 1039. A strip that does not touch the area, such as a panel
        // on the monitor beside it, changes nothing.
        if (const int bottom = value(3); bottom > 0) {
            const auto [x0, x1] = span(value(10), value(11), screenWidth);
            if (QRect(x0, screenHeight - bottom, x1 - x0 + 1, bottom).intersects(area))
                area.setBottom(std::min(area.bottom(), screenHeight - bottom - 1));
        }
    }
    // If the struts leave no room at all, the whole monitor is used rather than an empty
    // rectangle.
    return area.isEmpty() ? monitor : area;
}

// Redirects drops aimed at the desktop window to the program's own window by setting XdndProxy on
// it. Messages then arrive at the own window but still name the desktop window, which is how
// nativeEventFilter recognizes them. With no display or a null window nothing is set up and
// atoms.enter stays 0, which the other methods test.
TX11DropProxy::TX11DropProxy(quintptr desktopWindow, quintptr ownWindow,
                             std::function<void(const QByteArray& uriList)> dropped)
    : desktop(desktopWindow), own(ownWindow), onDrop(std::move(dropped)) {
    Display* display = QtDisplay();
    if (!display || !desktop || !own)
        return;
    // The values are assigned by position, so their order has to match the fields of the struct.
    atoms = {Intern(display, "XdndEnter"),      Intern(display, "XdndPosition"),
             Intern(display, "XdndStatus"),     Intern(display, "XdndLeave"),
             Intern(display, "XdndDrop"),       Intern(display, "XdndFinished"),
             Intern(display, "XdndSelection"),  Intern(display, "XdndTypeList"),
             Intern(display, "XdndActionList"), Intern(display, "XdndActionCopy"),
             Intern(display, "XdndActionLink"), Intern(display, "text/uri-list"),
             Intern(display, "_LUMIROOM_DROP")};
    const Atom proxy = Intern(display, "XdndProxy");
    const unsigned long target = own;
    TQuietErrors quiet(display);
    // XDND accepts a proxy only if that window names itself as its proxy too; this is how sources
    // detect a leftover property that points to a dead or reused window.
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
    if (!display || !atoms.enter)
        return;
    const Atom proxy = Intern(display, "XdndProxy");
    TQuietErrors quiet(display);
    const std::vector<unsigned long> named =
        ReadLongs(display, static_cast<Window>(desktop), proxy, XA_WINDOW);
    // The property is removed only if it still names the own window, so a proxy that someone else
    // has set since then stays in place.
    if (named.size() == 1 && named.front() == own)
        XDeleteProperty(display, static_cast<Window>(desktop), proxy);
}

// Prefers a link over a copy whatever the source proposed: a proposed copy with a list of copy and
// link gives the link. Returns 0, meaning refusal, when neither is on offer, as with a source that
// only allows a move.
unsigned long TX11DropProxy::ChooseAction(unsigned long proposed) const {
    Display* display = QtDisplay();
    std::vector<unsigned long> offered{proposed};
    if (display) {
        TQuietErrors quiet(display);
        const std::vector<unsigned long> list =
            ReadLongs(display, static_cast<Window>(source), atoms.actionList, XA_ATOM);
        offered.insert(offered.end(), list.begin(), list.end());
    }
    // A source that says nothing offers a copy, XDND's default.
    if (offered.size() == 1 && proposed == 0)
        offered.push_back(atoms.copy);
    const auto allows = [&](unsigned long action) {
        return std::find(offered.begin(), offered.end(), action) != offered.end();
    };
    return allows(atoms.link) ? atoms.link : allows(atoms.copy) ? atoms.copy : 0;
}

void TX11DropProxy::Answer(unsigned long type, bool accepted, unsigned long action) {
    Display* display = QtDisplay();
    if (!display || !source)
        return;
    // An answer names its target, and sources disagree on which: the window they addressed
    // (the desktop window, as XDND says) or the proxy they sent to (Qt 5). Each drops the other
    // as a stale answer, keeping what the last one it took said. So the answers to positions
    // name the one and the other in turn, and the drop's end names the desktop window (sources
    // find the drop by either).
    Window target = static_cast<Window>(desktop);
    // After an enter, the first status names the desktop window, the second the own window, the
    // third the desktop window again. Finished messages leave this alternation alone.
    if (type == atoms.status) {
        if (answerNamesProxy)
            target = static_cast<Window>(own);
        answerNamesProxy = !answerNamesProxy;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(source);
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(target);
    if (type == atoms.status) {
        // The two messages differ in layout: a status carries its action in the fifth item, a
        // finished message in the third.
        e.xclient.data.l[1] = accepted ? 1 : 0; // no rectangle: positions keep coming
        e.xclient.data.l[4] = accepted ? static_cast<long>(action) : 0;
    } else {
        e.xclient.data.l[1] = accepted ? 1 : 0;
        e.xclient.data.l[2] = accepted ? static_cast<long>(action) : 0;
    }
    TQuietErrors quiet(display);
    XSendEvent(display, static_cast<Window>(source), False, NoEventMask, &e);
    XFlush(display);
}

bool TX11DropProxy::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message || !atoms.enter)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent, as all XDND messages are, so it has to be
    // masked off before comparing.
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_SELECTION_NOTIFY) {
        const auto* e = static_cast<const xcb_selection_notify_event_t*>(message);
        // A nonzero dropAction means that a drop is waiting for its data; without one, the
        // notification belongs to some other request and is left to Qt.
        if (e->requestor != own || e->selection != atoms.selection || !dropAction)
            return false;
        QByteArray uriList;
        Display* display = QtDisplay();
        if (e->property == atoms.property && display) {
            TQuietErrors quiet(display);
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* raw = nullptr;
            // Reads up to 4 MiB (the length is in 4-byte units) and deletes the property once it
            // has been read to the end.
            if (XGetWindowProperty(display, static_cast<Window>(own), atoms.property, 0, 1 << 20,
                                   True, AnyPropertyType, &type, &format, &count, &after,
                                   &raw) == Success &&
                raw) {
                XPtr<unsigned char> owned(raw);
                // INCR announces a transfer in pieces. It is not followed, so the list stays empty
                // and the source is told that the drop was not taken.
                if (format == 8 && type != Intern(display, "INCR"))
                    uriList = QByteArray(reinterpret_cast<const char*>(raw), int(count));
            }
        }
        const bool taken = !uriList.isEmpty();
        // Answer needs source, so it comes before the reset. The callback runs last, when no drop
        // is pending any more, so it may take its time or run an event loop.
        Answer(atoms.finished, taken, dropAction);
        dropAction = 0;
        source = 0;
        if (taken && onDrop)
            onDrop(uriList);
        return true;
    }
    if (kind != XCB_CLIENT_MESSAGE)
        return false;
    const auto* e = static_cast<const xcb_client_message_event_t*>(message);
    if (e->window != desktop || e->format != 32)
        return false;
    const uint32_t* l = e->data.data32;
    if (e->type == atoms.enter) {
        source = l[0];
        dropAction = 0;
        answerNamesProxy = false;
        std::vector<unsigned long> types;
        // The message has room for three types. A set lowest bit says there are more, and the full
        // list is then in a property of the source window.
        if (l[1] & 1) {
            Display* display = QtDisplay();
            if (display) {
                TQuietErrors quiet(display);
                types = ReadLongs(display, static_cast<Window>(source), atoms.typeList, XA_ATOM);
            }
        } else {
            types.assign(l + 2, l + 5);
        }
        offersFiles = std::find(types.begin(), types.end(), atoms.uriList) != types.end();
        return true;
    }
    if (e->type == atoms.position) {
        // A position from a source that has not entered, or has already left, is swallowed without
        // an answer.
        if (l[0] != source)
            return true;
        const unsigned long action = offersFiles ? ChooseAction(l[4]) : 0;
        Answer(atoms.status, action != 0, action);
        return true;
    }
    if (e->type == atoms.leave) {
        if (l[0] == source)
            source = 0;
        return true;
    }
    if (e->type == atoms.drop) {
        // A source of the desktop's own process may have talked to its desktop window in
        // process, and sends the drop alone: it is taken as any other.
        if (l[0] != source) {
            source = l[0];
            offersFiles = true;
        }
        // The drop message names no action, so the choice is made again from the source's list, or
        // falls back to a copy if there is none. The result also marks the drop as waiting until
        // the selection arrives.
        dropAction = offersFiles ? ChooseAction(0) : 0;
        Display* display = QtDisplay();
        if (!dropAction || !display) {
            Answer(atoms.finished, false, 0);
            source = 0;
            return true;
        }
        // Only requests the file list; the server reports it later as a selection event, and that
        // branch finishes the drop. The timestamp from the drop message is passed on so that the
        // source can match the request to this drop.
        XConvertSelection(display, atoms.selection, atoms.uriList, atoms.property,
                          static_cast<Window>(own), l[2] ? l[2] : CurrentTime);
        XFlush(display);
        return true;
    }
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
    // XSelectInput replaces this connection's whole event mask, so the present one is merged in.
    // Otherwise Qt would stop receiving root events it relies on.
    XSelectInput(display, root,
                 attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
    XFlush(display);
    TQuietErrors quiet(display);
    // Windows already present have to be recorded now, because a window that is gone can't be
    // asked for its type or strut. Their disappearance is recognized from this list alone.
    for (unsigned long client : TopLevelClients(display))
        if (::ShapesTheDesktop(display, client))
            known.push_back(client);
    qGuiApp->installNativeEventFilter(this);
}

TX11DesktopWatch::~TX11DesktopWatch() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

// Makes the end of this window count as a change even if it is not in the known list. Its
// structure events are selected because, inside a window manager's frame, it is no direct child of
// the root and the root's events would not report it.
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

// Tells whether the window was a known one and drops it, so that later events for the same id are
// not counted again.
bool TX11DesktopWatch::Forget(unsigned long window) {
    const auto it = std::find(known.begin(), known.end(), window);
    if (it == known.end())
        return false;
    known.erase(it);
    return true;
}

// Many events often arrive together, for instance when a panel starts. The zero timer fires once
// control is back in the event loop, so a burst leads to one Changed.
void TX11DesktopWatch::Schedule() {
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so that a change noticed while a slot runs schedules another
        // round.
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
        // Takes the event only from the root's selection, where the event window differs from the
        // mapped one. The copy a watched window reports about itself is skipped, so one mapping is
        // not recorded twice.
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
