#pragma once
// Which of Qt's platforms the room runs on, decided before the application object exists.
//
// On an X11 desktop nothing changes. In a Wayland session the room lies on the desktop as a
// layer-shell surface, which needs the compositor's zwlr_layer_shell_v1; a compositor without it
// (GNOME's among them) gets the room through XWayland as the X11 desktop window when XWayland is
// there, and as an ordinary Wayland window, with a message that says what is missing, when it
// is not. A platform the user chose (QT_QPA_PLATFORM, -platform) is always kept.

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one connection to a Wayland display saw: the compositor's globals (interface names), or
// why there was no answer.
struct TWaylandProbe {
    bool Connected = false;
    QStringList Globals;
    QString Error;

    bool Offers(const char* interfaceName) const;
};

// Connects to the Wayland display `display` (null: WAYLAND_DISPLAY, else "wayland-0"; a name
// with a slash is a path), lists its globals with one round trip and disconnects. Gives up
// after `timeoutMs` without an answer (a compositor that hangs must not hang the start).
TWaylandProbe ProbeWaylandDisplay(const char* display, int timeoutMs = 2000);

// The session as the start sees it.
struct TPlatformInputs {
    bool PlatformChosen = false; // QT_QPA_PLATFORM set, or a -platform argument
    bool WaylandSession = false; // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    bool X11Display = false;     // DISPLAY set (XWayland, in a Wayland session)
    TWaylandProbe Probe;         // the Wayland display's answer (only in a Wayland session)
};

enum class TPlatformCase {
    Unchanged,       // not a Wayland session, or the user chose: Qt decides as ever
    LayerShell,      // Wayland, and the room is a layer-shell surface
    X11ForDesktop,   // no layer shell: the X11 desktop window through XWayland
    WindowOnly,      // no layer shell and no XWayland: an ordinary window, and a message
    NoWaylandAnswer, // a Wayland session whose display did not answer: X11 when there
};

struct TPlatformChoice {
    TPlatformCase Case = TPlatformCase::Unchanged;
    QByteArray Platform; // the QT_QPA_PLATFORM to set; empty: leave it as it is
};

// The decision itself, without side effects.
TPlatformChoice ChoosePlatform(const TPlatformInputs& inputs);

// Reads the environment and the arguments, probes the Wayland display when there is one, sets
// QT_QPA_PLATFORM when the choice says so, and keeps the choice for PlatformNotice. Call it
// before the application object is made.
TPlatformChoice ChoosePlatformAtStart(int argc, char* argv[]);

// What the start chose, for the log: one line in English (empty on an X11 desktop).
QString PlatformLogLine();

// What the user should hear about the start's choice, in the interface language (UiText);
// empty when there is nothing to say.
QString PlatformNotice();
