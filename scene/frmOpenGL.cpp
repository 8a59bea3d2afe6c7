#include "scene/frmOpenGL.h"

#include "platform/Dialogs.h"
#include "platform/ShellVerbs.h"
#include "platform/WaylandLayerSurface.h"
#include "platform/unitX11Window.h"
#include "render/GLCube.h"
#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "scene/unitViewerPickView.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>

QPointer<TOpenGLForm> OpenGLForm;

TOpenGLForm::TOpenGLForm(const QString& dir, TConfigStore* store, QWidget* parent,
                         const QByteArray& desktopFolder)
    : TOpenGLForm(TAppFolders::Portable(dir), store, parent, desktopFolder) {}

TOpenGLForm::TOpenGLForm(const TAppFolders& folders, TConfigStore* store, QWidget* parent,
                         const QByteArray& desktopFolder)
    : QWidget(parent, Qt::FramelessWindowHint),
      room(std::make_unique<TRoom>(TRoomServices{folders,
                                                 store,
                                                 [this](const QString& message) {
                                                     NewPlainMessageBox(QMessageBox::Warning,
                                                                        QStringLiteral("Lumiroom"),
                                                                        message, this)
                                                         ->show();
                                                 },
                                                 {},
                                                 desktopFolder})),
      Config(room->Config), World(room->World), GLScene1(room->GLScene1),
      MousePick(room->MousePick), IconItems(room->IconItems), JvSimpleXML1(room->JvSimpleXML1),
      SysListView32(room->SysListView32), LastActivity(room->LastActivity) {
    setObjectName(QStringLiteral("OpenGLForm"));
    setWindowTitle(QStringLiteral("Lumiroom"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMouseTracking(true);
    qCInfo(StartLog) << "room form created";
    FormCreate();
    qCInfo(StartLog) << "room form made, desktop folder listed";
}

TOpenGLForm::~TOpenGLForm() {
    FormDestroy();
}

void TOpenGLForm::FormCreate() {
    static_cast<TRoomGraph&>(*this) = *room;

    GLSceneViewer = std::make_unique<TGLSceneViewer>(this);
    GLSceneViewer->setObjectName(QStringLiteral("GLSceneViewer"));
    GLSceneViewer->SetScene(&GLScene1);
    GLSceneViewer->SetCamera(GL_Camera);
    GLSceneViewer->SetBackgroundColor(Qt::black);
    GLSceneViewer->setMouseTracking(true);
    GLSceneViewer->setEnabled(false);
    connect(GLSceneViewer.get(), &TGLSceneViewer::PostRender, this,
            &TOpenGLForm::GLSceneViewerPostRender);
    RoomView = std::make_unique<TViewerRoomView>(*GLSceneViewer);
    room->SetView(RoomView.get());

    GLCadencer.SetViewer(GLSceneViewer.get());
    GLCadencer.SetSleepLength(room->FramePause);
    GLCadencer.SetEnabled(false);
    connect(&GLCadencer, &TGLCadencer::Progress, this, &TOpenGLForm::GLCadencerProgress);

    Timer1.setInterval(300);
    connect(&Timer1, &QTimer::timeout, this, &TOpenGLForm::Timer1Timer);

    room->Host.Awake = [this](bool on) {
        RoomAwake(on);
    };
    room->Host.Redraw = [this] {
        GLSceneViewer->Invalidate();
    };
    room->Host.Launch = [this](TIconItem* item) {
        LaunchItem(item);
    };
    room->Host.FramePause = [this](int milliseconds) {
        GLCadencer.SetSleepLength(milliseconds);
    };
    room->Host.WindowBounds = [this](const QRect& area) {
        PlaceAt(area);
    };
    AttachPointer();
    AttachKeys();
    AttachAccessibility();
    CreateCommands();
    setFocusPolicy(Qt::ClickFocus);

    // A desktop window of its own unless the desktop has one to live in; the
    // type must be set before the window is first shown.
    if (!parentWidget() && !FindDesktopListView(MonitorArea()))
        SetDesktopWindowType(this);
    if (!parentWidget() && IsWayland() && LayerShellAvailable()) {
        waylandSurface = std::make_unique<TWaylandDesktopSurface>(this);
        connect(waylandSurface.get(), &TWaylandDesktopSurface::Closed, this,
                &TOpenGLForm::PlaceOnMonitor);
        // Monitors coming and going: the room stays on the one "MonitorNo" names, else moves
        // to the primary.
        connect(qApp, &QGuiApplication::screenAdded, this, &TOpenGLForm::PlaceOnMonitor);
        connect(qApp, &QGuiApplication::screenRemoved, this,
                [this] { QTimer::singleShot(0, this, &TOpenGLForm::PlaceOnMonitor); });
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &TOpenGLForm::PlaceOnMonitor);
    }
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
    // A warm start: what little the bodies still settle happens now, unseen, so the room comes
    // up at rest.
    room->Settle();
    SetRendering(false);
    room->CancelLayoutSave(); // nothing has moved yet that the file does not hold
    qCInfo(StartLog) << "items settled";
    // The first picture off screen: the GL context, its programs and every picture are ready
    // before the window shows.
    GLSceneViewer->Grab();
    TRoom::ReturnFreeMemory(); // what decoding the pictures took
    qCInfo(StartLog) << "first picture drawn off screen";
}

void TOpenGLForm::LoadRoom() {
    AttachToDesktop();
    room->Load();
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
    // The room saves its layout and settings; the loop stops here, and the room picks through
    // its own view from now on (the viewer goes before it).
    room->Finish();
    Timer1.stop();
    SetRendering(false);
    room->Host = {};
    room->SetView(nullptr);
    if (OpenGLForm == this)
        OpenGLForm.clear();
}

void TOpenGLForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (GLSceneViewer)
        GLSceneViewer->setGeometry(rect());
}

double TOpenGLForm::Now() const {
    return room->Now();
}

bool TOpenGLForm::AddDesktopItem(const ShellItemIdPtr& id, const QImage* picture) {
    return room->AddDesktopItem(id, picture);
}

void TOpenGLForm::SysListView32AddItem(const ShellItemIdPtr& id) {
    room->SysListView32AddItem(id);
}

void TOpenGLForm::SysListView32Deletion(const ShellItemIdPtr& id) {
    room->SysListView32Deletion(id);
}

bool TOpenGLForm::LoadLayout(const QString& name) {
    return room->LoadLayout(name);
}

bool TOpenGLForm::SaveLayout(const QString& name) {
    return room->SaveLayout(name);
}
