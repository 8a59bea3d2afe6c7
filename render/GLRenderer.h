#pragma once
// Turns a scene into GL calls (OpenGL 3.3 core). The viewer owns one; a program that
// renders off screen (benchmarks) may own one too. Every GL object it makes is owned by
// a RAII member and freed when the renderer is destroyed, which must happen while its
// context is current.
//
// A frame is recorded first (RecordFrame: no GL, testable), then drawn. The last frame
// stays available for picking and unprojection.

#include "render/GLRenderContext.h"
#include "render/GLScene.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class TGLCanvas;

// Records the scene as seen by the camera in a view of `viewSize` pixels. With instanceBoxes
// false, picture boxes are recorded face by face instead of as instances (see
// TGLCube::BuildPictureBox). Takes the scene's lock while reading it.
void RecordFrame(TGLScene& scene, const TGLCamera* camera, QSize viewSize, TGLFrame& frame,
                 bool instanceBoxes = true);

// The window point (x, y from the bottom-left, depth 0 near .. 1 far) as a world point,
// like gluUnProject with the given matrices and viewport.
QVector3D UnprojectPoint(const QVector3D& window, const QMatrix4x4& view,
                         const QMatrix4x4& projection, const QRect& viewport);

struct TGLPickHit {
    TGLBaseSceneObject* Object = nullptr;
    float NearestDepth = 0; // window depth 0..1 of the object's nearest point in the rectangle
    float FarthestDepth = 0;
};

// Every object whose recorded scene geometry lies at least partly inside the rectangle
// (view pixels, origin top-left, right/bottom exclusive), occluded or not, each once,
// nearest first.
std::vector<TGLPickHit> PickObjects(const TGLFrame& frame, QSize viewSize, const QRect& rect);

// The part of the view (view pixels, origin top-left) that the frame's scene geometry of the
// object and its children covers; empty when none of it is in view.
QRect ObjectViewRect(const TGLFrame& frame, QSize viewSize, const TGLBaseSceneObject* object);

class TGLRenderer {
public:
    TGLRenderer();
    // With its context current: pictures that only this renderer held (TGLPicture) get their
    // pixels back.
    ~TGLRenderer();
    TGLRenderer(const TGLRenderer&) = delete;
    TGLRenderer& operator=(const TGLRenderer&) = delete;

    // With a current 3.3 core (or later) context. False when shaders cannot be built.
    bool Initialize();
    // Picture boxes drawn instanced (true), or face by face as other objects (for comparison).
    bool InstanceBoxes = true;
    // Limits a frame to the part of the view (view pixels, origin top-left) inside `Before`
    // and what the object now covers (ObjectViewRect): the framebuffer keeps the rest of the
    // last picture. For a change that shows nowhere else (the object casts no shadow and lights
    // nothing).
    struct TLimit {
        const TGLBaseSceneObject* Object = nullptr;
        QRect Before;
    };
    // Draws into the bound framebuffer, whose size is viewSize x devicePixelRatio, all of it or,
    // with `limit`, only that part. postRender, when set, draws over the picture.
    void Render(TGLScene& scene, const TGLCamera* camera, QSize viewSize, qreal devicePixelRatio,
                const QColor& background, const std::function<void(TGLCanvas&)>& postRender = {},
                const TLimit* limit = nullptr);
    // The part the last Render drew when it was limited (view pixels); empty after a whole frame.
    QRect LastLimit() const { return lastLimit; }
    const TGLFrame& LastFrame() const { return frame; }

    // Time spent in the last Render: recording the scene (our CPU work) and issuing GL calls
    // (driver CPU work up to the end of the frame's calls), in milliseconds.
    double LastRecordMs() const { return recordMs; }
    double LastSubmitMs() const { return submitMs; }
    // GL draw calls the last Render issued.
    int LastDrawCalls() const { return drawCalls; }

    // For measuring only: with MeasurePasses set, Render waits for the driver after each part
    // of the frame (glFinish, which slows the frame down) and keeps the time each kind of part
    // took, in milliseconds, in the order first met.
    bool MeasurePasses = false;
    struct TPassTime {
        const char* Name;
        double Ms;
    };
    const std::vector<TPassTime>& LastPassTimes() const { return passTimes; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    TGLFrame frame;
    QRect lastLimit;
    double recordMs = 0, submitMs = 0;
    int drawCalls = 0;
    std::vector<TPassTime> passTimes;
};
