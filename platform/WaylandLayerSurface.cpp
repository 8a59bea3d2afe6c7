// The room as a layer-shell surface. Qt 6.4 has no layer shell; the surface is made here on Qt's
// own connection: the global is bound through QWaylandClientExtension (its events come on the UI
// thread through Qt's dispatch), and a window marked Qt::BypassWindowManagerHint gets a bare
// wl_surface from Qt while QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT is set, which takes the layer
// surface's role here. Qt reads the variable whenever it asks whether such a window is exposed,
// so it stays set for the whole run and is kept out of launched programs instead.
//
// The protocol forbids a buffer before the first configure: until then the window's expose
// events are held back, so Qt neither paints nor commits one; the configure is acknowledged,
// the window takes the configured size, and only then is it exposed.
#include "platform/WaylandLayerSurface.h"

// The generated header names a parameter "namespace".
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMargins>
#include <QMetaMethod>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtWaylandClient/QWaylandClientExtension>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

Q_LOGGING_CATEGORY(LayerLog, "lumiroom.wayland.layer", QtWarningMsg)

namespace {

constexpr char bypassVariable[] = "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT";
constexpr int wantedVersion = 4; // keyboard interactivity on demand

// The layer shell global, bound on Qt's connection.
class TLayerShell : public QWaylandClientExtension {
public:
    TLayerShell() : QWaylandClientExtension(wantedVersion) {
        initialize(); // the globals are known by now: bind at once when offered
    }
    // The global stays bound for the program's life: Qt's connection is closed before the
    // application's children go, so there is nothing left to send its destroy on.
    ~TLayerShell() override = default;
    const wl_interface* extensionInterface() const override {
        return &zwlr_layer_shell_v1_interface;
    }
    void bind(wl_registry* registry, int id, int version) override {
        const int use = qMin(version, wantedVersion);
        setVersion(use);
        shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, id, &zwlr_layer_shell_v1_interface, use));
    }
    zwlr_layer_shell_v1* Shell() const { return isActive() ? shell : nullptr; }
    int Version() const { return shell ? int(zwlr_layer_shell_v1_get_version(shell)) : 0; }

    static TLayerShell* Instance() {
        static TLayerShell* instance = nullptr;
        if (!instance && IsWayland()) {
            instance = new TLayerShell;
            instance->setParent(qApp);
        }
        return instance;
    }

private:
    zwlr_layer_shell_v1* shell = nullptr;
};

QPlatformNativeInterface* Native() {
    return QGuiApplication::platformNativeInterface();
}

wl_output* OutputOf(QScreen* screen) {
    return screen && Native() ? static_cast<wl_output*>(Native()->nativeResourceForScreen(
                                    QByteArrayLiteral("output"), screen))
                              : nullptr;
}

// Slots by name for QWaylandWindow's signals, which are not public API.
class TSurfaceRelay : public QObject {
    Q_OBJECT
public:
    TSurfaceRelay(std::function<void()> onCreated, std::function<void()> onDestroyed)
        : created(std::move(onCreated)), destroyed(std::move(onDestroyed)) {}
public Q_SLOTS:
    void Created() { created(); }
    void Destroyed() { destroyed(); }

private:
    std::function<void()> created;
    std::function<void()> destroyed;
};

struct TLayerConfig {
    uint32_t layer = ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    uint32_t anchor = 0;
    QSize size;       // 0 in a dimension anchored at both ends: the compositor's
    QMargins margins; // from the anchored edges
    uint32_t keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
};

// One window's layer surface, made each time Qt makes the window's wl_surface (at each show) and
// destroyed before Qt destroys it (at each hide).
class TLayerSurface : public QObject {
public:
    TLayerSurface(QWindow* target, std::function<QScreen*()> screenOf, TLayerConfig initial)
        : QObject(target), window(target), screen(std::move(screenOf)), config(initial) {
        target->installEventFilter(this);
        ConnectPlatformWindow();
        // Shown already: nothing to do until the next show.
    }
    ~TLayerSurface() override { Destroy(); }

    std::function<void(const QSize&)> onConfigure;
    std::function<void()> onClosed;

    bool Configured() const { return configured; }
    bool Live() const { return layer != nullptr; }

    // New size or margins, applied at once while the surface lives.
    void Update(const TLayerConfig& next) {
        const bool changed = next.size != config.size || next.margins != config.margins;
        config = next;
        if (!layer || !changed)
            return;
        ApplyGeometry();
        if (wl_surface* surface = Surface())
            wl_surface_commit(surface);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window)
            return false;
        // A new platform window (Qt remakes it, e.g. for another screen): follow its surfaces.
        if (event->type() == QEvent::PlatformSurface) {
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                ConnectPlatformWindow();
            } else {
                Destroy();
                connectedTo = nullptr;
            }
        }
        // Qt makes a window's first wl_surface with the window and commits it at the show, which
        // comes right after this event; later ones (after a hide) are made at the show.
        if (event->type() == QEvent::Show)
            Create();
        // Nothing is painted before the surface is configured: the expose waits for it.
        if (event->type() == QEvent::Expose && !configured && window->isExposed()) {
            qCDebug(LayerLog) << "expose held until configured" << window;
            return true;
        }
        return false;
    }

private:
    wl_surface* Surface() const {
        return window && window->handle() && Native()
                   ? static_cast<wl_surface*>(
                         Native()->nativeResourceForWindow(QByteArrayLiteral("surface"), window))
                   : nullptr;
    }

    void ConnectPlatformWindow() {
        if (!window || !window->handle())
            return;
        auto* platform = dynamic_cast<QObject*>(window->handle());
        if (!platform || platform == connectedTo)
            return;
        connectedTo = platform;
        qCDebug(LayerLog) << "following the surfaces of" << window;
        // QWaylandWindow's signals (private API, so by name): emitted when it has made its
        // wl_surface, before its first commit, and before it destroys it.
        const QMetaObject* meta = platform->metaObject();
        const int created = meta->indexOfSignal("wlSurfaceCreated()");
        const int destroyed = meta->indexOfSignal("wlSurfaceDestroyed()");
        if (created < 0 || destroyed < 0) {
            qCWarning(LayerLog) << "the Wayland window has no surface signals";
            return;
        }
        const QMetaObject* relayMeta = relay.metaObject();
        QObject::connect(platform, meta->method(created), &relay,
                         relayMeta->method(relayMeta->indexOfSlot("Created()")),
                         Qt::DirectConnection);
        QObject::connect(platform, meta->method(destroyed), &relay,
                         relayMeta->method(relayMeta->indexOfSlot("Destroyed()")),
                         Qt::DirectConnection);
    }

public:
    // Gives the window's current wl_surface its layer surface, once.
    void Create() {
        TLayerShell* shell = TLayerShell::Instance();
        wl_surface* surface = Surface();
        if (!shell || !shell->Shell() || !surface || (layer && surface == layerOf))
            return;
        Destroy();
        layerOf = surface;
        // Whatever was painted before goes: the new surface is unexposed until configured.
        QWindowSystemInterface::handleExposeEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, QRegion());
        layer = zwlr_layer_shell_v1_get_layer_surface(shell->Shell(), surface,
                                                      OutputOf(screen ? screen() : nullptr),
                                                      config.layer, "lumiroom");
        zwlr_layer_surface_v1_add_listener(layer, &listener, this);
        zwlr_layer_surface_v1_set_anchor(layer, config.anchor);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, 0);
        uint32_t keyboard = config.keyboard;
        if (keyboard == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND &&
            shell->Version() < ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION)
            keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer, keyboard);
        ApplyGeometry();
        wl_surface_commit(surface); // the first commit, without a buffer: asks for a configure
        qCDebug(LayerLog) << "layer surface made" << window << "layer" << config.layer << "on"
                          << (screen && screen() ? screen()->name() : QStringLiteral("any output"));
    }

    void Destroy() {
        if (layer) {
            zwlr_layer_surface_v1_destroy(layer);
            layer = nullptr;
            layerOf = nullptr;
            qCDebug(LayerLog) << "layer surface destroyed" << window;
        }
        configured = false;
    }

private:
    void ApplyGeometry() {
        zwlr_layer_surface_v1_set_size(layer, uint32_t(qMax(0, config.size.width())),
                                       uint32_t(qMax(0, config.size.height())));
        zwlr_layer_surface_v1_set_margin(layer, config.margins.top(), config.margins.right(),
                                         config.margins.bottom(), config.margins.left());
    }

    static void HandleConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                uint32_t width, uint32_t height) {
        auto* self = static_cast<TLayerSurface*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        const bool first = !self->configured;
        self->configured = true;
        QSize size{int(width), int(height)};
        if (size.width() <= 0)
            size.setWidth(self->window->width());
        if (size.height() <= 0)
            size.setHeight(self->window->height());
        qCDebug(LayerLog) << "configured" << self->window << size;
        if (self->onConfigure)
            self->onConfigure(size);
        if (first && self->window)
            QWindowSystemInterface::handleExposeEvent(self->window,
                                                      QRect(QPoint(), self->window->size()));
    }

    static void HandleClosed(void* data, zwlr_layer_surface_v1*) {
        auto* self = static_cast<TLayerSurface*>(data);
        qCDebug(LayerLog) << "closed by the compositor" << self->window;
        self->Destroy();
        if (self->onClosed)
            QTimer::singleShot(0, self, [self] {
                if (self->onClosed)
                    self->onClosed();
            });
    }

    static const zwlr_layer_surface_v1_listener listener;

    QPointer<QWindow> window;
    std::function<QScreen*()> screen;
    TLayerConfig config;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_surface* layerOf = nullptr; // the surface it was made for
    bool configured = false;
    QObject* connectedTo = nullptr;

    // Receives the platform window's signals.
    TSurfaceRelay relay{[this] { Create(); },
                        [this] {
                            Destroy();
                        }};
};

const zwlr_layer_surface_v1_listener TLayerSurface::listener{&TLayerSurface::HandleConfigure,
                                                             &TLayerSurface::HandleClosed};

// The room's layer surface while one is shown, for the popups placed over it.
QPointer<QWidget> roomWidget;
TLayerSurface* roomLayer = nullptr;
QPointer<QScreen> roomScreen;

TLayerSurface* MakeLayerSurface(QWindow* window, std::function<QScreen*()> screen,
                                const TLayerConfig& config) {
    return new TLayerSurface(window, std::move(screen), config);
}

} // namespace

bool IsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool LayerShellAvailable() {
    TLayerShell* shell = TLayerShell::Instance();
    return shell && shell->Shell();
}

const char* const* LaunchEnvironmentExcludes() {
    static const char* const names[] = {bypassVariable, nullptr};
    return names;
}

namespace {

// Popups over the room: each Qt::Popup or Qt::ToolTip window whose transient parent (else the
// window with the focus) is the room or another such popup, and every menu of no window (the
// tray icon's), gets an overlay layer surface at its place, relative to the room's top-left.
// Both lie in the output's area less exclusive zones, so margins from the top-left corner put
// the popup where Qt placed it; a popup that would stick out of the room is moved in (Qt is
// told where it went).
class TPopupLayers : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        if (window->type() != Qt::Popup && window->type() != Qt::ToolTip)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            qCDebug(LayerLog) << "popup shown" << window << window->geometry()
                              << "over the room:" << IsPopupOverRoom(window);
            if (IsPopupOverRoom(window))
                Prepare(window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (TLayerSurface* layer = LayerOf(window); layer && layer->Live())
                layer->Update(ConfigFor(window));
            break;
        default:
            break;
        }
        return false;
    }

private:
    static TLayerSurface* LayerOf(QWindow* window) {
        return window->findChild<TLayerSurface*>(QString(), Qt::FindDirectChildrenOnly);
    }

    bool IsPopupOverRoom(QWindow* window) const {
        if (!roomWidget || !roomLayer || !roomLayer->Live())
            return false;
        if (window->type() != Qt::Popup && window->type() != Qt::ToolTip)
            return false;
        QWindow* parent = window->transientParent();
        if (!parent || !parent->isVisible())
            parent = QGuiApplication::focusWindow();
        // A menu of no shown window (the tray icon's, whose parent is the hidden main form,
        // opened from a panel of another program) goes over the room too: made a window, the
        // compositor would tile it over the screen.
        if (!parent)
            return window->type() == Qt::Popup;
        return parent == roomWidget->windowHandle() ||
               ((parent->type() == Qt::Popup || parent->type() == Qt::ToolTip) && LayerOf(parent) &&
                LayerOf(parent)->Live());
    }

    static TLayerConfig ConfigFor(QWindow* window) {
        TLayerConfig config;
        config.layer = ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
        config.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
        config.size = window->size();
        // The first menu holds the keyboard; Qt hands its keys to the innermost open popup. A
        // submenu that took the keyboard would leave it with nobody when it closes (sway gives
        // it back to no other layer surface), and the menu still open would miss its Escape.
        QWindow* parent = window->transientParent();
        const bool nested = parent && parent->type() == Qt::Popup;
        config.keyboard = window->type() == Qt::Popup && !nested
                              ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
        const QRect room = roomWidget ? roomWidget->geometry() : QRect();
        QPoint at = window->position() - room.topLeft();
        at.setX(qBound(0, at.x(), qMax(0, room.width() - config.size.width())));
        at.setY(qBound(0, at.y(), qMax(0, room.height() - config.size.height())));
        config.margins = QMargins(at.x(), at.y(), 0, 0);
        if (room.topLeft() + at != window->position())
            QTimer::singleShot(0, window, [window, place = room.topLeft() + at] {
                if (window->position() != place)
                    window->setPosition(place);
            });
        return config;
    }

    void Prepare(QWindow* window) {
        // Shown right after this event: the flag must be there when Qt makes the surface.
        if (!(window->flags() & Qt::BypassWindowManagerHint))
            window->setFlags(window->flags() | Qt::BypassWindowManagerHint);
        TLayerSurface* layer = LayerOf(window);
        if (!layer)
            layer = MakeLayerSurface(
                window, [] { return roomScreen.data(); }, ConfigFor(window));
        else
            layer->Update(ConfigFor(window));
        layer->Create();
    }
};

} // namespace

struct TWaylandDesktopSurface::TState {
    QPointer<QWidget> widget;
    QPointer<QScreen> screen;
    TLayerSurface* layer = nullptr;
    QSize size;
    bool closed = false;
    std::unique_ptr<TPopupLayers> popups;
};

TWaylandDesktopSurface::TWaylandDesktopSurface(QWidget* window) : d(std::make_unique<TState>()) {
    d->widget = window;
    qputenv(bypassVariable, "1");
    window->setWindowFlag(Qt::BypassWindowManagerHint, true);
    window->winId(); // the platform window, whose surface signals the layer surface follows
    TLayerConfig config;
    config.layer = ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    config.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    config.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
    d->layer = MakeLayerSurface(
        window->windowHandle(), [this] { return Screen(); }, config);
    d->layer->onConfigure = [this](const QSize& size) {
        d->size = size;
        d->closed = false;
        const QRect area = Area();
        if (d->widget && d->widget->geometry() != area)
            d->widget->setGeometry(area);
        Q_EMIT AreaChanged(area);
    };
    d->layer->onClosed = [this] {
        d->closed = true;
        Q_EMIT Closed();
    };
    roomWidget = window;
    roomLayer = d->layer;
    d->popups = std::make_unique<TPopupLayers>();
    qApp->installEventFilter(d->popups.get());
}

TWaylandDesktopSurface::~TWaylandDesktopSurface() {
    if (roomLayer == d->layer) {
        roomLayer = nullptr;
        roomWidget = nullptr;
    }
    if (d->popups)
        qApp->removeEventFilter(d->popups.get());
}

QScreen* TWaylandDesktopSurface::Screen() const {
    return d->screen ? d->screen.data() : QGuiApplication::primaryScreen();
}

QRect TWaylandDesktopSurface::Area() const {
    QScreen* screen = Screen();
    const QRect monitor = screen ? screen->geometry() : QRect();
    if (d->size.isEmpty())
        return monitor;
    return QRect(monitor.topLeft(), d->size);
}

void TWaylandDesktopSurface::PlaceOn(QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const bool moved = screen != d->screen;
    qCDebug(LayerLog) << "placed on" << (screen ? screen->name() : QString()) << "of"
                      << QGuiApplication::screens().size();
    d->screen = screen;
    roomScreen = screen;
    QWidget* widget = d->widget;
    if (!widget)
        return;
    if (moved)
        d->size = QSize();
    if (QWindow* window = widget->windowHandle(); window && window->screen() != screen)
        window->setScreen(screen);
    if (widget->isVisible() && (moved || d->closed || !d->layer->Live())) {
        qCDebug(LayerLog) << "remade on" << (screen ? screen->name() : QString());
        d->closed = false;
        widget->hide();
        widget->show();
    } else if (!widget->isVisible()) {
        widget->setGeometry(Area());
    }
}

#include "WaylandLayerSurface.moc"
