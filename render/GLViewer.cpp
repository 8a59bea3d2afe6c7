#include "render/GLViewer.h"

#include "render/GLCanvas.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <unordered_set>

TGLSceneViewer::TGLSceneViewer(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setAlphaBufferSize(8);
    setFormat(format);
    // The framebuffer keeps its picture between paints. A sleeping (disabled) view
    // draws nothing new, yet the window system asks it to repaint whenever it is
    // exposed (another window passed over it, a menu closed, the screen was locked):
    // with the default behaviour Qt would discard the framebuffer after each
    // composition and those repaints would show an empty (black) picture. Keeping
    // it costs nothing here and is cheaper than re-rendering the scene, which would
    // wake the renderer on every exposure.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setMouseTracking(true);
    fpsClock.start();
    frameLog.On = qEnvironmentVariableIsSet("LUMIROOM_FRAME_LOG");
}

TGLSceneViewer::~TGLSceneViewer() {
    SetCamera(nullptr);
    ReleaseGL();
    // The base class destroys the context after this part of the object is gone.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

void TGLSceneViewer::SetBackgroundColor(const QColor& value) {
    if (value == background)
        return;
    background = value;
    invalidated = true;
}

void TGLSceneViewer::SetInstanceBoxes(bool value) {
    if (value == instanceBoxes)
        return;
    instanceBoxes = value;
    invalidated = true;
}

bool TGLSceneViewer::PictureOutdated() const {
    return invalidated || freshSize || !scene || scene->Changes() != drawnChanges;
}

void TGLSceneViewer::ChangeOnly(const TGLBaseSceneObject* object,
                                const std::function<void()>& change) {
    // Every object of the last frame still exists while nothing has changed since it.
    const bool upToDate = !PictureOutdated() && renderer && !failed;
    limitObject = nullptr;
    if (upToDate)
        limitBefore = ObjectViewRect(renderer->LastFrame(), size(), object);
    change();
    if (upToDate && scene) {
        limitObject = object;
        limitChanges = scene->Changes();
    }
}

bool TGLSceneViewer::RenderIfChanged() {
    if (!PictureOutdated() || !isVisible())
        return false;
    Render();
    return true;
}

bool TGLSceneViewer::RenderOnceIfChanged() {
    if (!PictureOutdated() || !isVisible())
        return false;
    drawOnce = true;
    // Qt makes a repaint that comes within a refresh period of the window's last composition
    // an update, drawn from the event loop: the picture is then drawn there, and drawOnce
    // stays set until it is (paintGL clears it).
    repaint();
    return !drawOnce;
}

void TGLSceneViewer::ReleaseGL() {
    if (!renderer)
        return;
    // GL objects are freed in their own context.
    if (context() && context()->isValid()) {
        makeCurrent();
        renderer.reset();
        doneCurrent();
    } else {
        renderer.reset();
    }
}

void TGLSceneViewer::SetCamera(TGLCamera* value) {
    if (camera)
        camera->RemoveWatcher(this);
    camera = value;
    if (camera)
        camera->AddWatcher(this);
}

void TGLSceneViewer::WatchedObjectDestroyed(TGLBaseSceneObject* object) {
    if (object == camera)
        camera = nullptr;
}

double TGLSceneViewer::FramesPerSecond() const {
    const double seconds = static_cast<double>(fpsClock.nsecsElapsed()) / 1e9;
    return seconds > 0 ? frames / seconds : 0.0;
}

void TGLSceneViewer::ResetPerformanceMonitor() {
    frames = 0;
    fpsClock.restart();
}

void TGLSceneViewer::initializeGL() {
    renderer = std::make_unique<TGLRenderer>();
    failed = !renderer->Initialize();
    if (failed)
        qWarning("TGLSceneViewer: OpenGL 3.3 core is not available; the view stays empty");
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLSceneViewer::ReleaseGL,
            Qt::DirectConnection);
}

int TGLSceneViewer::StencilBits() {
    if (!context())
        return 0;
    makeCurrent();
    auto* f = context()->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    GLint type = GL_NONE;
    f->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    GLint bits = 0;
    if (type != GL_NONE)
        f->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                 GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits);
    return bits;
}

void TGLSceneViewer::resizeGL(int, int) {
    freshSize = true;
}

void TGLSceneViewer::paintGL() {
    // Disabled, the picture stays as it was (the framebuffer is kept between paints); a new
    // framebuffer (first show, resize, another screen's pixel ratio) still gets one picture
    // so that it never shows garbage.
    if (!isEnabled() && !freshSize && !drawOnce)
        return;
    drawOnce = false;
    // The shadows are stencil volumes: without a stencil buffer they cannot show. Qt gives the
    // widget's framebuffer one of its own on every platform; say so should it ever not.
    if (!stencilChecked && renderer && !failed) {
        stencilChecked = true;
        if (StencilBits() == 0)
            qWarning("TGLSceneViewer: the view's framebuffer has no stencil buffer; shadows "
                     "cannot show");
    }
    const bool limited =
        limitObject && !freshSize && !invalidated && scene && scene->Changes() == limitChanges;
    const TGLRenderer::TLimit limit{limitObject, limitBefore};
    limitObject = nullptr;
    freshSize = false;
    invalidated = false;
    ++picturesDrawn;
    // Read before the scene is: a change made while it is drawn is drawn next time.
    drawnChanges = scene ? scene->Changes() : 0;
    if (!renderer || failed || !scene) {
        auto* f = context()->functions();
        f->glClearColor(static_cast<float>(background.redF()),
                        static_cast<float>(background.greenF()),
                        static_cast<float>(background.blueF()), 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return;
    }
    std::function<void(TGLCanvas&)> post;
    if (receivers(SIGNAL(PostRender(TGLCanvas&))) > 0)
        post = [this](TGLCanvas& canvas) {
            Q_EMIT PostRender(canvas);
        };
    renderer->InstanceBoxes = instanceBoxes;
    QElapsedTimer drawing;
    drawing.start();
    renderer->Render(*scene, camera, size(), devicePixelRatioF(), background, post,
                     limited ? &limit : nullptr);
    if (frameLog.On) {
        context()->functions()->glFinish();
        frameLog.DrawMs += static_cast<double>(drawing.nsecsElapsed()) / 1e6;
    }
    lastPictureRect = limited ? renderer->LastLimit() : rect();
    ++frames;
}

bool TGLSceneViewer::event(QEvent* e) {
    // Disabled, the pointer passes through to whatever lies below (the parent), so that a
    // move over a sleeping view reaches the form that wakes it.
    if (e->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    return QOpenGLWidget::event(e);
}

void TGLSceneViewer::Render() {
    if (!isVisible())
        return;
    if (!frameLog.On) {
        repaint();
        return;
    }
    QElapsedTimer showing;
    showing.start();
    const double drawnBefore = frameLog.DrawMs;
    repaint();
    frameLog.ShowMs +=
        static_cast<double>(showing.nsecsElapsed()) / 1e6 - (frameLog.DrawMs - drawnBefore);
    ++frameLog.Frames;
    if (!frameLog.Since.isValid())
        frameLog.Since.start();
    if (frameLog.Since.elapsed() >= 1000) {
        const double n = frameLog.Frames;
        qInfo("frames: %.1f/s, drawing %.1f ms, showing %.1f ms a frame",
              n * 1000.0 / static_cast<double>(frameLog.Since.elapsed()), frameLog.DrawMs / n,
              frameLog.ShowMs / n);
        frameLog = TFrameLog{true, {}, 0, 0, 0};
        frameLog.Since.start();
    }
}

QImage TGLSceneViewer::Grab() {
    if (freshSize)
        update();
    return grabFramebuffer();
}

QMatrix4x4 TGLSceneViewer::ViewMatrix() const {
    if (renderer && renderer->LastFrame().Commands.size() + renderer->LastFrame().Stages.size() > 0)
        return renderer->LastFrame().View;
    return camera ? camera->ViewMatrix() : QMatrix4x4();
}

QMatrix4x4 TGLSceneViewer::ProjectionMatrix() const {
    if (renderer && renderer->LastFrame().Commands.size() + renderer->LastFrame().Stages.size() > 0)
        return renderer->LastFrame().Projection;
    return camera ? camera->ProjectionMatrix(width(), height()) : QMatrix4x4();
}

QVector3D TGLSceneViewer::Unproject(float x, float y, float depth) const {
    return UnprojectPoint(QVector3D(x, y, depth), ViewMatrix(), ProjectionMatrix(),
                          QRect(0, 0, width(), height()));
}

namespace {
void CollectObjects(const TGLBaseSceneObject& parent,
                    std::unordered_set<const TGLBaseSceneObject*>& into) {
    for (int i = 0; i < parent.Count(); ++i) {
        into.insert(parent.Child(i));
        CollectObjects(*parent.Child(i), into);
    }
}
} // namespace

std::vector<TGLPickHit> TGLSceneViewer::GetPickedObjects(const QRect& rect) const {
    if (!renderer || !scene)
        return {};
    std::vector<TGLPickHit> hits = PickObjects(renderer->LastFrame(), size(), rect);
    // Objects deleted since the last frame are not reported.
    std::unordered_set<const TGLBaseSceneObject*> live;
    {
        auto lock = scene->Lock();
        CollectObjects(scene->Objects(), live);
    }
    std::erase_if(hits, [&](const TGLPickHit& h) { return !live.contains(h.Object); });
    return hits;
}
