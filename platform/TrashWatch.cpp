/*
 * Tells when the Trash turns from empty to full or back. File and mount changes start the settle
 * timer; when it runs out, LookNow renews the monitors, asks TrashHasItems and sends Changed if
 * the answer differs from `full`. The constructor takes the first answer without sending it, so
 * the starting state is read from Full().
 */
#include "platform/TrashWatch.h"

#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"

#include <QTimer>

#include <gio/gunixmounts.h>

namespace {

// Changes within this many milliseconds are looked at once.
constexpr int SettleMs = 150;

} // namespace

struct TTrashWatch::Monitor {
    static void Changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
        // Starting a running timer restarts it: changes at 0, 100 and 200 ms give one look at 350
        // ms.
        static_cast<TTrashWatch*>(self)->settle->start();
    }
    static void MountsChanged(GUnixMountMonitor*, gpointer self) {
        static_cast<TTrashWatch*>(self)->settle->start();
    }

    GObjectPtr<GObject> handle;
    gulong handler = 0;
    bool isFileMonitor = true;
    ~Monitor() {
        // The handler holds a bare pointer to the TTrashWatch, so it must be disconnected before
        // that object goes.
        if (handle && handler)
            g_signal_handler_disconnect(handle.get(), handler);
        if (handle && isFileMonitor)
            g_file_monitor_cancel(G_FILE_MONITOR(handle.get()));
    }
};

TTrashWatch::TTrashWatch(QObject* parent) : QObject(parent) {
    settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(SettleMs);
    // Trash folders may have come or gone with the change.
    connect(settle, &QTimer::timeout, this, &TTrashWatch::LookNow);
    Watch();
    full = TrashHasItems();
}

TTrashWatch::~TTrashWatch() = default;

void TTrashWatch::Watch() {
    // Dropping the old entries disconnects them, so repeated calls do not pile up handlers.
    monitors.clear();
    const auto watch = [this](const QByteArray& path) {
        GObjectPtr<GFile> file(g_file_new_for_path(path.constData()));
        GFileMonitor* monitor =
            g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        if (!monitor)
            return;
        auto entry = std::make_unique<Monitor>();
        entry->handle.reset(G_OBJECT(monitor));
        entry->handler = g_signal_connect(monitor, "changed", G_CALLBACK(&Monitor::Changed), this);
        monitors.push_back(std::move(entry));
    };
    // The home trash may not exist yet: its folder is watched for it, and it for files/.
    const QByteArray home = HomeTrashFolder();
    watch(home.left(home.lastIndexOf('/')));
    watch(home);
    for (const QByteArray& folder : TrashFolders()) {
        watch(folder + "/files");
        watch(folder + "/info");
    }
    auto mounts = std::make_unique<Monitor>();
    // The mount monitor is no GFileMonitor, so the destructor must not cancel it.
    mounts->isFileMonitor = false;
    mounts->handle.reset(G_OBJECT(g_unix_mount_monitor_get()));
    mounts->handler = g_signal_connect(mounts->handle.get(), "mounts-changed",
                                       G_CALLBACK(&Monitor::MountsChanged), this);
    monitors.push_back(std::move(mounts));
}

void TTrashWatch::LookNow() {
    settle->stop();
    // Monitors come before the look: a change made after they are in place starts the timer again
    // instead of being missed.
    Watch();
    Look();
}

void TTrashWatch::Look() {
    const bool now = TrashHasItems();
    if (now == full)
        return;
    full = now;
    Q_EMIT Changed(full);
}
