#pragma once

#include <QObject>

// Under Wayland the tray icon is a StatusNotifierItem, and Qt looks for a host to show it only
// once, when the first tray icon is made: made before the panel's tray is up (the session's
// programs start side by side), the icon would never appear, nor would its menu. The main form
// makes its tray icon when TTrayHostWait says a host is there. Elsewhere (X11, where Qt follows
// trays that come late itself) the answer is at once. UI thread; GDBus delivers its signals
// inside Qt's event loop.
class TTrayHostWait : public QObject {
    Q_OBJECT
public:
    explicit TTrayHostWait(QObject* parent = nullptr);
    ~TTrayHostWait() override;

    // Whether a tray icon made now would be shown: not a Wayland session, or a host registered.
    static bool TrayIconCanBeMadeNow();
    // Starts watching the session bus; HostReady is sent once, when a host has registered.
    void Watch();

Q_SIGNALS:
    void HostReady();

private:
    struct Bus;
    void Look();
    Bus* bus = nullptr;
    bool told = false;
};
