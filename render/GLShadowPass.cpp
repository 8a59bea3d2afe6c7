#include "render/GLShadowPass.h"

#include "render/GLProgramBuild.h"
#include "render/GLRenderContext.h"
#include "render/GLShaders.h"

#include <cmath>
#include <span>
#include <utility>

namespace {
// Stencil while a shadow volume is drawn: the top bit marks its receivers' pixels, the
// low bits count the volumes that the visible surface lies in.
constexpr GLuint kReceiverBit = 0x80;
constexpr GLuint kCountBits = 0x7F;

// The screen box (framebuffer pixels, a pixel's margin around) of one light's volume
// triangles, or the whole viewport when some of them reach behind the eye.
TGLFrameArea::TBox VolumeBox(std::span<const QVector4D> vertices, const QMatrix4x4& viewProjection,
                             const TGLFrameArea& area) {
    TGLFrameArea::TBox box{area.Width, area.Height, 0, 0};
    for (const QVector4D& v : vertices) {
        const QVector4D c = viewProjection * v;
        if (c.w() <= 1e-4f)
            return {0, 0, area.Width, area.Height};
        const float x = (c.x() / c.w() * 0.5f + 0.5f) * area.Width;
        const float y = (c.y() / c.w() * 0.5f + 0.5f) * area.Height;
        box.X0 = std::min(box.X0, static_cast<int>(std::floor(x)) - 1);
        box.Y0 = std::min(box.Y0, static_cast<int>(std::floor(y)) - 1);
        box.X1 = std::max(box.X1, static_cast<int>(std::ceil(x)) + 1);
        box.Y1 = std::max(box.Y1, static_cast<int>(std::ceil(y)) + 1);
    }
    return box;
}
} // namespace

bool TGLShadowPass::Initialize(TGLFunctions* functions) {
    gl = functions;
    program = GLProgram(gl);
    if (!BuildProgram(gl, program, kShadowVertex, kShadowFragment))
        return false;
    viewProjectionAt = gl->glGetUniformLocation(program.Id(), "uViewProjection");
    colourAt = gl->glGetUniformLocation(program.Id(), "uColour");

    volumeVao = GLVertexArray(gl);
    volumeVbo = GLBuffer(gl);
    gl->glBindVertexArray(volumeVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, volumeVbo.Id());
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QVector4D), nullptr);

    // The darkening quad covers the whole view (clip space); the scissor box bounds it.
    static const QVector4D quad[6] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1},
                                      {-1, -1, 0, 1}, {1, 1, 0, 1},  {-1, 1, 0, 1}};
    quadVao = GLVertexArray(gl);
    quadVbo = GLBuffer(gl);
    gl->glBindVertexArray(quadVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, quadVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QVector4D), nullptr);
    gl->glBindVertexArray(0);
    return true;
}

void TGLShadowPass::FrameStarted() {
    receiversLeft = false;
}

void TGLShadowPass::MarkReceivers() {
    if (receiversLeft) {
        // An earlier stage's receivers are no receivers of this one.
        gl->glStencilMask(0xFF);
        gl->glClearStencil(0);
        gl->glClear(GL_STENCIL_BUFFER_BIT);
        receiversLeft = false;
    }
    gl->glEnable(GL_STENCIL_TEST);
    gl->glStencilMask(kReceiverBit);
    gl->glStencilFunc(GL_ALWAYS, static_cast<GLint>(kReceiverBit), kReceiverBit);
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

int TGLShadowPass::Darken(const TGLFrameStage& stage, const QMatrix4x4& viewProjection,
                          const TGLFrameArea& area) {
    gl->glDisable(GL_STENCIL_TEST);
    receiversLeft = true;
    if (stage.ShadowVertices.empty())
        return 0;
    int drawCalls = 0;
    gl->glUseProgram(program.Id());
    gl->glBindVertexArray(volumeVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, volumeVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(stage.ShadowVertices.size() * sizeof(QVector4D)),
                     stage.ShadowVertices.data(), GL_STREAM_DRAW);
    const QMatrix4x4 identity;

    gl->glEnable(GL_STENCIL_TEST);
    gl->glEnable(GL_DEPTH_CLAMP);
    std::uint32_t begin = 0;
    for (const std::uint32_t end : stage.LightSplits) {
        const std::uint32_t first = std::exchange(begin, end);
        if (end <= first)
            continue;
        const std::span<const QVector4D> volume(stage.ShadowVertices.data() + first, end - first);
        // Work only where the volumes can show.
        const TGLFrameArea::TBox box = area.Clip(VolumeBox(volume, viewProjection, area));
        if (box.Empty())
            continue;
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(box.X0, box.Y0, box.X1 - box.X0, box.Y1 - box.Y0);

        // Count, per pixel, the volumes that lie behind the visible surface (z-fail).
        gl->glBindVertexArray(volumeVao.Id());
        gl->glUniformMatrix4fv(viewProjectionAt, 1, GL_FALSE, viewProjection.constData());
        gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl->glDepthMask(GL_FALSE);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glDepthFunc(GL_LESS);
        gl->glDisable(GL_CULL_FACE);
        gl->glDisable(GL_BLEND);
        gl->glStencilMask(kCountBits);
        gl->glStencilFunc(GL_ALWAYS, 0, 0xFF);
        gl->glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        gl->glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
        gl->glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first),
                         static_cast<GLsizei>(volume.size()));
        ++drawCalls;

        // Darken receiver pixels whose count is not zero: stencil > receiver bit. The same
        // quad sets every count in the box back to zero for the next light (the receiver bit
        // stays), which saves clearing them.
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glEnable(GL_BLEND);
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        gl->glStencilFunc(GL_LESS, kReceiverBit, 0xFF);
        gl->glStencilMask(kCountBits);
        gl->glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        gl->glUniformMatrix4fv(viewProjectionAt, 1, GL_FALSE, identity.constData());
        const QVector4D& dc = stage.DarkeningColor;
        gl->glUniform4f(colourAt, dc.x(), dc.y(), dc.z(), dc.w());
        gl->glBindVertexArray(quadVao.Id());
        gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        ++drawCalls;
        area.RestoreScissor(gl);
    }
    // The counts are zero again; the receivers' marks go when another stage begins.
    receiversLeft = true;
    gl->glStencilMask(0xFF);
    gl->glDisable(GL_STENCIL_TEST);
    gl->glDisable(GL_DEPTH_CLAMP);
    gl->glDepthMask(GL_TRUE);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    return drawCalls;
}
