#pragma once
// The still part of a frame kept from one frame to the next; internal to the scene library.
//
// A frame begins with geometry that seldom changes: the room's floor and walls, lit, with
// their pixels marked as shadow receivers in the stencil. On a software rasteriser shading
// them is most of a frame. The renderer draws that part once into a framebuffer of its own
// and then copies its colour, depth and stencil into the frame (one blit) for as long as the
// part stays the same: the same geometry, materials, lights, matrices, size and background.
// The copy is exact (same formats, pixel for pixel), so the picture does not change.
//
// A part that changes every frame is not kept: it must have been the same in two frames
// running before it is drawn apart, so a changing part costs nothing more than before.
//
// Made, used and destroyed by the renderer with its context current.

#include "render/GLDrawOrder.h"
#include "render/GLName.h"
#include "render/GLRenderContext.h"

#include <QColor>
#include <QMatrix4x4>
#include <QVector4D>

#include <cstdint>
#include <vector>

using GLFramebuffer = TGLName<&GLGenOne<&TGLFunctions::glGenFramebuffers>,
                              &GLDeleteOne<&TGLFunctions::glDeleteFramebuffers>>;
using GLRenderbuffer = TGLName<&GLGenOne<&TGLFunctions::glGenRenderbuffers>,
                               &GLDeleteOne<&TGLFunctions::glDeleteRenderbuffers>>;

// What the still part of a frame is drawn from; two equal keys draw the same pixels.
struct TGLBackdropKey {
    int Width = 0, Height = 0; // framebuffer pixels
    QColor Background;
    QMatrix4x4 View, Projection;
    QVector4D SceneAmbient;
    std::vector<TGLLightState> Lights;
    std::vector<TGLDrawCommand> Commands; // First rebased onto Vertices
    std::vector<TGLVertex> Vertices;
    std::vector<bool> Marks; // per command: drawn as a shadow receiver

    // The first `steps` commands of the frame's draw order (each an opaque command or the
    // start of a shadow stage's receivers).
    void Take(const TGLFrame& frame, const std::vector<TGLDrawStep>& order, size_t steps, int width,
              int height, const QColor& background, const QVector4D& sceneAmbient);
    bool operator==(const TGLBackdropKey& other) const;
};

class TGLBackdrop {
public:
    void Initialize(TGLFunctions* functions) { gl = functions; }
    // The kept picture fits `key`.
    bool Holds(const TGLBackdropKey& key) const { return ready && kept == key; }
    // Whether the part should be drawn apart now: it was the same in the frame before.
    bool Steady(const TGLBackdropKey& key) const { return last == key; }
    void Remember(TGLBackdropKey&& key) { last = std::move(key); }
    // Binds the kept framebuffer (made or resized to the key's size) to draw the part into;
    // false when it cannot be made (the caller draws the frame as usual).
    bool BeginKeeping(const TGLBackdropKey& key);
    // The part is drawn: binds `target` again and copies the part into it. False (and
    // nothing kept) when the copy failed: the formats differ.
    bool EndKeeping(GLuint target);
    // Copies the kept part into the bound framebuffer `target` (within the scissor box, when
    // the test is on). False when the copy failed.
    bool CopyInto(GLuint target);
    // Nothing is kept any more, and nothing will be (the framebuffers cannot be copied).
    void Disable();
    bool Disabled() const { return disabled; }

private:
    TGLFunctions* gl = nullptr;
    GLFramebuffer framebuffer;
    GLRenderbuffer colour, depthStencil;
    int width = 0, height = 0;
    bool ready = false, disabled = false;
    TGLBackdropKey kept, last;
};
