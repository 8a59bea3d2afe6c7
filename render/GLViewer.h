#pragma once
// The scene viewer: a QOpenGLWidget (24-bit depth, 8-bit stencil, OpenGL 3.3 core).
//
//   auto* viewer = new TGLSceneViewer(parent);
//   viewer->SetScene(&scene);
//   viewer->SetCamera(camera);
//   connect(viewer, &TGLSceneViewer::PostRender, [&](TGLCanvas& c) { ... });
//   viewer->setEnabled(false);   // draws nothing new; pointer events go to the parent
//   viewer->RenderIfChanged();   // draws only when the picture would differ from the last
//   QVector3D p = viewer->Unproject(x, viewer->height() - y, 0.0f);
//   auto hits = viewer->GetPickedObjects(QRect(10, 10, 50, 50));
//
// UI thread only. Scene and camera are not owned; the camera is dropped when destroyed.

#include "render/GLRenderer.h"
#include "render/GLScene.h"

#include <QElapsedTimer>
#include <QOpenGLWidget>

class TGLSceneViewer : public QOpenGLWidget, private TGLObjectWatcher {
    Q_OBJECT
public:
    explicit TGLSceneViewer(QWidget* parent = nullptr);
    ~TGLSceneViewer() override;

    void SetScene(TGLScene* value) { scene = value; }
    TGLScene* Scene() const { return scene; }
    void SetCamera(TGLCamera* value);
    TGLCamera* Camera() const { return camera; }
    void SetBackgroundColor(const QColor& value);
    QColor BackgroundColor() const { return background; }

    // Frames drawn since the last reset, and their rate over the time since then. A frame
    // whose picture would equal the last one is not drawn (RenderIfChanged), and not counted.
    int FrameCount() const { return frames; }
    // Pictures put into the framebuffer since the viewer was made (a cleared picture when there
    // is nothing to draw counts too); never reset.
    quint64 PicturesDrawn() const { return picturesDrawn; }
    double FramesPerSecond() const;
    // Stencil bits of the framebuffer the view draws into (0 before its first show, or
    // without a stencil buffer: then no shadow shows). Makes the view's context current.
    int StencilBits();
    void ResetPerformanceMonitor();

    // View point (x, y from the bottom-left, in view pixels; depth 0 near .. 1 far) to a
    // world point, with the matrices of the last render (or of the camera as it stands
    // when nothing was rendered yet).
    QVector3D Unproject(float x, float y, float depth) const;
    int ViewHeight() const { return height(); }
    QMatrix4x4 ViewMatrix() const;
    QMatrix4x4 ProjectionMatrix() const;

    // Objects drawn in the last frame inside the rectangle (view pixels, origin top-left),
    // hidden behind others or not, each once, nearest first.
    std::vector<TGLPickHit> GetPickedObjects(const QRect& rect) const;

    // Renders now (when enabled and shown) rather than at the next paint event.
    void Render();
    // Renders now when the picture is out of date: the scene changed since the last picture
    // (TGLScene::Changes), the view's size or background did, or Invalidate was called.
    // Returns whether it rendered.
    bool RenderIfChanged();
    bool PictureOutdated() const;
    // Draws one picture now when it is out of date, even while the view is disabled (asleep):
    // a change made while nothing runs (the pointer left the room and its caption went) is
    // shown without waking the loop. Returns whether it drew at once; when Qt defers the
    // paint (a composition came less than a refresh period before), the picture is drawn as
    // soon as Qt paints.
    bool RenderOnceIfChanged();
    // The picture is out of date for a reason the scene cannot see (an overlay drawn in
    // PostRender changed): the next chance draws it again.
    void Invalidate() { invalidated = true; }
    // Makes a change that shows only where the object and its children are drawn (they cast
    // no shadow and light nothing). When the picture was up to date before it and nothing else
    // changes before the next picture, that picture is drawn only where the object was and is.
    void ChangeOnly(const TGLBaseSceneObject* object, const std::function<void()>& change);
    // The part of the view (view pixels, origin top-left) the last picture was drawn in; the
    // whole view unless it was limited by ChangeOnly.
    QRect LastPictureRect() const { return lastPictureRect; }
    // Picture boxes drawn instanced (the default) or face by face (see TGLRenderer).
    void SetInstanceBoxes(bool value);
    // The current picture (renders first when nothing was drawn at this size yet).
    QImage Grab();
    // Set when the GL context lacks what the renderer needs (shaders did not build).
    bool Failed() const { return failed; }
    const TGLRenderer* Renderer() const { return renderer.get(); }
    // Null until the viewer's GL context is made; use it with that context current.
    TGLRenderer* Renderer() { return renderer.get(); }

Q_SIGNALS:
    // After each rendered frame, with a canvas over the picture.
    void PostRender(TGLCanvas& canvas);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    bool event(QEvent* e) override;

private:
    void WatchedObjectDestroyed(TGLBaseSceneObject* object) override;
    void ReleaseGL();

    TGLScene* scene = nullptr;
    TGLCamera* camera = nullptr;
    QColor background = Qt::black;
    std::unique_ptr<TGLRenderer> renderer;
    bool failed = false;
    bool freshSize = true;
    bool invalidated = true;
    bool instanceBoxes = true;
    // One picture is drawn although the view is disabled (RenderOnceIfChanged).
    bool drawOnce = false;
    bool stencilChecked = false;
    // The scene's change count when the last picture was drawn.
    std::uint64_t drawnChanges = 0;
    // A change made by ChangeOnly and not drawn yet: the object, what it covered in the last
    // picture, and the scene's change count right after it.
    const TGLBaseSceneObject* limitObject = nullptr;
    QRect limitBefore;
    std::uint64_t limitChanges = 0;
    QRect lastPictureRect;
    int frames = 0;
    quint64 picturesDrawn = 0;
    QElapsedTimer fpsClock;
    // With LUMIROOM_FRAME_LOG set, each second of drawing is told on the standard error: the
    // frames drawn, the time our renderer and the driver took for them (the driver waited for),
    // and the time Qt took to put them on the window.
    struct TFrameLog {
        bool On = false;
        QElapsedTimer Since;
        int Frames = 0;
        double DrawMs = 0, ShowMs = 0;
    } frameLog;
};
