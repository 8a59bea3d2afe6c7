#include "scene/frmOpenGL.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "platform/Dialogs.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "platform/TrashWatch.h"
#include "platform/unitX11Window.h"
#include "render/GLCube.h"
#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomConfigScene.h"
#include "scene/unitRoomPointer.h"
#include "scene/unitViewerPickView.h"
#include "settings/unitConfigStore.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cmath>

Q_LOGGING_CATEGORY(StartLog, "lumiroom.start", QtWarningMsg)

QPointer<TOpenGLForm> OpenGLForm;

TOpenGLForm::TOpenGLForm(const QString& dir, TConfigStore* store, QWidget* parent,
                         const QByteArray& desktopFolder)
    : TOpenGLForm(TAppFolders::Portable(dir), store, parent, desktopFolder) {}

TOpenGLForm::TOpenGLForm(const TAppFolders& folders, TConfigStore* store, QWidget* parent,
                         const QByteArray& desktopFolder)
    : QWidget(parent, Qt::FramelessWindowHint),
      RoomScene(std::make_unique<TRoomConfigScene>(*this)),
      Config(folders.ThemeDir, RoomScene.get(), folders.ShippedThemeDirs), Store(store),
      appDir(folders.AppDir) {
    setObjectName(QStringLiteral("OpenGLForm"));
    setWindowTitle(QStringLiteral("Lumiroom"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMouseTracking(true);
    qCInfo(StartLog) << "room form created";
    FormCreate(desktopFolder);
    qCInfo(StartLog) << "room form made, desktop folder listed";
}

TOpenGLForm::~TOpenGLForm() {
    FormDestroy();
}

void TOpenGLForm::FormCreate(const QByteArray& desktopFolder) {
    // The scene members exist only now, after the base classes.
    static_cast<TRoomGraph&>(*this) = BuildRoomGraph(GLScene1, &GLMaterialLibraryBack);

    GLSceneViewer = std::make_unique<TGLSceneViewer>(this);
    GLSceneViewer->setObjectName(QStringLiteral("GLSceneViewer"));
    GLSceneViewer->SetScene(&GLScene1);
    GLSceneViewer->SetCamera(GL_Camera);
    GLSceneViewer->SetBackgroundColor(Qt::black);
    GLSceneViewer->setMouseTracking(true);
    GLSceneViewer->setEnabled(false);
    connect(GLSceneViewer.get(), &TGLSceneViewer::PostRender, this,
            &TOpenGLForm::GLSceneViewerPostRender);

    GLCadencer.SetViewer(GLSceneViewer.get());
    GLCadencer.SetSleepLength(30);
    GLCadencer.SetEnabled(false);
    connect(&GLCadencer, &TGLCadencer::Progress, this, &TOpenGLForm::GLCadencerProgress);

    Timer1.setInterval(300);
    connect(&Timer1, &QTimer::timeout, this, &TOpenGLForm::Timer1Timer);
    LayoutSaveTimer.setSingleShot(true);
    LayoutSaveTimer.setInterval(LayoutSaveDelayMs);
    connect(&LayoutSaveTimer, &QTimer::timeout, this,
            [this] { SaveLayout(QStringLiteral("Items")); });

    ShowError = [this](const QString& message) {
        NewPlainMessageBox(QMessageBox::Warning, QStringLiteral("Lumiroom"), message, this)->show();
    };

    layoutRandom = ClockSeededLayoutRandom();
    // "Items.xml" is opened (and made when missing) by the layout load at
    // activation; its errors are shown from there, once the desktop is up.
    SysListView32 = std::make_unique<TSysListView32>(nullptr, desktopFolder);
    TrashWatch = std::make_unique<TTrashWatch>();
    connect(TrashWatch.get(), &TTrashWatch::Changed, this, &TOpenGLForm::TrashChanged);

    World.reset(NewtonCreate());
    BuildRoomBodies(World.get());
    PickView = std::make_unique<TViewerPickView>(*GLSceneViewer);
    MousePick = std::make_unique<TNewtonMousePick>(*PickView, World.get());
    IconItems = std::make_unique<TIconItems>(World.get(), GL_NewtonObjects, &Config);
    IconItems->MousePick = MousePick.get();
    Pointer = std::make_unique<TRoomPointer>(
        *MousePick, *IconItems, Config, &TOpenGLForm::Now,
        [this](const QRect& area) { return GLSceneViewer->GetPickedObjects(area); });
    IconItems->OnBodyRemade = [this](NewtonBody* old, NewtonBody* made) {
        Pointer->BodyRemade(old, made);
    };
    MousePick->OnBodyEnter = [this](NewtonBody* body) {
        Pointer->ItemEntered(body);
    };
    MousePick->OnBodyLeave = [this](NewtonBody* body) {
        Pointer->ItemLeft(body);
    };
    Pointer->OnCaption = [this](bool visible, const QString& text) {
        ShowTitle(visible, text);
    };
    Pointer->OnLaunch = [this](TIconItem* item) {
        LaunchItem(item);
    };
    Pointer->OnActivity = [this] {
        LastActivity = Now();
    };
    Pointer->OnRedraw = [this] {
        GLSceneViewer->Invalidate();
    };
    AttachPointer();
    CreateCommands();
    setFocusPolicy(Qt::ClickFocus);

    // A desktop window of its own unless the desktop has one to live in; the
    // type must be set before the window is first shown.
    if (!parentWidget() && !FindDesktopListView(MonitorArea()))
        SetDesktopWindowType(this);
    if (!parentWidget() && IsX11()) {
        desktopWatch = std::make_unique<TX11DesktopWatch>();
        connect(desktopWatch.get(), &TX11DesktopWatch::Changed, this, [this] {
            if (isVisible())
                PlaceOnMonitor();
        });
    }
    PlaceOnMonitor();
}

void TOpenGLForm::GL_CameraCustomPerspective(QMatrix4x4& projection, int width, int height) {
    RoomCustomPerspective(projection, width, height);
}

void TForeignWindowDeleter::operator()(QWindow* window) const {
    for (QWindow* child : window->findChildren<QWindow*>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
    delete window;
}

void TOpenGLForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated) {
        activated = true;
        FormActivate();
    }
}

void TOpenGLForm::Prepare() {
    if (prepared || activated)
        return;
    prepared = true;
    qCInfo(StartLog) << "room prepares";
    LoadRoom();
    // A warm start: the items stand where they rested last time. What little the bodies still
    // settle happens now, unseen, so the room comes up at rest; items new to the layout start
    // high up and fall on where the user sees them.
    if (placesMissing < IconItems->Count())
        SettlePlaces();
    SetRendering(false);
    LayoutSaveTimer.stop(); // nothing has moved yet that the file does not hold
    qCInfo(StartLog) << "items settled";
    // The first picture off screen: the GL context, its programs and every picture are ready
    // before the window shows.
    GLSceneViewer->Grab();
    ReturnFreeMemory(); // what decoding the pictures took
    qCInfo(StartLog) << "first picture drawn off screen";
}

void TOpenGLForm::LoadRoom() {
    AttachToDesktop();
    if (Store) {
        // A setting the room cannot take (a theme picture that cannot be read) is told; the
        // others are in place all the same.
        const TLoadConfigResult loaded = LoadConfig(Config, *Store);
        if (!loaded.Complete && ShowError) {
            QStringList lines;
            for (const TLoadConfigFailure& failure : loaded.Failures)
                lines << QStringLiteral("%1: %2").arg(failure.Setting, failure.Error);
            ShowError(QStringLiteral("Some settings could not be applied; the others are in "
                                     "place.\n\n") +
                      lines.join(QLatin1Char('\n')));
        }
    }
    qCInfo(StartLog) << "settings and theme loaded";
    LoadLayout(QStringLiteral("Items"));
    qCInfo(StartLog) << "items made:" << IconItems->Count();
}

void TOpenGLForm::SettlePlaces() {
    // The places were saved with the items at rest. Bodies of a pile only sleep together, and
    // made again at their places they would tremble for seconds, changing the picture long
    // after the start. So the world runs a few steps, only to tell the still bodies from the
    // moving ones: one saved in the air (the program ended in a throw, or the room fell asleep
    // while a pile still slid) has gathered speed by then. Then every body goes back to its saved
    // place, so that a start changes no place however often the program is started; the still
    // ones sleep there, the moving ones move on from there where the user sees them, waking what
    // they touch.
    if (!World || !IconItems)
        return;
    constexpr int steps = 12;
    constexpr float still = 1.0f; // metres (radians) per second
    // Resting contacts overlap by millimetres; a place saved reaching further into the floor, a
    // wall or another item (a pile saved while it slid, a file edited by hand) is no place to
    // sleep: the world pushes such a body out where the user sees it.
    constexpr float overlapping = 0.02f;
    struct Saved {
        NewtonBody* body;
        float matrix[16];
        bool overlaps;
    };
    std::vector<Saved> saved;
    saved.reserve(static_cast<size_t>(IconItems->Count()));
    for (int k = 0; k < IconItems->Count(); ++k) {
        if (NewtonBody* body = IconItems->GetItem(k)->Body) {
            saved.push_back({body, {}, NewtonBodyGetPenetration(body) > overlapping});
            NewtonBodyGetMatrix(body, saved.back().matrix);
        }
    }
    for (int i = 0; i < steps; ++i)
        NewtonUpdate(World.get(), 1.0f / 60.0f);
    auto length = [](const float* v) {
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    };
    std::vector<NewtonBody*> resting;
    resting.reserve(saved.size());
    for (const Saved& place : saved) {
        float velocity[3], omega[3];
        NewtonBodyGetVelocity(place.body, velocity);
        NewtonBodyGetOmega(place.body, omega);
        if (!place.overlaps && length(velocity) < still && length(omega) < still)
            resting.push_back(place.body);
    }
    // First every body is put back (which wakes what it touches), then the still ones sleep.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (const Saved& place : saved) {
        NewtonBodySetMatrix(place.body, place.matrix);
        NewtonBodySetVelocity(place.body, zero);
        NewtonBodySetOmega(place.body, zero);
    }
    for (NewtonBody* body : resting)
        NewtonWorldFreezeBody(World.get(), body);
    GLCadencerProgress(0.0, 0.0); // the scene objects take the bodies' places
    qCInfo(StartLog) << resting.size() << "of" << IconItems->Count()
                     << "items rest where they were";
}

void TOpenGLForm::FormActivate() {
    qCInfo(StartLog) << "room activates";
    if (prepared) {
        SetRendering(true);
    } else {
        LoadRoom();
    }
    Timer1.start();
    if (StartLog().isInfoEnabled()) {
        auto first = std::make_shared<QMetaObject::Connection>();
        *first = connect(GLSceneViewer.get(), &QOpenGLWidget::frameSwapped, this, [this, first] {
            qCInfo(StartLog) << "first picture shown, items:" << IconItems->Count();
            QObject::disconnect(*first);
        });
    }
}

void TOpenGLForm::FormDestroy() {
    // An effect still playing (the program ends during it) ends first: its worker is joined and
    // its ghost freed while the scene is whole.
    EndLaunches();
    // Pointer events stop here: the pointer goes before the viewer, which still sends a leave
    // when it is destroyed under the mouse.
    if (GLSceneViewer)
        delete GLSceneViewer->findChild<QObject*>(QStringLiteral("PointerEvents"),
                                                  Qt::FindDirectChildrenOnly);
    // Only a loaded arrangement is written back: a form that never came up has
    // no items, and saving them would empty "Items.xml".
    LayoutSaveTimer.stop();
    if (IconItems && layoutLoaded) {
        itemsSaveFailed = false; // a failure at the end is reported even if shown before
        SaveLayout(QStringLiteral("Items"));
    }
    if (Store)
        SaveConfig(Config, *Store);
    // The loop stops here; the members go in the order they were declared for.
    Timer1.stop();
    SetRendering(false);
    if (OpenGLForm == this)
        OpenGLForm.clear();
}

void TOpenGLForm::AttachToDesktop() {
    PlaceOnMonitor();
}

void TOpenGLForm::AttachTo(const QRect& area) {
    if (parentWidget())
        return;
    winId();
    if (!windowHandle())
        return;
    // The window went with the desktop window it lived in (its program quit and took its
    // children along): the room gets a new one, as at start.
    if (desktopWindowId && !WindowScreenGeometry(winId()).isValid())
        RemakeWindow();
    const quintptr desktop = FindDesktopListView(area);
    if (desktop != desktopWindowId) {
        if (desktop)
            MoveIntoDesktopWindow(desktop);
        else
            MoveOutOfDesktopWindow();
    }
    if (desktopWatch)
        desktopWatch->Watch(desktopWindowId);
}

void TOpenGLForm::RemakeWindow() {
    const bool wasVisible = isVisible();
    // Hidden while the window is still ours: a widget hidden without a window stays visible to
    // Qt, and create() would map the new window before it is marked as a desktop window.
    hide();
    dropProxy.reset();
    // Our window's handle goes before the wrapper, which would take it along as its child.
    destroy(true, true);
    desktopWindow.reset();
    desktopWindowId = 0;
    if (desktopWatch)
        desktopWatch->Watch(0);
    create();
    SetDesktopWindowType(this);
    if (wasVisible)
        show();
}

void TOpenGLForm::MoveIntoDesktopWindow(quintptr desktop) {
    TForeignWindowPtr window(QWindow::fromWinId(static_cast<WId>(desktop)));
    if (!window)
        return;
    // A window the window manager holds is withdrawn first and let go of: reparented while
    // held, it would be left unmapped in its new parent.
    const bool wasVisible = isVisible();
    if (wasVisible) {
        hide();
        if (!desktopWindowId)
            WaitUntilWithdrawn(winId(), 2000);
    }
    dropProxy.reset();
    windowHandle()->setParent(window.get());
    // The old wrapper goes after our window has left it.
    desktopWindow = std::move(window);
    desktopWindowId = desktop;
    dropProxy = std::make_unique<TX11DropProxy>(
        desktop, winId(), [this](const QByteArray& uris) { DropItems(DecodeUriList(uris)); });
    if (wasVisible)
        show();
}

void TOpenGLForm::MoveOutOfDesktopWindow() {
    // Out into a desktop window of our own: the window manager takes it as one only when it
    // is mapped with its type already set.
    const bool wasVisible = isVisible();
    hide();
    dropProxy.reset();
    windowHandle()->setParent(nullptr);
    desktopWindow.reset();
    desktopWindowId = 0;
    SetDesktopWindowType(this);
    if (wasVisible)
        show();
}

void TOpenGLForm::ToggleDesktop() {
    if (isVisible()) {
        hide();
        SetRendering(false);
    } else {
        // Placed first, then mapped where it belongs: at the top level it is a desktop window
        // of its own from the start.
        AttachToDesktop();
        if (!desktopWindowId)
            SetDesktopWindowType(this);
        show();
        SetRendering(true);
    }
}

QRect TOpenGLForm::MonitorArea() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int number = Config.MonitorNo();
    QScreen* screen =
        number >= 0 && number < screens.size() ? screens[number] : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return IsX11() ? MonitorWorkArea(screen->geometry()) : screen->availableGeometry();
}

void TOpenGLForm::PlaceOnMonitor() {
    PlaceAt(MonitorArea());
}

void TOpenGLForm::PlaceAt(const QRect& area) {
    if (area.isEmpty())
        return;
    AttachTo(area);
    // Inside another program's desktop window the room is placed in its coordinates.
    QRect place = area;
    if (desktopWindowId)
        if (const QRect parent = WindowScreenGeometry(desktopWindowId); parent.isValid())
            place.translate(-parent.topLeft());
    if (geometry() != place)
        setGeometry(place);
}

void TOpenGLForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (GLSceneViewer)
        GLSceneViewer->setGeometry(rect());
}

double TOpenGLForm::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
