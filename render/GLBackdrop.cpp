/*
 * Keeps the result of a frame's first draw steps, colour together with depth and stencil, in an
 * offscreen framebuffer, so that it can be blitted into a target instead of drawn again. A key
 * filled by Take copies what those steps depend on, and comparing two keys tells whether the kept
 * picture still fits. BeginKeeping leaves the offscreen framebuffer bound for the drawing,
 * EndKeeping then makes the picture valid and copies it out, and CopyInto can repeat that copy. An
 * incomplete framebuffer or a failed copy in EndKeeping disables the keeping, and BeginKeeping
 * refuses from then on.
 */
#include "render/GLBackdrop.h"

#include <algorithm>
#include <cstring>

namespace {
bool SameLight(const TGLLightState& a, const TGLLightState& b) {
    return a.Position == b.Position && a.SpotDirection == b.SpotDirection &&
           a.Ambient == b.Ambient && a.Diffuse == b.Diffuse && a.SpotCosCutOff == b.SpotCosCutOff &&
           a.Constant == b.Constant && a.Linear == b.Linear && a.Quadratic == b.Quadratic;
}

// Comparing First is meaningful because Take rewrites it to count from the key's own vertices.
bool SameCommand(const TGLDrawCommand& a, const TGLDrawCommand& b) {
    return a.Primitive == b.Primitive && a.First == b.First && a.Count == b.Count &&
           a.Model == b.Model && a.Material.SameAs(b.Material) &&
           a.Material.Picture == b.Material.Picture && a.Stage == b.Stage &&
           a.CullBackFaces == b.CullBackFaces && a.Layer == b.Layer;
}
} // namespace

void TGLBackdropKey::Take(const TGLFrame& frame, const std::vector<TGLDrawStep>& order,
                          size_t steps, int w, int h, const QColor& background,
                          const QVector4D& sceneAmbient) {
    Width = w;
    Height = h;
    Background = background;
    View = frame.View;
    Projection = frame.Projection;
    SceneAmbient = sceneAmbient;
    Lights = frame.Lights;
    Commands.clear();
    Vertices.clear();
    Marks.clear();
    // A mark step is not stored itself: it sets the flag of each draw after it, so Marks runs
    // parallel to Commands.
    bool marking = false;
    for (size_t i = 0; i < steps; ++i) {
        const TGLDrawStep& step = order[i];
        if (step.What == TGLDrawStep::MarkReceivers) {
            marking = true;
            continue;
        }
        TGLDrawCommand c = frame.Commands[step.Index];
        const auto first = frame.Vertices.begin() + c.First;
        // Vertices are repacked in draw order, so the same geometry compares equal wherever it lay
        // in the frame: draws of 6 and 3 vertices at 100 and 40 get First 0 and 6.
        c.First = static_cast<std::uint32_t>(Vertices.size());
        Vertices.insert(Vertices.end(), first, first + c.Count);
        Commands.push_back(std::move(c));
        Marks.push_back(marking);
    }
}

// The sizes are compared before memcmp, which keeps it within both arrays. It compares bytes, so
// 0.0 and -0.0 count as different.
bool TGLBackdropKey::operator==(const TGLBackdropKey& o) const {
    return Width == o.Width && Height == o.Height && Background == o.Background && View == o.View &&
           Projection == o.Projection && SceneAmbient == o.SceneAmbient &&
           std::equal(Lights.begin(), Lights.end(), o.Lights.begin(), o.Lights.end(), SameLight) &&
           std::equal(Commands.begin(), Commands.end(), o.Commands.begin(), o.Commands.end(),
                      SameCommand) &&
           Marks == o.Marks && Vertices.size() == o.Vertices.size() &&
           (Vertices.empty() || std::memcmp(Vertices.data(), o.Vertices.data(),
                                            Vertices.size() * sizeof(TGLVertex)) == 0);
}

bool TGLBackdrop::BeginKeeping(const TGLBackdropKey& key) {
    if (disabled)
        return false;
    // The old picture is about to be overwritten, so CopyInto must refuse until EndKeeping.
    ready = false;
    if (!framebuffer.Id()) {
        framebuffer = GLFramebuffer(gl);
        colour = GLRenderbuffer(gl);
        depthStencil = GLRenderbuffer(gl);
        // Zero sizes make the block below allocate storage for the new renderbuffers.
        width = height = 0;
    }
    if (width != key.Width || height != key.Height) {
        gl->glBindRenderbuffer(GL_RENDERBUFFER, colour.Id());
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, key.Width, key.Height);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, depthStencil.Id());
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, key.Width, key.Height);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Id());
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      colour.Id());
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      depthStencil.Id());
        width = key.Width;
        height = key.Height;
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Id());
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Disable();
        return false;
    }
    kept = key;
    return true;
}

bool TGLBackdrop::EndKeeping(GLuint target) {
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    // Set before the copy, since CopyInto refuses while it is false.
    ready = true;
    if (CopyInto(target))
        return true;
    Disable();
    return false;
}

bool TGLBackdrop::CopyInto(GLuint target) {
    if (!ready)
        return false;
    // Drains earlier errors, so that the check after the blit reports only this copy.
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Id());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // OpenGL blits depth and stencil only with GL_NEAREST and between matching formats; a target
    // with another format raises an error, returned as false.
    gl->glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                          GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                          GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    return gl->glGetError() == GL_NO_ERROR;
}

void TGLBackdrop::Disable() {
    disabled = true;
    ready = false;
    framebuffer = GLFramebuffer();
    colour = GLRenderbuffer();
    depthStencil = GLRenderbuffer();
    kept = TGLBackdropKey();
    last = TGLBackdropKey();
}
