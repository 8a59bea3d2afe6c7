// The start's choice of Qt's platform: the decision as a table, and the probe against small
// Wayland servers of the test's own (libwayland-server in a thread), one of which never answers.
#include "platform/WaylandProbe.h"

#include <gtest/gtest.h>

#include <wayland-server.h>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Interfaces by name only: the probe never binds them.
const wl_interface LayerShellInterface = {"zwlr_layer_shell_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface CompositorInterface = {"wl_compositor", 4, 0, nullptr, 0, nullptr};

// Fits the bind callback of wl_global_create. It creates no resource, which is enough as long as
// clients only list the globals.
void BindNothing(wl_client*, void*, uint32_t, uint32_t) {}

// Sets an environment variable for the test's length and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : variable(name) {
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold once the variable is changed. The flag had keeps a variable that was unset apart
        // from one that was set but empty.
        if (const char* old = std::getenv(name)) {
            had = true;
            previous = old;
        }
        // A null value means that the variable is to be absent during the test.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had)
            ::setenv(variable.c_str(), previous.c_str(), 1);
        else
            ::unsetenv(variable.c_str());
    }

private:
    std::string variable;
    std::string previous;
    bool had = false;
};

// A Wayland server with the given globals, listening at `name` in XDG_RUNTIME_DIR and served by
// a thread.
class FakeCompositor {
public:
    // The display and its globals are set up completely before the thread starts; from then on
    // only that thread uses the display, so no lock is needed. XDG_RUNTIME_DIR must already point
    // to the test's folder.
    FakeCompositor(const char* name, const std::vector<const wl_interface*>& globals) {
        display = wl_display_create();
        for (const wl_interface* interface : globals)
            wl_global_create(display, interface, interface->version, nullptr, BindNothing);
        listening = wl_display_add_socket(display, name) == 0;
        thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display);
            while (!stop) {
                // Waits at most 20 ms for events, so a stop request is noticed soon even when no
                // client speaks. Replies are only queued by the dispatch; the flush below sends
                // them.
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display);
            }
        });
    }
    // The order matters: the thread must have left its loop before the display it uses is
    // destroyed.
    ~FakeCompositor() {
        stop = true;
        thread.join();
        wl_display_destroy(display);
    }
    bool listening = false;

private:
    wl_display* display = nullptr;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A socket that takes connections (the kernel's backlog does) and never says a word.
class SilentSocket {
public:
    explicit SilentSocket(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and its last byte is left alone, so the path stays terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 4) == 0;
    }
    ~SilentSocket() { ::close(fd); }
    bool listening = false;

private:
    int fd = -1;
};

// The order of the members counts: runtime must exist before runtimeDir reads its path. On
// destruction the variable is put back first and the folder removed after.
class WaylandProbeTest : public ::testing::Test {
protected:
    // Gives the full path of a socket in the runtime folder, the place where a FakeCompositor's
    // bare name ends up too.
    std::string Socket(const char* name) const { return runtime.path().toStdString() + "/" + name; }
    QTemporaryDir runtime;
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData()};
};

TEST(ChoosePlatform, KeepsTheUsersChoiceAndPrefersLayerShellThenXWayland) {
    TWaylandProbe layerShell;
    layerShell.Connected = true;
    layerShell.Globals = {"wl_compositor", "zwlr_layer_shell_v1", "xdg_wm_base"};
    TWaylandProbe plain;
    plain.Connected = true;
    plain.Globals = {"wl_compositor", "xdg_wm_base"};
    TWaylandProbe silent;
    silent.Error = "the Wayland display did not answer within 2000 ms";

    struct Case {
        const char* what;
        // In the table these follow as chosen, wayland, x11: false, true, false is a Wayland
        // session without XWayland where the user chose nothing.
        bool chosen, wayland, x11;
        TWaylandProbe probe;
        TPlatformCase expected;
        // An empty name means that no platform is to be set. That holds for Unchanged, and for a
        // silent display with no X11 to fall back on.
        const char* platform;
    };
    const Case cases[] = {
        {"X11 desktop", false, false, true, {}, TPlatformCase::Unchanged, ""},
        {"user's choice in Wayland", true, true, true, plain, TPlatformCase::Unchanged, ""},
        {"layer shell beside XWayland", false, true, true, layerShell, TPlatformCase::LayerShell,
         "wayland"},
        {"layer shell alone", false, true, false, layerShell, TPlatformCase::LayerShell, "wayland"},
        {"no layer shell, XWayland", false, true, true, plain, TPlatformCase::X11ForDesktop, "xcb"},
        {"no layer shell, no XWayland", false, true, false, plain, TPlatformCase::WindowOnly,
         "wayland"},
        {"display silent, XWayland", false, true, true, silent, TPlatformCase::NoWaylandAnswer,
         "xcb"},
        {"display silent, nothing else", false, true, false, silent, TPlatformCase::NoWaylandAnswer,
         ""},
    };
    for (const Case& c : cases) {
        TPlatformInputs inputs;
        inputs.PlatformChosen = c.chosen;
        inputs.WaylandSession = c.wayland;
        inputs.X11Display = c.x11;
        inputs.Probe = c.probe;
        const TPlatformChoice choice = ChoosePlatform(inputs);
        EXPECT_EQ(choice.Case, c.expected) << c.what;
        EXPECT_EQ(choice.Platform, QByteArray(c.platform)) << c.what;
    }
}

TEST_F(WaylandProbeTest, ListsTheGlobalsOfARealServer) {
    // The two servers differ only in the layer shell, so a difference in the answers can come from
    // nothing else.
    FakeCompositor withShell("wayland-shell", {&CompositorInterface, &LayerShellInterface});
    FakeCompositor without("wayland-plain", {&CompositorInterface});
    ASSERT_TRUE(withShell.listening && without.listening);

    const TWaylandProbe shell = ProbeWaylandDisplay(Socket("wayland-shell").c_str());
    EXPECT_TRUE(shell.Connected) << shell.Error.toStdString();
    EXPECT_TRUE(shell.Offers("zwlr_layer_shell_v1"));
    EXPECT_TRUE(shell.Offers("wl_compositor"));

    const TWaylandProbe plain = ProbeWaylandDisplay(Socket("wayland-plain").c_str());
    EXPECT_TRUE(plain.Connected) << plain.Error.toStdString();
    EXPECT_TRUE(plain.Offers("wl_compositor"));
    EXPECT_FALSE(plain.Offers("zwlr_layer_shell_v1"));
}

TEST_F(WaylandProbeTest, ASilentOrMissingDisplayIsNoAnswerAndNoHang) {
    SilentSocket silent(Socket("wayland-silent"));
    ASSERT_TRUE(silent.listening);
    // The limit of 300 ms keeps the test short, as this probe has to wait it out in full. The
    // connection itself succeeds; it is the reply that never comes.
    const TWaylandProbe quiet = ProbeWaylandDisplay(Socket("wayland-silent").c_str(), 300);
    EXPECT_FALSE(quiet.Connected);
    EXPECT_TRUE(quiet.Globals.isEmpty());
    EXPECT_TRUE(quiet.Error.contains("did not answer")) << quiet.Error.toStdString();

    // No socket exists at this path, so the probe fails at connecting and must give a different
    // error from the silent one.
    const TWaylandProbe missing = ProbeWaylandDisplay(Socket("wayland-none").c_str());
    EXPECT_FALSE(missing.Connected);
    EXPECT_TRUE(missing.Error.contains("cannot connect")) << missing.Error.toStdString();
}

// The start reads the session from the environment and sets QT_QPA_PLATFORM only when it
// decides; a -platform argument or a set QT_QPA_PLATFORM is the user's.
TEST_F(WaylandProbeTest, StartSetsThePlatformFromTheEnvironmentUnlessTheUserChose) {
    FakeCompositor plain("wayland-plain", {&CompositorInterface});
    ASSERT_TRUE(plain.listening);
    const std::string display = Socket("wayland-plain");
    // With the session type unset, WAYLAND_DISPLAY alone tells that this is a Wayland session.
    ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", display.c_str());

    struct Case {
        const char* what;
        const char* qpa;
        const char* x11;
        std::vector<const char*> args;
        const char* expectedQpa; // null: unset afterwards
        TPlatformCase expected;
    };
    const Case cases[] = {
        {"XWayland there", nullptr, ":7", {"lumiroom"}, "xcb", TPlatformCase::X11ForDesktop},
        {"no XWayland", nullptr, nullptr, {"lumiroom"}, "wayland", TPlatformCase::WindowOnly},
        {"QT_QPA_PLATFORM set", "wayland", ":7", {"lumiroom"}, "wayland", TPlatformCase::Unchanged},
        {"-platform given",
         nullptr,
         ":7",
         {"lumiroom", "-platform", "wayland"},
         nullptr,
         TPlatformCase::Unchanged},
        {"--platform=xcb given",
         nullptr,
         nullptr,
         {"lumiroom", "--platform=xcb"},
         nullptr,
         TPlatformCase::Unchanged},
    };
    for (const Case& c : cases) {
        // Made anew in each round, because ChoosePlatformAtStart may set the variable. The
        // destructor undoes that, so one case's choice is not taken for the user's in the next.
        ScopedEnv qpa("QT_QPA_PLATFORM", c.qpa);
        ScopedEnv x11("DISPLAY", c.x11);
        std::vector<char*> argv;
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        // As in main, argv ends with a null that argc does not count: for "-platform wayland" argc
        // is 3 and the vector holds 4 pointers.
        argv.push_back(nullptr);
        const TPlatformChoice choice =
            ChoosePlatformAtStart(static_cast<int>(c.args.size()), argv.data());
        EXPECT_EQ(choice.Case, c.expected) << c.what;
        const char* now = std::getenv("QT_QPA_PLATFORM");
        if (c.expectedQpa)
            EXPECT_STREQ(now, c.expectedQpa) << c.what;
        else
            EXPECT_EQ(now, nullptr) << c.what;
        // Only WindowOnly has something to tell the user; in the other cases the notice must be
        // empty.
        EXPECT_EQ(PlatformNotice().isEmpty(), c.expected != TPlatformCase::WindowOnly) << c.what;
    }
    // Hides the server set above. With the session type unset as well, nothing points to Wayland
    // any more, so the start must leave the platform alone.
    ScopedEnv none("WAYLAND_DISPLAY", nullptr);
    ScopedEnv qpa("QT_QPA_PLATFORM", nullptr);
    char name[] = "lumiroom";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ChoosePlatformAtStart(1, argv).Case, TPlatformCase::Unchanged) << "X11 desktop";
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
    // An unchanged start leaves nothing to log, even though earlier calls in this process did pick
    // a platform.
    EXPECT_TRUE(PlatformLogLine().isEmpty());
}

} // namespace
