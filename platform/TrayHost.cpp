/*
 * Finds out whether a tray host is registered on the session bus and, if not, waits for one.
 * TrayIconCanBeMadeNow answers once; Watch subscribes to two events, and both lead to Look, which
 * asks the watcher itself. On the first yes Look sets `told` and queues the end of the wait: the
 * Bus is deleted, then HostReady is sent.
 */
#include "platform/TrayHost.h"

#include "platform/GioPtr.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(TrayLog, "lumiroom.tray", QtInfoMsg)

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The watcher's own answer, as Qt asks it: a host has registered with it.
bool HostRegistered(GDBusConnection* connection) {
    GErrorPtr error;
    GError* raw = nullptr;
    // A blocking call, limited to 1000 ms, that does not start a watcher which isn't running. No
    // reply counts as no host.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &raw);
    error.reset(raw);
    if (!reply)
        return false;
    // g_variant_get hands out a new reference for "v", so both the box and the reply are released.
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const bool registered = boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) &&
                            g_variant_get_boolean(boxed);
    if (boxed)
        g_variant_unref(boxed);
    g_variant_unref(reply);
    return registered;
}

// The caller owns the returned reference; null when there is no session bus.
GDBusConnection* SessionBus() {
    GError* raw = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    return connection;
}

} // namespace

struct TTrayHostWait::Bus {
    GObjectPtr<GDBusConnection> connection;
    guint nameWatch = 0;
    guint hostSignal = 0;
    // Runs before the connection member is released, so the subscription can still be removed from
    // it. An id of 0 means nothing was set up.
    ~Bus() {
        if (hostSignal && connection)
            g_dbus_connection_signal_unsubscribe(connection.get(), hostSignal);
        if (nameWatch)
            g_bus_unwatch_name(nameWatch);
    }
};

TTrayHostWait::TTrayHostWait(QObject* parent) : QObject(parent) {}

TTrayHostWait::~TTrayHostWait() {
    delete bus;
}

bool TTrayHostWait::TrayIconCanBeMadeNow() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return true;
    GObjectPtr<GDBusConnection> connection(SessionBus());
    return connection && HostRegistered(connection.get());
}

void TTrayHostWait::Watch() {
    // One wait per object. Without a session bus, `bus` stays set with no connection, so further
    // calls return here and the warning is not repeated.
    if (bus || told)
        return;
    bus = new Bus;
    bus->connection.reset(SessionBus());
    if (!bus->connection) {
        qCWarning(TrayLog) << "no session bus: the tray icon cannot be shown";
        return;
    }
    qCInfo(TrayLog) << "no tray host on the session bus yet: the tray icon waits for one";
    // The host's registration, and the watcher's arrival (a panel that brings both registers
    // its host before the signal could be heard).
    bus->hostSignal = g_dbus_connection_signal_subscribe(
        bus->connection.get(), nullptr, kWatcher, "StatusNotifierHostRegistered", kWatcherPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer self) { static_cast<TTrayHostWait*>(self)->Look(); },
        this, nullptr);
    // GDBus also reports a name that already has an owner, so a watcher that came before this call
    // still leads to a Look.
    bus->nameWatch = g_bus_watch_name_on_connection(
        bus->connection.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            static_cast<TTrayHostWait*>(self)->Look();
        },
        nullptr, this, nullptr);
}

void TTrayHostWait::Look() {
    if (told || !bus || !HostRegistered(bus->connection.get()))
        return;
    // Set before the queued call runs, so that a second event in between cannot send HostReady
    // twice.
    told = true;
    qCInfo(TrayLog) << "a tray host registered";
    // Not from inside GDBus's callback: the receiver makes the icon, which asks the bus again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The subscriptions end before the signal goes out, and the null pointer keeps the
            // destructor from deleting the Bus again.
            delete bus;
            bus = nullptr;
            Q_EMIT HostReady();
        },
        Qt::QueuedConnection);
}
