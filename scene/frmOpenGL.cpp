#include "scene/frmOpenGL.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "platform/SysListView32.h"
#include "platform/unitX11Window.h"
#include "render/GLCube.h"
#include "render/GLObjects.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomConfigScene.h"
#include "scene/unitViewerPickView.h"
#include "settings/unitConfigStore.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <chrono>

QPointer<TOpenGLForm> OpenGLForm;

namespace {

// The address the turning text shows: the program's web site.
const QString SiteAddress = QStringLiteral("lumiroom.org");

TGLPlane* AddPlane(TGLBaseSceneObject* parent, const char* name, QVector3D position,
                   QVector3D direction, QVector3D up, TGLMaterialLibrary* library,
                   QVector4D diffuse) {
    auto* plane = parent->AddNewChild<TGLPlane>();
    plane->SetName(QString::fromLatin1(name));
    plane->Width = 20.2f;
    plane->Height = 20.2f;
    plane->SetPosition(position);
    plane->SetDirection(direction);
    plane->SetUp(up);
    plane->Material.FrontProperties.Diffuse = diffuse;
    plane->Material.Texture.Disabled = false;
    plane->Material.Texture.MinFilter = TGLMinFilter::Linear;
    plane->Material.MaterialLibrary = library;
    return plane;
}

TGLSphere* AddLightSphere(TGLBaseSceneObject* parent, const char* name, QVector3D position) {
    auto* sphere = parent->AddNewChild<TGLSphere>();
    sphere->SetName(QString::fromLatin1(name));
    sphere->Radius = 0.5f;
    sphere->SetPosition(position);
    sphere->SetVisible(false);
    const QVector4D yellow(1, 1, 0, 1);
    sphere->Material.FrontProperties.Ambient = yellow;
    sphere->Material.FrontProperties.Diffuse = yellow;
    sphere->Material.FrontProperties.Emission = yellow;
    sphere->Material.BackProperties.Diffuse = yellow;
    return sphere;
}

TGLLightSource* AddPointLight(TGLBaseSceneObject* parent, const char* name, QVector4D diffuse) {
    auto* light = parent->AddNewChild<TGLLightSource>();
    light->SetName(QString::fromLatin1(name));
    light->SpotCutOff = 180.0f;
    light->ConstAttenuation = 1.0f;
    light->Diffuse = diffuse;
    return light;
}

TGLSpaceText* AddText(TGLBaseSceneObject* parent, const char* name, float extrusion,
                      const QString& text) {
    auto* t = parent->AddNewChild<TGLSpaceText>();
    t->SetName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    t->SetFont(font);
    t->SetExtrusion(extrusion);
    t->SetText(text);
    t->Material.FrontProperties.Diffuse = QVector4D(0, 128 / 255.0f, 1, 1);
    t->Material.Texture.MinFilter = TGLMinFilter::Linear;
    return t;
}

} // namespace

TOpenGLForm::TOpenGLForm(const QString& dir, TConfigStore* store, QWidget* parent,
                         const QByteArray& desktopFolder)
    : QWidget(parent, Qt::FramelessWindowHint),
      RoomScene(std::make_unique<TRoomConfigScene>(*this)),
      Config(dir + QStringLiteral("Theme/"), RoomScene.get()), Store(store), appDir(dir) {
    setObjectName(QStringLiteral("OpenGLForm"));
    setWindowTitle(QStringLiteral("Lumiroom"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMouseTracking(true);
    FormCreate(desktopFolder);
}

TOpenGLForm::~TOpenGLForm() {
    FormDestroy();
}

void TOpenGLForm::FormCreate(const QByteArray& desktopFolder) {
    BuildScene();

    GLSceneViewer = new TGLSceneViewer(this);
    GLSceneViewer->setObjectName(QStringLiteral("GLSceneViewer"));
    GLSceneViewer->SetScene(&GLScene1);
    GLSceneViewer->SetCamera(GL_Camera);
    GLSceneViewer->SetBackgroundColor(Qt::black);
    GLSceneViewer->setMouseTracking(true);
    GLSceneViewer->setEnabled(false);
    connect(GLSceneViewer, &TGLSceneViewer::PostRender, this,
            &TOpenGLForm::GLSceneViewerPostRender);

    GLCadencer.SetViewer(GLSceneViewer);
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
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumiroom"), message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };

    layoutRandom = ClockSeededLayoutRandom();
    LastDblClick = Now();
    // "Items.xml" is opened (and made when missing) by the layout load at
    // activation; its errors are shown from there, once the desktop is up.
    SysListView32 = std::make_unique<TSysListView32>(nullptr, desktopFolder);

    World = NewtonCreate();
    EnteredBody = nullptr;
    BuildRoomBodies(World);
    IconItems = std::make_unique<TIconItems>(World, GL_NewtonObjects, &Config);
    PickView = std::make_unique<TViewerPickView>(*GLSceneViewer);
    MousePick = std::make_unique<TNewtonMousePick>(*PickView, World);
    IconItems->MousePick = MousePick.get();
    MousePick->OnBodyEnter = [this](NewtonBody* body) {
        ItemEntered(body);
    };
    MousePick->OnBodyLeave = [this](NewtonBody* body) {
        ItemLeft(body);
    };
    AttachPointer();

    // A desktop window of its own unless the desktop has one to live in; the
    // type must be set before the window is first shown.
    if (!parentWidget() && !FindDesktopListView())
        SetDesktopWindowType(this);
    PlaceOnPrimaryWorkArea();
}

void TOpenGLForm::BuildScene() {
    TGLBaseSceneObject& root = GLScene1.Objects();

    GL_Look = root.AddNewChild<TGLDummyCube>();
    GL_Look->SetName(QStringLiteral("GL_Look"));
    GL_Look->SetPosition(0, 2, 0);
    GL_Look->SetVisible(false);

    GL_Light = root.AddNewChild<TGLDummyCube>();
    GL_Light->SetName(QStringLiteral("GL_Light"));
    GL_LightSphere1 = AddLightSphere(GL_Light, "GL_LightSphere1", {5, 15, 3});
    GL_LightSource1 = AddPointLight(GL_LightSphere1, "GL_LightSource1", {1, 1, 1, 1});
    GL_LightSphere2 = AddLightSphere(GL_Light, "GL_LightSphere2", {0, 15, 0});
    const float grey = 128 / 255.0f;
    GL_LightSource2 = AddPointLight(GL_LightSphere2, "GL_LightSource2", {grey, grey, grey, 1});

    GL_Shadow = root.AddNewChild<TGLShadowVolume>();
    GL_Shadow->SetName(QStringLiteral("GL_Shadow"));
    GL_Shadow->AddLight(GL_LightSource1);
    GL_Shadow->Mode = TGLShadowVolumeMode::Darkening;
    GL_Shadow->DarkeningColor = QVector4D(0, 0, 0, 0.3f);

    const QVector4D top(0, 128 / 255.0f, 192 / 255.0f, 1);
    const QVector4D wall(0, 0.502f, 0.753f, 1);
    TGLMaterialLibrary* back = &GLMaterialLibraryBack;
    GL_Floor_Top =
        AddPlane(GL_Shadow, "GL_Floor_Top", {0, 20, 0}, {0, -1, 0}, {0, 0, 1}, nullptr, top);
    GL_Floor_Bottom =
        AddPlane(GL_Shadow, "GL_Floor_Bottom", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, back, wall);
    GL_Floor_Left =
        AddPlane(GL_Shadow, "GL_Floor_Left", {-10, 10, 0}, {1, 0, 0}, {0, 1, 0}, back, wall);
    GL_Floor_Right =
        AddPlane(GL_Shadow, "GL_Floor_Right", {10, 10, 0}, {-1, 0, 0}, {0, 1, 0}, back, wall);
    GL_Floor_Front =
        AddPlane(GL_Shadow, "GL_Floor_Front", {0, 10, 10}, {0, 0, -1}, {0, 1, 0}, nullptr, wall);
    GL_Floor_Back =
        AddPlane(GL_Shadow, "GL_Floor_Back", {0, 10, -10}, {0, 0, 1}, {0, 1, 0}, back, wall);

    GL_NewtonObjects = root.AddNewChild<TGLDummyCube>();
    GL_NewtonObjects->SetName(QStringLiteral("GL_NewtonObjects"));

    GL_TitleSprite = root.AddNewChild<TGLHUDSprite>();
    GL_TitleSprite->SetName(QStringLiteral("GL_TitleSprite"));
    GL_TitleSprite->Width = 100;
    GL_TitleSprite->Height = 32;
    GL_TitleSprite->SetVisible(false);
    GL_TitleSprite->Material.Texture.Disabled = false;
    GL_TitleSprite->Material.Texture.MinFilter = TGLMinFilter::Linear;
    GL_TitleSprite->Material.Texture.ImageAlpha = TGLTextureImageAlpha::Opaque;

    GL_URLDummyCube = root.AddNewChild<TGLDummyCube>();
    GL_URLDummyCube->SetName(QStringLiteral("GL_URLDummyCube"));
    GL_URLDummyCube->SetPosition(0, 10, -5.5f);
    GL_URLDummyCube->SetDirection(0, -4.0227e-7f, 1);
    GL_URLDummyCube->SetUp(1, 0, 0);
    GL_URLText = AddText(GL_URLDummyCube, "GL_URLText", 0.5f, SiteAddress);
    GL_URLText->SetPosition(0, -0.8f, 0);
    GL_URLText->SetDirection(0, 2.7806e-8f, 1);
    GL_URLText->SetUp(-1, 0, 0);
    GL_URLText->SetScale(0.2f, 0.2f, 0.1f);

    GL_FPSText = AddText(&root, "GL_FPSText", 1.0f, QStringLiteral("ABC"));
    GL_FPSText->SetPosition(-6.5f, 9, 9.5f);
    GL_FPSText->SetDirection(0, 0.886386f, 0.462946f);
    GL_FPSText->SetUp(0, 0.462946f, -0.886386f);
    GL_FPSText->SetScale(0.2f, 0.2f, 0.1f);

    GL_Flicuring = root.AddNewChild<TGLDummyCube>();
    GL_Flicuring->SetName(QStringLiteral("GL_Flicuring"));
    GL_Flicuring->SetPosition(0, -1, 11);
    GL_Flicuring->ShowAxes = true;

    GL_Camera = root.AddNewChild<TGLCamera>();
    GL_Camera->SetName(QStringLiteral("GL_Camera"));
    GL_Camera->SetPosition(0, 26, 9);
    GL_Camera->SetTargetObject(GL_Look);
    GL_Camera->DepthOfView = 1000;
    GL_Camera->FocalLength = 76;
    GL_Camera->CameraStyle = TGLCameraStyle::Custom;
    GL_Camera->OnCustomPerspective = &TOpenGLForm::GL_CameraCustomPerspective;
}

void TOpenGLForm::GL_CameraCustomPerspective(QMatrix4x4& projection, int, int) {
    projection.setToIdentity();
    projection.perspective(45.0f, 1.0f, 1.0f, 500.0f);
}

void TOpenGLForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated) {
        activated = true;
        FormActivate();
    }
}

void TOpenGLForm::FormActivate() {
    AttachToDesktop();
    if (Store)
        LoadConfig(Config, *Store);
    LoadLayout(QStringLiteral("Items"));
    Timer1.start();
}

void TOpenGLForm::FormDestroy() {
    // Only a loaded arrangement is written back: a form that never came up has
    // no items, and saving them would empty "Items.xml".
    LayoutSaveTimer.stop();
    if (IconItems && layoutLoaded) {
        itemsSaveFailed = false; // a failure at the end is reported even if shown before
        SaveLayout(QStringLiteral("Items"));
    }
    if (Store)
        SaveConfig(Config, *Store);
    Timer1.stop();
    SetRendering(false);
    AttachListNotifications(false);
    SysListView32.reset();
    MousePick.reset();
    if (IconItems)
        IconItems->MousePick = nullptr;
    IconItems.reset();
    // The viewer goes before the scene it draws.
    delete GLSceneViewer;
    GLSceneViewer = nullptr;
    PickView.reset();
    if (World) {
        NewtonDestroy(World);
        World = nullptr;
    }
    if (OpenGLForm == this)
        OpenGLForm.clear();
}

void TOpenGLForm::AttachToDesktop() {
    if (parentWidget())
        return;
    const quintptr desktop = FindDesktopListView();
    if (!desktop)
        return;
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(desktop));
    if (!foreign)
        return;
    foreign->setParent(nullptr);
    winId();
    if (QWindow* own = windowHandle()) {
        own->setParent(foreign);
        PlaceOnPrimaryWorkArea();
    }
}

void TOpenGLForm::ToggleDesktop() {
    if (isVisible()) {
        hide();
        SetRendering(false);
    } else {
        show();
        AttachToDesktop();
        SetRendering(true);
    }
}

void TOpenGLForm::PlaceOnPrimaryWorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setGeometry(screen->availableGeometry());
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
