#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QScreen;
class QWidget;
class QWindow;

// The room's window as the desktop on a Wayland compositor that offers the layer shell
// (zwlr_layer_shell_v1: sway, KWin, labwc, Hyprland, ...). Nothing here runs off Wayland.

// Whether the program talks to a Wayland compositor.
bool IsWayland();

// Whether the compositor offers the layer shell (false off Wayland).
bool LayerShellAvailable();

// Makes a top-level widget the desktop: each time it is shown, its surface becomes a surface of
// the layer shell's background layer on one monitor's output, anchored to all four edges, with an
// exclusive zone of 0 (so the compositor keeps it out of the strips panels reserve) and keyboard
// focus on demand (it takes the keyboard when clicked). Its size is the compositor's: the widget
// is resized to each configure, and nothing is drawn before the first one. The widget must not
// have been shown yet when this is made.
//
// While a desktop surface is shown, the program's popups (menus, submenus, tooltips) whose
// transient parent is the room or another such popup are layer surfaces too: on the overlay
// layer of the room's output, at their place over the room, a menu holding the keyboard while it
// is open (Escape closes it). Qt gives popups an xdg_popup only when their parent has a shell
// surface of its own, which a layer surface is not to Qt. Other windows (dialogs, the options
// window) stay ordinary toplevels.
//
// Launched programs must not inherit QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT, which this sets for
// the program (`LaunchEnvironmentExcludes`).
class TWaylandDesktopSurface : public QObject {
    Q_OBJECT
public:
    explicit TWaylandDesktopSurface(QWidget* window);
    ~TWaylandDesktopSurface() override;
    TWaylandDesktopSurface(const TWaylandDesktopSurface&) = delete;
    TWaylandDesktopSurface& operator=(const TWaylandDesktopSurface&) = delete;

    // Puts the desktop on this monitor (null: the primary). A shown window on another monitor,
    // or one whose surface the compositor closed, is hidden and shown again: a new surface on the
    // new output.
    void PlaceOn(QScreen* screen);
    QScreen* Screen() const;

    // The area the compositor gave, in Qt's screen coordinates: the monitor's top-left and the
    // configured size (the monitor less panels' exclusive zones). The monitor's geometry until
    // the first configure.
    QRect Area() const;

Q_SIGNALS:
    // A configure gave a new size (the widget is already resized).
    void AreaChanged(const QRect& area);
    // The compositor closed the surface (its output went away); the owner places it again.
    void Closed();

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// Environment variables that programs the room starts must not inherit.
const char* const* LaunchEnvironmentExcludes();
