/*
 * Asks the Wayland compositor for its globals over a short-lived connection of its own and turns
 * the answer, with a few environment variables, into a value for QT_QPA_PLATFORM.
 * ChoosePlatformAtStart gathers the inputs, lets ChoosePlatform decide and exports the result,
 * which only helps while Qt has not read the variable yet. It also keeps inputs and choice in two
 * file-wide variables, from which PlatformLogLine and PlatformNotice build their texts later.
 * Before that call both give an empty string.
 */
#include "platform/WaylandProbe.h"

#include "platform/UiText.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char LayerShell[] = "zwlr_layer_shell_v1";

// Lives on the stack of ProbeWaylandDisplay and is filled by the listeners below through their
// data pointer. A global that exists several times, such as one output per monitor, is listed
// several times.
struct TProbeState {
    QStringList globals;
    bool done = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interfaceName, uint32_t) {
    static_cast<TProbeState*>(data)->globals.append(QString::fromLatin1(interfaceName));
}

// Has nothing to do but must exist: libwayland aborts the program when an event arrives for a null
// listener entry.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// The compositor handles requests in order, so this event follows the registry's globals and marks
// the list as complete.
void OnSyncDone(void* data, wl_callback*, uint32_t) {
    static_cast<TProbeState*>(data)->done = true;
}

const wl_callback_listener SyncListener = {OnSyncDone};

// A variable set to an empty string counts as not set.
bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool PlatformArgument(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;
        for (const char* option : {"-platform", "--platform"}) {
            // The character after the match decides: "-platform" and "-platform=xcb" count, while
            // "-platformtheme" does not, since its character at index 9 is 't'.
            const size_t length = std::strlen(option);
            if (std::strncmp(arg, option, length) == 0 &&
                (arg[length] == '\0' || arg[length] == '='))
                return true;
        }
    }
    return false;
}

TPlatformInputs StartInputs;
TPlatformChoice StartChoice;

} // namespace

bool TWaylandProbe::Offers(const char* interfaceName) const {
    return Globals.contains(QLatin1String(interfaceName));
}

TWaylandProbe ProbeWaylandDisplay(const char* display, int timeoutMs) {
    TWaylandProbe probe;
    wl_display* connection = wl_display_connect(display);
    if (!connection) {
        probe.Error = QStringLiteral("cannot connect to the Wayland display %1")
                          .arg(QString::fromLocal8Bit(
                              display ? display
                                      : (EnvSet("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY")
                                                                   : "wayland-0")));
        return probe;
    }
    TProbeState state;
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &RegistryListener, &state);
    // Must be requested after the registry; the other way round, done could arrive before the
    // globals.
    wl_callback* sync = wl_display_sync(connection);
    wl_callback_add_listener(sync, &SyncListener, &state);

    // wl_display_roundtrip with a deadline: read only what arrives in time.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = wl_display_get_fd(connection);
    bool failed = false;
    while (!state.done) {
        if (wl_display_dispatch_pending(connection) < 0) {
            failed = true;
            break;
        }
        if (state.done)
            break;
        // Once this succeeds, the read has to end in exactly one wl_display_read_events or
        // wl_display_cancel_read; each way out below does one of them.
        if (wl_display_prepare_read(connection) != 0)
            continue; // events queued meanwhile: dispatch them first
        if (wl_display_flush(connection) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(connection);
            failed = true;
            break;
        }
        // Worked out anew on each pass, so signals and partial answers don't extend the wait: with
        // a limit of 2000 ms and 1500 ms gone, poll gets 500. Less than one millisecond rounds
        // down to 0 and counts as over.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            wl_display_cancel_read(connection);
            probe.Error =
                QStringLiteral("the Wayland display did not answer within %1 ms").arg(timeoutMs);
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) {
            if (wl_display_read_events(connection) < 0) {
                failed = true;
                break;
            }
        } else {
            // A poll that timed out or was interrupted goes round again; the check of the time
            // left then ends the loop when the limit is reached.
            wl_display_cancel_read(connection);
            if (ready < 0 && errno != EINTR) {
                failed = true;
                break;
            }
        }
    }
    if (failed)
        probe.Error =
            QStringLiteral("the Wayland display broke the connection (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(wl_display_get_error(connection))));
    // Connected means that the whole list arrived, not just that the socket opened. After a
    // timeout or a broken connection Globals can be partial, so test Connected first, as
    // ChoosePlatform does.
    probe.Connected = state.done;
    probe.Globals = state.globals;
    // The proxies go before the connection they belong to, and all of them before the local state
    // their listeners point at.
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    return probe;
}

// The order of the tests matters: a chosen platform wins over everything, and the globals count
// only after a complete answer. For example, a connected Wayland session without the layer shell
// but with DISPLAY set gives X11ForDesktop and "xcb".
TPlatformChoice ChoosePlatform(const TPlatformInputs& inputs) {
    TPlatformChoice choice;
    if (inputs.PlatformChosen || !inputs.WaylandSession)
        return choice;
    if (!inputs.Probe.Connected) {
        // Qt could not use this display either; X11 when the session has it, else Qt's own
        // error says what failed.
        choice.Case = TPlatformCase::NoWaylandAnswer;
        if (inputs.X11Display)
            choice.Platform = "xcb";
        return choice;
    }
    if (inputs.Probe.Offers(LayerShell)) {
        choice.Case = TPlatformCase::LayerShell;
        choice.Platform = "wayland";
    } else if (inputs.X11Display) {
        choice.Case = TPlatformCase::X11ForDesktop;
        choice.Platform = "xcb";
    } else {
        choice.Case = TPlatformCase::WindowOnly;
        choice.Platform = "wayland";
    }
    return choice;
}

TPlatformChoice ChoosePlatformAtStart(int argc, char* argv[]) {
    TPlatformInputs inputs;
    inputs.PlatformChosen = EnvSet("QT_QPA_PLATFORM") || PlatformArgument(argc, argv);
    const char* session = std::getenv("XDG_SESSION_TYPE");
    inputs.WaylandSession =
        EnvSet("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    inputs.X11Display = EnvSet("DISPLAY");
    // Skipped when the answer could not change the outcome, so those starts never wait for a
    // compositor.
    if (inputs.WaylandSession && !inputs.PlatformChosen)
        inputs.Probe = ProbeWaylandDisplay(nullptr);
    TPlatformChoice choice = ChoosePlatform(inputs);
    // Overwriting is needed for a variable that is set but empty, which counts as not chosen. A
    // value from the user is never replaced, because the choice then leaves Platform empty.
    if (!choice.Platform.isEmpty())
        ::setenv("QT_QPA_PLATFORM", choice.Platform.constData(), 1);
    StartInputs = inputs;
    StartChoice = choice;
    return choice;
}

QString PlatformLogLine() {
    const TWaylandProbe& probe = StartInputs.Probe;
    switch (StartChoice.Case) {
    case TPlatformCase::Unchanged:
        return StartInputs.WaylandSession
                   ? QStringLiteral("Wayland session, platform chosen by "
                                    "the user: %1")
                         .arg(QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")))
                   : QString();
    case TPlatformCase::LayerShell:
        return QStringLiteral("Wayland: the compositor offers %1; the room is a layer-shell "
                              "surface")
            .arg(QLatin1String(LayerShell));
    case TPlatformCase::X11ForDesktop:
        return QStringLiteral("Wayland: the compositor offers no %1; the room runs through "
                              "XWayland (DISPLAY %2) as the X11 desktop window")
            .arg(QLatin1String(LayerShell), QString::fromLocal8Bit(qgetenv("DISPLAY")));
    case TPlatformCase::WindowOnly:
        return QStringLiteral("Wayland: the compositor offers no %1 and there is no XWayland "
                              "(DISPLAY is not set); the room runs as an ordinary window")
            .arg(QLatin1String(LayerShell));
    case TPlatformCase::NoWaylandAnswer:
        // Error has a text here, as each path of the probe that ends without Connected sets one.
        return QStringLiteral("Wayland: %1; %2")
            .arg(probe.Error, StartChoice.Platform.isEmpty()
                                  ? QStringLiteral("no X11 display either")
                                  : QStringLiteral("using X11 instead"));
    }
    return QString();
}

QString PlatformNotice() {
    if (StartChoice.Case != TPlatformCase::WindowOnly)
        return QString();
    return UiText("msgWaylandWindowOnly",
                  "This Wayland desktop offers no layer shell (%1), which Lumiroom needs to lie "
                  "on the desktop, and no XWayland to use the X11 desktop instead. Lumiroom runs "
                  "as an ordinary window for now. Install XWayland, or use a compositor with "
                  "the layer shell, to have the room on the desktop.")
        .arg(QLatin1String(LayerShell));
}
