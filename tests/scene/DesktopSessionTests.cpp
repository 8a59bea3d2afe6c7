// The room in a desktop session: a window manager (openbox, four workspaces), a panel that
// reserves a strip, and the desktop's owner, a file manager that draws the desktop window, coming
// and going in any order: a real one (pcmanfm-qt --desktop, a window per monitor) and the tests'
// own stand-in. Whatever the order, after every step the room is mapped, covers its monitor's
// work area, stands below an ordinary window, stays there when clicked and is on every workspace.
#include "platform/unitX11Window.h"
#include "scene/frmOpenGL.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status ...) clash with Qt's names.
#include "DesktopWindowHelpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace desktoptest;
using lumiroom::test::WaitFor;

// The window's ancestor that is a child of the root (a window manager's frame, or the window).
Window TopLevelOf(Window w) {
    const Window rootWindow = DefaultRootWindow(XDisplay());
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(XDisplay(), w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow || parent == 0)
            return w;
        w = parent;
    }
}

// The place of the window's top level in the root's stacking order, bottom first.
int StackingPlace(Window w) {
    const Window top = TopLevelOf(w);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(XDisplay(), DefaultRootWindow(XDisplay()), &root, &parent, &children, &count);
    int place = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == top)
            place = int(i);
    if (children)
        XFree(children);
    return place;
}

bool Viewable(Window w) {
    XSync(XDisplay(), False);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(XDisplay(), w, &attributes) && attributes.map_state == IsViewable;
}

std::optional<unsigned long> CardinalOf(Window w, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(XDisplay(), w, XInternAtom(XDisplay(), property, False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    // Xlib hands 32-bit items over as longs, sign-extended.
    if (data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    if (data)
        XFree(data);
    return value;
}

bool RunTool(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// The session's window manager, and a session bus of the test's own for the file manager (a
// file manager of another test program must not answer on it).
class Session {
public:
    Session() {
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!openbox.waitForStarted())
            return;
        ready = WaitFor([] {
            return CardinalOf(DefaultRootWindow(XDisplay()), "_NET_NUMBER_OF_DESKTOPS")
                       .value_or(0) >= 2;
        });
        // The process prints its bus address and pid, then forks into the background.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--fork"),
                   QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0) {
            ready = false;
            return;
        }
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        if (lines.size() < 2) {
            ready = false;
            return;
        }
        busAddress = QString::fromUtf8(lines[0].trimmed());
        busPid = lines[1].trimmed().toLongLong();
    }
    ~Session() {
        if (busPid > 0)
            QProcess::execute(QStringLiteral("kill"), {QString::number(busPid)});
        openbox.terminate();
        if (!openbox.waitForFinished(5000))
            openbox.kill();
    }
    bool ready = false;
    QString busAddress;

private:
    QProcess openbox;
    qint64 busPid = 0;
};

// The desktop's owner: pcmanfm-qt's desktop or the tests' stand-in (one desktop window over
// the monitor it is given).
class DesktopOwner {
public:
    DesktopOwner(bool fileManager, const QString& bus, const QRect& area)
        : real(fileManager), busAddress(bus), monitor(area) {}
    ~DesktopOwner() { Quit(); }
    bool Start() {
        process = std::make_unique<QProcess>();
        if (real) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            process->setProcessEnvironment(env);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral("pcmanfm-qt"), {QStringLiteral("--desktop")});
            return process->waitForStarted();
        }
        process->start(QString::fromUtf8(FAKE_DESKTOP_WINDOW),
                       {QStringLiteral("--geometry"), QStringLiteral("%1,%2,%3,%4")
                                                          .arg(monitor.x())
                                                          .arg(monitor.y())
                                                          .arg(monitor.width())
                                                          .arg(monitor.height())});
        return process->waitForReadyRead(10000);
    }
    // The file manager quits as it does when the session ends or the user restarts it.
    void Quit() {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
    }

private:
    bool real;
    QString busAddress;
    QRect monitor;
    std::unique_ptr<QProcess> process;
};

struct Order {
    const char* name;
    bool realFileManager;
    bool twoMonitors;
    bool roomFirst;
};

// One session for the test program, while its QApplication lives.
std::unique_ptr<Session> session;
class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = std::make_unique<Session>(); }
    void TearDown() override { session.reset(); }
};
[[maybe_unused]] const ::testing::Environment* const sessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

class DesktopSessionTest : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        ASSERT_TRUE(session && session->ready) << "openbox and dbus-daemon (scripts/test installs "
                                                  "them) did not start";
        if (GetParam().realFileManager &&
            QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt")).isEmpty())
            GTEST_SKIP() << "pcmanfm-qt is not installed (scripts/test installs it)";
        if (GetParam().twoMonitors) {
            monitors = std::make_unique<TwoMonitors>();
            ASSERT_TRUE(monitors->ready);
        }
        // A panel along the top of the screen, as a session has one.
        ASSERT_NE(others.Start({"--dock", "0,0,1280,24", "--strut", "0,0,24,0,0,0,0,0,0,1279,0,0"}),
                  0u);
        monitor = GetParam().twoMonitors ? QRect(640, 0, 640, 800) : QRect(0, 0, 1280, 800);
        workArea = monitor.adjusted(0, 24, 0, 0);
        owner = std::make_unique<DesktopOwner>(GetParam().realFileManager, session->busAddress,
                                               monitor);
        // An ordinary window over part of the room.
        normal = std::make_unique<QWidget>();
        normal->setWindowTitle(QStringLiteral("an ordinary window"));
        normal->setGeometry(monitor.x() + 100, 200, 300, 200);
        normal->show();
        ASSERT_TRUE(WaitFor([&] { return Viewable(normal->winId()); }));
    }
    void TearDown() override {
        form.reset();
        owner.reset();
        normal.reset();
        monitors.reset();
    }

    void StartRoom() {
        const QString root = lumiroom::test::CurrentHome()->Root();
        QDir().mkpath(root + "/room-desktop");
        form = std::make_unique<TOpenGLForm>(root + "/", nullptr, nullptr,
                                             QFile::encodeName(root + "/room-desktop"));
        form->Config.SetMonitorNo(GetParam().twoMonitors ? 1 : 0);
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
    }
    void StartOwner() {
        ASSERT_TRUE(owner->Start());
        ASSERT_TRUE(WaitFor([&] { return FindDesktopListView(monitor) != 0; }, 30000))
            << "the desktop's owner shows no desktop window";
    }

    // What must hold after every step: inside the owner's desktop window when there is one,
    // else a desktop window of its own on every workspace; mapped over its monitor's work area,
    // below the ordinary window, also after a click on it, and on every workspace.
    void ExpectTheRoomInPlace(const char* step) {
        SCOPED_TRACE(step);
        // The room's window of the moment: it makes a new one when the old went with the
        // desktop window it lived in.
        const auto room = [&] {
            return static_cast<Window>(form->winId());
        };
        const unsigned long desktop = FindDesktopListView(monitor);
        EXPECT_TRUE(form->isVisible()) << "the tray's \"Show 3D Desktop\" stays ticked";
        const bool settled = WaitFor([&] {
            return Viewable(room()) && OnScreen(form.get()) == workArea &&
                   (desktop ? ParentOf(form.get()) == desktop
                            : CardinalOf(room(), "_NET_WM_DESKTOP") == 0xFFFFFFFFul);
        });
        EXPECT_TRUE(settled) << "window " << room() << " viewable " << Viewable(room()) << " at "
                             << ::testing::PrintToString(OnScreen(form.get())) << " parent "
                             << ParentOf(form.get()) << " desktop window " << desktop;
        if (!desktop) {
            EXPECT_EQ(CardinalOf(room(), "_NET_WM_DESKTOP"), 0xFFFFFFFFul) << "on every workspace";
        }
        EXPECT_LT(StackingPlace(room()), StackingPlace(normal->winId())) << "below";

        // A click on the room raises nothing: the ordinary window stays above.
        const QPoint free = workArea.bottomRight() - QPoint(50, 50);
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(free.x()), QString::number(free.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        WaitFor([] { return false; }, 300);
        EXPECT_LT(StackingPlace(room()), StackingPlace(normal->winId())) << "below after a click";

        // Another workspace: the room is there, the ordinary window is not.
        ASSERT_TRUE(RunTool(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")}));
        EXPECT_TRUE(WaitFor([&] { return !Viewable(normal->winId()); }))
            << "the workspace did not change";
        EXPECT_TRUE(Viewable(room())) << "on workspace 2";
        ASSERT_TRUE(RunTool(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")}));
        EXPECT_TRUE(WaitFor([&] { return Viewable(normal->winId()) && Viewable(room()); }));
    }

    std::unique_ptr<TwoMonitors> monitors;
    OtherWindows others;
    QRect monitor;
    QRect workArea;
    std::unique_ptr<DesktopOwner> owner;
    std::unique_ptr<QWidget> normal;
    std::unique_ptr<TOpenGLForm> form;
};

TEST_P(DesktopSessionTest, TheRoomStaysInPlaceWhateverTheStartOrder) {
    if (GetParam().roomFirst) {
        ASSERT_NO_FATAL_FAILURE(StartRoom());
        ExpectTheRoomInPlace("the room alone");
        ASSERT_NO_FATAL_FAILURE(StartOwner());
        ExpectTheRoomInPlace("the desktop's owner started after the room");
    } else {
        ASSERT_NO_FATAL_FAILURE(StartOwner());
        ASSERT_NO_FATAL_FAILURE(StartRoom());
        ExpectTheRoomInPlace("the room started inside the desktop window");
    }
    owner->Quit();
    ExpectTheRoomInPlace("the desktop's owner quit");
    ASSERT_NO_FATAL_FAILURE(StartOwner());
    ExpectTheRoomInPlace("the desktop's owner started again");
    owner->Quit();
    ASSERT_NO_FATAL_FAILURE(StartOwner());
    ExpectTheRoomInPlace("the desktop's owner restarted");
    owner->Quit();
    ExpectTheRoomInPlace("the desktop's owner quit for good");
}

void PrintTo(const Order& order, std::ostream* out) {
    *out << order.name;
}

const Order orders[] = {
    {"RoomFirst_FileManager_OneMonitor", true, false, true},
    {"FileManagerFirst_FileManager_OneMonitor", true, false, false},
    {"RoomFirst_FileManager_TwoMonitors", true, true, true},
    {"FileManagerFirst_FileManager_TwoMonitors", true, true, false},
    {"RoomFirst_OwnWindow_OneMonitor", false, false, true},
    {"OwnWindowFirst_OwnWindow_OneMonitor", false, false, false},
    {"RoomFirst_OwnWindow_TwoMonitors", false, true, true},
    {"OwnWindowFirst_OwnWindow_TwoMonitors", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Orders, DesktopSessionTest, ::testing::ValuesIn(orders),
                         [](const ::testing::TestParamInfo<Order>& order) {
                             return std::string(order.param.name);
                         });

// A file dragged from another program's window (a second process, a Qt drag source as file
// managers have) onto the room inside the file manager's desktop window: the room takes the drop
// as a link and makes a shortcut in its desktop folder; the file stays where it was, and the file
// manager, whose desktop window the source found under the pointer, gets nothing.
class DesktopDropTest : public ::testing::Test {};

TEST_F(DesktopDropTest, DropsOnTheRoomInsideTheFileManagersDesktopAreTheRooms) {
    ASSERT_TRUE(session && session->ready);
    if (QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt")).isEmpty())
        GTEST_SKIP() << "pcmanfm-qt is not installed (scripts/test installs it)";
    const QRect screen(0, 0, 1280, 800);
    DesktopOwner owner(true, session->busAddress, screen);
    ASSERT_TRUE(owner.Start());
    ASSERT_TRUE(WaitFor([&] { return FindDesktopListView(screen) != 0; }, 30000));
    const unsigned long desktop = FindDesktopListView(screen);

    const QString root = lumiroom::test::CurrentHome()->Root();
    const QString roomFolder = root + "/drop-room";
    const QString files = root + "/drop-files";
    QDir().mkpath(roomFolder);
    QDir().mkpath(files);
    const QString dragged = files + "/report.txt";
    {
        QFile file(dragged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's file\n");
    }
    auto form =
        std::make_unique<TOpenGLForm>(root + "/", nullptr, nullptr, QFile::encodeName(roomFolder));
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Activated() && ParentOf(form.get()) == desktop; }));

    // The source's window on the left, the drop on the room on the right.
    QProcess source;
    source.start(QString::fromUtf8(DRAG_SOURCE), {QStringLiteral("40,300,200,150"), dragged});
    ASSERT_TRUE(source.waitForReadyRead(20000));
    ASSERT_EQ(source.readLine().trimmed(), "ready");
    const auto xdotool = [](const QStringList& arguments) {
        RunTool(QStringLiteral("xdotool"), arguments);
        WaitFor([] { return false; }, 60); // the source's drag loop takes each step
    };
    // The source's window is where openbox placed it: the press goes into its middle.
    xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
             QStringLiteral("^drag source$"), QStringLiteral("windowactivate"),
             QStringLiteral("--sync"), QStringLiteral("mousemove"), QStringLiteral("--window"),
             QStringLiteral("%1"), QStringLiteral("100"), QStringLiteral("75")});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int x = 120; x <= 900; x += 60)
        xdotool({QStringLiteral("mousemove"), QString::number(x), QStringLiteral("500")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("905"), QStringLiteral("505")});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // The room answers from this process's event loop, so the wait runs it.
    ASSERT_TRUE(WaitFor([&] { return source.canReadLine(); }, 20000)) << "the drag did not end";
    const QByteArray action = source.readLine().trimmed();

    EXPECT_EQ(action, "link") << "the room takes drops as links";
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(roomFolder + "/report.txt").isSymLink(); }))
        << "a shortcut in the room's desktop folder";
    EXPECT_EQ(QFileInfo(roomFolder + "/report.txt").symLinkTarget(), dragged);
    EXPECT_TRUE(QFileInfo::exists(dragged)) << "the dragged file stays where it was";
    EXPECT_FALSE(QFileInfo::exists(root + "/Desktop/report.txt"))
        << "the file manager's desktop folder gets nothing";
    source.kill();
    source.waitForFinished(5000);

    // Out of the desktop window, the room leaves the desktop window's drops to the file manager.
    form.reset();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(XDisplay(), desktop, XInternAtom(XDisplay(), "XdndProxy", False), 0, 1,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    EXPECT_EQ(type, Atom(None)) << "the desktop window's XdndProxy is gone with the room";
}

} // namespace
