#pragma once

#include <QtGlobal>

class QWidget;

// X11 window management for the program's windows. Every function does
// nothing when the application does not run on X11.

// Adds (show true) or removes (show false) the window's taskbar and pager
// entries through _NET_WM_STATE_SKIP_TASKBAR / _NET_WM_STATE_SKIP_PAGER.
void SetTaskbarButton(QWidget* window, bool show);

// Marks the window as the desktop (_NET_WM_WINDOW_TYPE_DESKTOP), so window
// managers keep it below every ordinary window and give it no decorations.
// Must run before the window is first shown.
void SetDesktopWindowType(QWidget* window);

// The file manager's desktop window: a top-level client of another process
// whose type is _NET_WM_WINDOW_TYPE_DESKTOP and that is not a Lumiroom room
// (SetDesktopWindowType marks those). 0 when there is none.
quintptr FindDesktopListView();

// Whether the program talks to an X server.
bool IsX11();
