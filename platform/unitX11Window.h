#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <QtGlobal>

#include <functional>
#include <vector>

class QWidget;

// X11 window management for the program's windows. Every function does
// nothing when the application does not run on X11.

// Adds (show true) or removes (show false) the window's taskbar and pager
// entries through _NET_WM_STATE_SKIP_TASKBAR / _NET_WM_STATE_SKIP_PAGER.
void SetTaskbarButton(QWidget* window, bool show);

// Marks the window as the desktop (_NET_WM_WINDOW_TYPE_DESKTOP), so window
// managers keep it below every ordinary window, never raise it and give it no
// decorations; it asks to be on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF,
// sticky) and below, out of taskbars and pagers. Window managers read all of it
// when they take the window on, and drop the workspace and states when they let
// go of it: call it before each time the window is mapped at the top level.
void SetDesktopWindowType(QWidget* window);

// After a top-level window was unmapped (hidden): waits, up to timeoutMs, until
// the window manager has let go of it (the window is a child of the root again
// and its WM_STATE is gone or Withdrawn). A window that a window manager still
// holds must not be reparented: the manager takes the reparenting's unmap for
// a withdrawal and leaves the window unmapped wherever it ends up. Returns
// whether it was let go (at once without a window manager).
bool WaitUntilWithdrawn(quintptr window, int timeoutMs);

// Whether the window exists and is mapped itself (its ancestors may be not).
bool IsWindowMapped(quintptr window);

// The file manager's desktop window for a work area: a top-level client of
// another process whose type is _NET_WM_WINDOW_TYPE_DESKTOP, that is not a
// Lumiroom room (SetDesktopWindowType marks those) and that covers the whole
// area (root-window coordinates). A small desktop-type widget (a monitor drawn
// on the desktop) is no desktop. A file manager that draws one desktop window
// per monitor has one for each area. 0 when there is none.
quintptr FindDesktopListView(const QRect& area);

// Where a window lies on the screen, in root-window coordinates; empty when
// the window does not exist (or off X11).
QRect WindowScreenGeometry(quintptr window);

// A monitor's work area (root-window coordinates, those of Qt's screen
// geometry): the monitor less the strips that docks and panels reserve on it
// (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT). Qt's available geometry is the
// whole monitor as soon as there are two, so the struts are read here. The
// monitor itself off X11, or when a strut would leave nothing of it.
QRect MonitorWorkArea(const QRect& monitor);

// Reports what Qt does not about the desktop's layout: reserved strips and the
// work area changing, top-level windows coming and going (a file manager's
// desktop window among them), and the end of a watched window. Changed() comes
// once per burst of X events, after the event loop has handled them.
class TX11DesktopWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TX11DesktopWatch(QObject* parent = nullptr);
    ~TX11DesktopWatch() override;
    TX11DesktopWatch(const TX11DesktopWatch&) = delete;
    TX11DesktopWatch& operator=(const TX11DesktopWatch&) = delete;

    // Also report when this window (of any process) is destroyed or unmapped; 0
    // watches none.
    void Watch(quintptr window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void Changed();

private:
    void Schedule();
    bool ShapesTheDesktop(unsigned long window) const;
    // Forgets a window of `known`; whether it was one.
    bool Forget(unsigned long window);
    quintptr watched = 0;
    // The desktop windows and panels seen at the top level.
    std::vector<unsigned long> known;
    bool scheduled = false;
    unsigned long workAreaAtom = 0;
    unsigned long clientListAtom = 0;
};

// While the room lives inside another program's desktop window, drags over it are the room's:
// the desktop window's XdndProxy names the room's window (which names itself, as XDND asks of a
// proxy), so a drag source that finds the desktop window under the pointer talks to the room.
// Sources that address the room's window go to Qt's own drop handling. Sources that address
// the desktop window (and send to the proxy) are answered here, since Qt's answers name the
// window that received them, which such sources take for a stale answer: every drag that
// offers a list of files is taken, as a link when the source allows it, else as a copy (a
// move-only drag is refused), and on the drop the list is asked of the source (as text/uri-list)
// and handed to onDrop. A source in the desktop's own process may send the drop alone; it is
// taken the same way. Everything runs on the UI thread; onDrop is called from the event loop.
// The desktop window's property goes with this object (only while it still names the room's).
class TX11DropProxy : public QAbstractNativeEventFilter {
public:
    TX11DropProxy(quintptr desktopWindow, quintptr ownWindow,
                  std::function<void(const QByteArray& uriList)> onDrop);
    ~TX11DropProxy() override;
    TX11DropProxy(const TX11DropProxy&) = delete;
    TX11DropProxy& operator=(const TX11DropProxy&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // XdndStatus (accept, action) or XdndFinished to the drag's source.
    void Answer(unsigned long type, bool accepted, unsigned long action);
    // The action the source allows that the room takes (link, else copy), 0 for none.
    unsigned long ChooseAction(unsigned long proposed) const;
    quintptr desktop;
    quintptr own;
    std::function<void(const QByteArray&)> onDrop;
    unsigned long source = 0;      // the drag's source window, 0 between drags
    bool offersFiles = false;      // text/uri-list among its types
    unsigned long dropAction = 0;  // the action of the drop being fetched
    bool answerNamesProxy = false; // which window the next answer to a position names
    struct TAtoms {
        unsigned long enter, position, status, leave, drop, finished, selection, typeList,
            actionList, copy, link, uriList, property;
    } atoms{};
};

// Whether the program talks to an X server.
bool IsX11();
