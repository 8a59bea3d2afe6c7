#pragma once
// Stencil shadow volumes drawn into a frame (the Shadow stages of TGLFrame); internal to the
// scene library. The renderer brackets a stage's receivers with MarkReceivers and Darken:
//
//   shadows.MarkReceivers();
//   ... the receivers (the opaque geometry of the stage) ...
//   drawCalls += shadows.Darken(stage, viewProjection, area);
//
// Darken counts, light by light, the volumes in front of each receiver pixel (z-fail, so that
// an eye inside a volume is no trouble) and darkens the pixels that lie in one. It works only
// inside the screen box of the light's volumes and of the frame's own area.
//
// Made, used and destroyed by the renderer with its context current.

#include "render/GLFrameArea.h"
#include "render/GLName.h"

#include <QMatrix4x4>

struct TGLFrameStage;

class TGLShadowPass {
public:
    // False when the program cannot be built.
    bool Initialize(TGLFunctions* functions);
    // A frame begins with its stencil clear (cleared, or copied from a clear one).
    void FrameStarted();
    // The following geometry marks its pixels as receivers: only they may be darkened.
    void MarkReceivers();
    // Ends the receivers and darkens them by the stage's volumes. Leaves the stencil test off,
    // the receivers' marks in the stencil (the next MarkReceivers clears them), depth test
    // (less or equal) and writes on, depth clamp off, and its own program and vertex array
    // bound: the caller binds its own again. The draw calls it issued.
    int Darken(const TGLFrameStage& stage, const QMatrix4x4& viewProjection,
               const TGLFrameArea& area);

private:
    TGLFunctions* gl = nullptr;
    GLProgram program;
    GLint viewProjectionAt = -1, colourAt = -1;
    GLVertexArray volumeVao, quadVao;
    GLBuffer volumeVbo, quadVbo;
    bool receiversLeft = false;
};
