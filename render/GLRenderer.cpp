/*
 * Turns a scene into one OpenGL picture: Render records the scene into a frame, plans the order of
 * its steps, then runs the GL calls in a fixed sequence. Still opaque steps are copied from a kept
 * backdrop or drawn, followed by the remaining steps, labels, overlays and the caller's canvas.
 * The helpers share the bound program, its uniform locations, the main vertex array and the buffer
 * holding the frame's vertices, so whatever binds something else must put these back. Programs and
 * textures are made on first need and kept between frames; textures that go unused are dropped at
 * a frame's end.
 */
#include "render/GLRenderer.h"

#include "render/GLBackdrop.h"
#include "render/GLBoxPass.h"
#include "render/GLCanvas.h"
#include "render/GLDrawOrder.h"
#include "render/GLFrameArea.h"
#include "render/GLLabelPass.h"
#include "render/GLName.h"
#include "render/GLProgramBuild.h"
#include "render/GLShaders.h"
#include "render/GLShadowPass.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {
using GL = TGLFunctions;

GLint MinFilterOf(TGLMinFilter f) {
    switch (f) {
    case TGLMinFilter::Nearest:
        return GL_NEAREST;
    case TGLMinFilter::Linear:
        return GL_LINEAR;
    case TGLMinFilter::NearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case TGLMinFilter::LinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case TGLMinFilter::NearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case TGLMinFilter::LinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    // Reached only by a value outside the enumeration; plain linear filtering needs no mipmaps.
    return GL_LINEAR;
}

// The numbers go to the uTexMode uniform as they are, so they must stay in step with the shader
// text that reads it.
int TexModeOf(TGLTextureMode m) {
    switch (m) {
    case TGLTextureMode::Decal:
        return 0;
    case TGLTextureMode::Modulate:
        return 1;
    case TGLTextureMode::Replace:
        return 2;
    }
    return 0;
}

// View pixels (origin top-left) to clip space: overlays and the canvas over the picture.
QMatrix4x4 PixelProjection(QSize viewSize) {
    QMatrix4x4 pixels;
    // Bottom and top are swapped so that y runs down. In an 800 by 600 view, (0, 0) lands on clip
    // (-1, 1) and (800, 600) on (1, -1).
    pixels.ortho(0, static_cast<float>(viewSize.width()), static_cast<float>(viewSize.height()), 0,
                 -1, 1);
    return pixels;
}

// Passes the canvas's triangles and lines on to one function, whose last argument is true for
// filled triangles and false for lines. DrawCanvas hands it a lambda that captures its locals by
// reference, so the canvas must not outlive that call.
class RendererCanvas : public TGLCanvas {
public:
    RendererCanvas(QSize viewSize,
                   std::function<void(const std::vector<QPointF>&, const QVector4D&, bool)> drawer)
        : TGLCanvas(viewSize), draw(std::move(drawer)) {}

protected:
    void DrawTriangles(const std::vector<QPointF>& points, const QVector4D& colour) override {
        draw(points, colour, true);
    }
    void DrawLines(const std::vector<QPointF>& points, const QVector4D& colour) override {
        draw(points, colour, false);
    }

private:
    std::function<void(const std::vector<QPointF>&, const QVector4D&, bool)> draw;
};
} // namespace

// ---------------------------------------------------------------------------

// The main program draws the scene's geometry, the overlays, the canvas and (instanced) the
// picture boxes; the shadow pass has a program of its own.
struct TGLRenderer::Private {
    GL* gl = nullptr;
    QOpenGLContext* context = nullptr;
    // MainProgram fills this by position, not by name: a location added, removed or moved here
    // must change at the same place in that list, or each later uniform gets its neighbour's
    // location.
    struct TUniforms {
        GLint mvp, model, normalMatrix, lit, ambient, diffuse, emission, backDiffuse, sceneAmbient,
            lightPos, lightSpotDir, lightSpotCos, lightAmbient, lightDiffuse, lightAtten, textured,
            texMode, opaqueAlpha, alphaTest, texture, brightness, viewProjection, pictures;
    };
    // The main program made for plain geometry or picture boxes and a number of lights, each
    // made when first needed; with the frame whose lights it was last given.
    struct TMainProgram {
        GLProgram program;
        TUniforms u{};
        // Frame numbers start at 1, because BeginFrame counts up before drawing, so 0 means that
        // no frame's lights have been given yet.
        std::uint64_t lightsOfFrame = 0;
    };
    // Keyed by the instanced flag and the number of lights. Pointers to the elements stay valid
    // while others are added, which `main` relies on.
    std::unordered_map<int, TMainProgram> mainPrograms;
    // Null between frames, since EndFrame unbinds the program. UseMain binds only when the program
    // it wants differs from this one, so code that binds another program directly must bind this
    // one again itself.
    TMainProgram* main = nullptr; // the one in use
    TUniforms u{};                // its uniforms
    // The lights of the frame being drawn, which every main program it uses is given.
    const TGLFrame* lightsFrame = nullptr;
    QVector4D lightsAmbient;
    GLVertexArray mainVao;
    GLBuffer mainVbo, canvasVbo;
    TGLShadowPass shadows;
    TGLBackdrop backdrop;
    TGLBackdropKey backdropKey;
    TGLBoxPass boxes;
    TGLLabelPass labels;
    // Plain textures of the materials by their picture's serial, with the frame that last used
    // each.
    struct TextureEntry {
        GLTexture texture;
        std::uint64_t lastUsed = 0;
    };
    // The serial is the whole key: two materials with the same picture serial share one texture,
    // even when their filters or texture modes differ.
    std::unordered_map<std::uint64_t, TextureEntry> textures;

    std::uint64_t frameNumber = 0;
    // With measuring on: the driver waited for after each part, and its time kept by name.
    bool measure = false;
    QElapsedTimer passClock;
    std::vector<TGLRenderer::TPassTime>* passTimes = nullptr;
    // Charges the time since the previous call to `name`, so it is called after the work it names.
    // Repeated names within a frame add up: two shadow stages give one "shadow" entry. The name's
    // pointer is kept, so pass string literals. Without glFinish the clock would measure only how
    // fast the calls were queued.
    void Pass(const char* name) {
        if (!measure)
            return;
        gl->glFinish();
        const double ms = static_cast<double>(passClock.nsecsElapsed()) / 1e6;
        passClock.restart();
        for (auto& p : *passTimes)
            if (std::strcmp(p.Name, name) == 0) {
                p.Ms += ms;
                return;
            }
        passTimes->push_back({name, ms});
    }
    // The frame being drawn: its calls, where it draws, its order.
    int drawCalls = 0;
    TGLFrameArea area;
    TGLDrawOrder order;

    bool Initialize();
    TMainProgram* MainProgram(bool instanced, int lights);
    // Binds the main program for plain geometry or picture boxes and this frame's lights.
    void UseMain(bool instanced);
    void SetupVertexLayout();
    // Every plain draw of a frame goes through here, so that the frame's calls are counted.
    void DrawArrays(GLenum mode, GLint first, GLsizei count) {
        ++drawCalls;
        gl->glDrawArrays(mode, first, count);
    }
    GLuint TextureFor(const TGLMaterialState& m);
    void PurgeTextures();
    void SetLights(const TGLFrame& frame, const QVector4D& sceneAmbient);
    void ApplyMaterial(const TGLMaterialState& m, bool transparentPass);
    void Draw(const TGLDrawCommand& c, const QMatrix4x4& viewProjection, bool transparentPass);
    void DrawBoxes(const TGLFrame& frame, std::uint32_t batch, const QMatrix4x4& viewProjection,
                   bool transparentPass);

    // The parts of a frame, in the order Render calls them. `limit`, when set, is the part of
    // the view (view pixels) the frame is limited to.
    void BeginFrame(QSize viewSize, qreal devicePixelRatio, const QRect* limit);
    void Clear(const QColor& background);
    // The frame's first steps that draw the same as long as nothing in them changes: opaque
    // geometry, and the receivers of a shadow stage up to its first boxes or its darkening.
    size_t StillSteps() const;
    // Clears, and draws the still steps into the frame or copies them from the backdrop kept:
    // returns the steps done.
    size_t BeginScene(const TGLFrame& frame, const QColor& background,
                      const QVector4D& sceneAmbient);
    void PrepareScene(const TGLFrame& frame, const QVector4D& sceneAmbient);
    void DrawSteps(const TGLFrame& frame, size_t from, size_t to);
    void DrawLabels(const TGLFrame& frame, QSize viewSize, qreal devicePixelRatio);
    void DrawOverlay(const TGLFrame& frame, QSize viewSize);
    void DrawCanvas(QSize viewSize, qreal devicePixelRatio,
                    const std::function<void(TGLCanvas&)>& postRender);
    void EndFrame();
};

TGLRenderer::Private::TMainProgram* TGLRenderer::Private::MainProgram(bool instanced, int lights) {
    // The lowest bit tells boxes from plain geometry and the rest is the number of lights: with 3
    // lights, plain geometry has key 6 and boxes key 7.
    const int key = (instanced ? 1 : 0) | (lights << 1);
    if (auto it = mainPrograms.find(key); it != mainPrograms.end())
        return &it->second;
    TMainProgram made;
    made.program = GLProgram(gl);
    const std::string vertex = MainShaderSource(kMainVertex, instanced, lights);
    const std::string fragment = MainShaderSource(kMainFragment, instanced, lights);
    if (!BuildProgram(gl, made.program, vertex.c_str(), fragment.c_str()))
        return nullptr;
    auto U = [&](const char* name) {
        return gl->glGetUniformLocation(made.program.Id(), name);
    };
    made.u = {U("uMVP"),          U("uModel"),
              U("uNormalMatrix"), U("uLit"),
              U("uAmbient"),      U("uDiffuse"),
              U("uEmission"),     U("uBackDiffuse"),
              U("uSceneAmbient"), U("uLightPos"),
              U("uLightSpotDir"), U("uLightSpotCos"),
              U("uLightAmbient"), U("uLightDiffuse"),
              U("uLightAtten"),   U("uTextured"),
              U("uTexMode"),      U("uOpaqueImageAlpha"),
              U("uAlphaTest"),    U("uTexture"),
              U("uBrightness"),   U("uViewProjection"),
              U("uPictures")};
    // glUniform1i writes to the program in use, so the new one is bound just long enough to fix
    // its samplers: material textures on unit 0, picture arrays on unit 1. The program that was in
    // use is then bound again, which keeps `main` true.
    gl->glUseProgram(made.program.Id());
    gl->glUniform1i(made.u.texture, 0);
    gl->glUniform1i(made.u.pictures, 1);
    if (main)
        gl->glUseProgram(main->program.Id());
    return &mainPrograms.emplace(key, std::move(made)).first->second;
}

void TGLRenderer::Private::UseMain(bool instanced) {
    // Lights beyond kMaxLights are left out, here and in SetLights alike. Outside a frame there is
    // no light list, and the program for no lights is taken.
    const int lights =
        lightsFrame ? static_cast<int>(std::min<size_t>(lightsFrame->Lights.size(), kMaxLights))
                    : 0;
    TMainProgram* program = MainProgram(instanced, lights);
    if (!program) // the same text built before; only a driver out of memory gets here
        program = MainProgram(false, 0);
    // Locations belong to one program, so `u` must change together with the binding; SetLights
    // below writes through it.
    if (program != main) {
        main = program;
        u = program->u;
        gl->glUseProgram(program->program.Id());
    }
    // Uniform values stay with their program, so each program needs the lights once per frame, on
    // its first use in that frame. Switching back and forth between boxes and plain geometry
    // afterwards uploads nothing more.
    if (lightsFrame && program->lightsOfFrame != frameNumber) {
        SetLights(*lightsFrame, lightsAmbient);
        program->lightsOfFrame = frameNumber;
    }
}

bool TGLRenderer::Private::Initialize() {
    // Plain geometry and boxes must build; the other numbers of lights differ only in a constant.
    if (!MainProgram(true, 0) || !MainProgram(false, 0) || !shadows.Initialize(gl))
        return false;
    UseMain(false);

    mainVao = GLVertexArray(gl);
    mainVbo = GLBuffer(gl);
    canvasVbo = GLBuffer(gl);
    // The vertex array records the layout together with the buffer bound at that moment, so both
    // are bound before SetupVertexLayout. Later frames refill the same buffer and need no new
    // layout.
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
    SetupVertexLayout();
    gl->glBindVertexArray(0);
    boxes.Initialize(gl);
    backdrop.Initialize(gl);
    return labels.Initialize(gl);
}

// Describes TGLVertex to the shaders: location 0 is the position, 1 the normal, 2 the texture
// coordinates. It acts on the vertex array and the GL_ARRAY_BUFFER bound by the caller, so bind
// the intended buffer first.
void TGLRenderer::Private::SetupVertexLayout() {
    const auto stride = static_cast<GLsizei>(sizeof(TGLVertex));
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(TGLVertex, X)));
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(TGLVertex, NX)));
    gl->glEnableVertexAttribArray(2);
    gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(TGLVertex, U)));
}

// Finds the plain texture of the material's picture or uploads it on first use, and marks it as
// used in this frame. Returns 0 when there is no texture yet and no pixels to make one from;
// ApplyMaterial then draws untextured. A texture made earlier is still found after its picture's
// pixels are gone.
GLuint TGLRenderer::Private::TextureFor(const TGLMaterialState& m) {
    auto it = textures.find(m.TextureSerial);
    if (it == textures.end()) {
        // A picture that a texture array holds alone has no pixels left for a plain texture.
        if (!m.Picture || m.Picture->Image().isNull())
            return 0;
        TextureEntry entry;
        entry.texture = GLTexture(gl);
        // GL's first row is the picture's bottom row.
        const QImage image = m.Picture->Image().convertToFormat(QImage::Format_RGBA8888).mirrored();
        gl->glBindTexture(GL_TEXTURE_2D, entry.texture.Id());
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image.constBits());
        // Mipmaps are made for every picture, because any later material may use the same texture
        // with a mipmap filter. The minifying filter itself is set by ApplyMaterial at each use.
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        it = textures.emplace(m.TextureSerial, std::move(entry)).first;
    }
    it->second.lastUsed = frameNumber;
    return it->second.texture.Id();
}

void TGLRenderer::Private::PurgeTextures() {
    // Pictures not drawn for a while are dropped; they are uploaded again when needed.
    constexpr std::uint64_t kKeepFrames = 600;
    for (auto it = textures.begin(); it != textures.end();) {
        // A texture last used in frame 100 survives the end of frame 700, where the difference is
        // exactly 600, and goes at the end of frame 701.
        if (frameNumber - it->second.lastUsed > kKeepFrames)
            it = textures.erase(it);
        else
            ++it;
    }
    if (TGLPictureArrays* pictures = boxes.Pictures())
        pictures->FreeLayersOfGonePictures();
    if (TGLPictureArrays* pictures = labels.Pictures())
        pictures->FreeLayersOfGonePictures();
}

// Packs the frame's lights into flat arrays, three or four floats to a light, and writes them to
// the program in use through `u`. Places past the frame's last light stay zero.
void TGLRenderer::Private::SetLights(const TGLFrame& frame, const QVector4D& sceneAmbient) {
    GLfloat pos[kMaxLights * 3] = {}, dir[kMaxLights * 3] = {}, cosines[kMaxLights] = {};
    GLfloat amb[kMaxLights * 4] = {}, dif[kMaxLights * 4] = {}, att[kMaxLights * 3] = {};
    const int count = static_cast<int>(std::min<size_t>(frame.Lights.size(), kMaxLights));
    for (int i = 0; i < count; ++i) {
        const TGLLightState& l = frame.Lights[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            pos[i * 3 + k] = l.Position[k];
            dir[i * 3 + k] = l.SpotDirection[k];
        }
        for (int k = 0; k < 4; ++k) {
            amb[i * 4 + k] = l.Ambient[k];
            dif[i * 4 + k] = l.Diffuse[k];
        }
        cosines[i] = l.SpotCosCutOff;
        att[i * 3] = l.Constant;
        att[i * 3 + 1] = l.Linear;
        att[i * 3 + 2] = l.Quadratic;
    }
    gl->glUniform3fv(u.lightPos, kMaxLights, pos);
    gl->glUniform3fv(u.lightSpotDir, kMaxLights, dir);
    gl->glUniform1fv(u.lightSpotCos, kMaxLights, cosines);
    gl->glUniform4fv(u.lightAmbient, kMaxLights, amb);
    gl->glUniform4fv(u.lightDiffuse, kMaxLights, dif);
    gl->glUniform3fv(u.lightAtten, kMaxLights, att);
    gl->glUniform4f(u.sceneAmbient, sceneAmbient.x(), sceneAmbient.y(), sceneAmbient.z(),
                    sceneAmbient.w());
}

// Sets the uniforms and the blending for one material in the main program now in use. Depth
// writing and culling are left alone. `transparentPass` only switches the shader's alpha test;
// blending follows the material's own mode.
void TGLRenderer::Private::ApplyMaterial(const TGLMaterialState& m, bool transparentPass) {
    auto set4 = [&](GLint loc, const QVector4D& v) {
        gl->glUniform4f(loc, v.x(), v.y(), v.z(), v.w());
    };
    gl->glUniform1i(u.lit, m.Lit ? 1 : 0);
    set4(u.ambient, m.Ambient);
    set4(u.diffuse, m.Diffuse);
    set4(u.emission, m.Emission);
    set4(u.backDiffuse, m.BackDiffuse);
    const GLuint texture = m.Textured ? TextureFor(m) : 0;
    gl->glUniform1i(u.textured, texture != 0 ? 1 : 0);
    if (texture != 0) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // The filter is a property of the texture, not of the material, and materials may share a
        // texture, so it is set again at each use.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilterOf(m.MinFilter));
        gl->glUniform1i(u.texMode, TexModeOf(m.TextureMode));
        gl->glUniform1i(u.opaqueAlpha, m.OpaqueImageAlpha ? 1 : 0);
        gl->glUniform1f(u.brightness, m.Brightness);
    }
    gl->glUniform1i(u.alphaTest, transparentPass ? 1 : 0);
    switch (m.Blending) {
    case TGLBlendingMode::Opaque:
        gl->glDisable(GL_BLEND);
        break;
    case TGLBlendingMode::Transparency:
        gl->glEnable(GL_BLEND);
        // Alpha gets its own factors so that the framebuffer's alpha stays right: 0.5 drawn over 1
        // gives 0.5 + 1 * 0.5 = 1. With the colour's factors it would be 0.25 + 0.5 = 0.75, and
        // the picture would turn partly see-through wherever its alpha is used.
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        break;
    case TGLBlendingMode::Additive:
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    }
}

// Draws one recorded command from the vertices PrepareScene uploaded. The plain main program and
// the main vertex array must be bound. For overlays the caller passes the pixel projection in
// place of the view projection.
void TGLRenderer::Private::Draw(const TGLDrawCommand& c, const QMatrix4x4& viewProjection,
                                bool transparentPass) {
    const QMatrix4x4 mvp = viewProjection * c.Model;
    gl->glUniformMatrix4fv(u.mvp, 1, GL_FALSE, mvp.constData());
    gl->glUniformMatrix4fv(u.model, 1, GL_FALSE, c.Model.constData());
    // Normals need the inverse transpose of the model's upper 3 by 3 part; the model matrix itself
    // would tilt them under uneven scaling.
    const QMatrix3x3 normalMatrix = c.Model.normalMatrix();
    gl->glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, normalMatrix.constData());
    ApplyMaterial(c.Material, transparentPass);
    if (c.CullBackFaces)
        gl->glEnable(GL_CULL_FACE);
    else
        gl->glDisable(GL_CULL_FACE);
    DrawArrays(c.Primitive == TGLPrimitive::Triangles ? GL_TRIANGLES : GL_LINES,
               static_cast<GLint>(c.First), static_cast<GLsizei>(c.Count));
}

void TGLRenderer::Private::DrawBoxes(const TGLFrame& frame, std::uint32_t batchIndex,
                                     const QMatrix4x4& viewProjection, bool transparentPass) {
    const TGLBoxBatch& batch = frame.BoxBatches[batchIndex];
    UseMain(true);
    gl->glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, viewProjection.constData());
    // The box's material without its diffuse colour and the picture's texture settings; the
    // colours and the picture come with each instance.
    TGLMaterialState surface = batch.Box;
    // Keeps ApplyMaterial from looking up and binding a plain texture. That also makes it skip the
    // texture mode and image alpha, so these are set by hand from the picture's material below.
    surface.Textured = false;
    ApplyMaterial(surface, transparentPass);
    gl->glUniform1i(u.texMode, TexModeOf(batch.Picture.TextureMode));
    gl->glUniform1i(u.opaqueAlpha, batch.Picture.OpaqueImageAlpha ? 1 : 0);
    drawCalls += boxes.Draw(frame.Boxes, order.BoxesOf[batchIndex], batch.Picture.Textured,
                            MinFilterOf(batch.Picture.MinFilter));
    // The box draw used the instanced program and bindings of its own; the plain steps that follow
    // expect the plain program, the main vertex array and the main buffer.
    UseMain(false);
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
}

// Starts a new frame number and puts the GL state the drawing relies on into a known condition,
// whatever was left by others sharing the context. The viewport covers the whole view even for a
// limited frame; only the scissor narrows it, so geometry keeps its place.
void TGLRenderer::Private::BeginFrame(QSize viewSize, qreal devicePixelRatio, const QRect* limit) {
    ++frameNumber;
    drawCalls = 0;
    const int pw = qRound(viewSize.width() * devicePixelRatio);
    const int ph = qRound(viewSize.height() * devicePixelRatio);
    gl->glViewport(0, 0, pw, ph);
    // A limited frame keeps everything below, clearing too, inside its rectangle (framebuffer
    // pixels, origin bottom-left); an empty one draws nothing.
    area = TGLFrameArea{pw, ph, limit != nullptr};
    if (limit && !limit->isEmpty()) {
        // Edges are rounded outward so that partly covered device pixels are included: view pixels
        // 3 to 6 at a ratio of 1.5 give 4 to 11. QRect's right and bottom are the last pixels
        // inside, hence the + 1. Y is flipped: in a height of 300 at ratio 1, rows 10 to 29 become
        // 270 to 290.
        area.X0 = static_cast<int>(std::floor(limit->left() * devicePixelRatio));
        area.X1 = static_cast<int>(std::ceil((limit->right() + 1) * devicePixelRatio));
        area.Y0 = ph - static_cast<int>(std::ceil((limit->bottom() + 1) * devicePixelRatio));
        area.Y1 = ph - static_cast<int>(std::floor(limit->top() * devicePixelRatio));
    }
    area.RestoreScissor(gl);
    // The write masks apply to glClear too, so they must be fully open before Clear runs.
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glDepthMask(GL_TRUE);
    gl->glStencilMask(0xFF);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glCullFace(GL_BACK);
    gl->glFrontFace(GL_CCW);
    gl->glDisable(GL_STENCIL_TEST);
}

void TGLRenderer::Private::Clear(const QColor& background) {
    gl->glClearColor(static_cast<float>(background.redF()), static_cast<float>(background.greenF()),
                     static_cast<float>(background.blueF()), 1.0f);
    gl->glClearDepth(1.0);
    gl->glClearStencil(0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Counts the leading steps that are receiver marks or plain opaque commands and stops at the first
// other kind. Mark, opaque, opaque, boxes gives 3. Marks with no opaque command among them give 0,
// as there would be no picture to keep.
size_t TGLRenderer::Private::StillSteps() const {
    size_t n = 0;
    bool drawn = false;
    for (; n < order.Scene.size(); ++n) {
        const TGLDrawStep::Kind what = order.Scene[n].What;
        if (what != TGLDrawStep::MarkReceivers && what != TGLDrawStep::Opaque)
            break;
        drawn = drawn || what == TGLDrawStep::Opaque;
    }
    return drawn ? n : 0;
}

size_t TGLRenderer::Private::BeginScene(const TGLFrame& frame, const QColor& background,
                                        const QVector4D& sceneAmbient) {
    // Must come first: the still steps drawn below, and those DrawSteps draws later, need this
    // frame's vertices, lights and program.
    PrepareScene(frame, sceneAmbient);
    const size_t still = StillSteps();
    if (still == 0 || backdrop.Disabled()) {
        Clear(background);
        return 0;
    }
    GLint target = 0;
    // Keeping a backdrop draws somewhere other than the caller's framebuffer, which need not be
    // number 0, so the one bound now is noted for the copy back.
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    backdropKey.Take(frame, order.Scene, still, area.Width, area.Height, background, sceneAmbient);
    size_t done = 0;
    if (backdrop.Holds(backdropKey)) {
        if (backdrop.CopyInto(static_cast<GLuint>(target)))
            done = still;
    } else if (!area.Limited && backdrop.Steady(backdropKey) &&
               backdrop.BeginKeeping(backdropKey)) {
        Clear(background);
        DrawSteps(frame, 0, still);
        if (backdrop.EndKeeping(static_cast<GLuint>(target)))
            done = still;
    }
    backdrop.Remember(std::move(backdropKey));
    // Also reached when copying or keeping failed. The target is then cleared and the caller draws
    // from step 0, so a failure costs time but not the picture.
    if (done == 0) {
        Clear(background);
        return 0;
    }
    // The skipped steps' textures stay in use, and a shadow stage begun among them goes on
    // marking its receivers.
    bool marking = false;
    // Draw did not run for steps taken from the backdrop, so their textures' last use is renewed
    // here. Otherwise PurgeTextures would drop them after 600 still frames, and they would be
    // uploaded again at the next change. The still steps are only marks and opaque commands, so
    // any other index here is a command's.
    for (size_t i = 0; i < still; ++i) {
        const TGLDrawStep& step = order.Scene[i];
        if (step.What == TGLDrawStep::MarkReceivers) {
            marking = true;
        } else if (const TGLMaterialState& m = frame.Commands[step.Index].Material; m.Textured) {
            if (auto it = textures.find(m.TextureSerial); it != textures.end())
                it->second.lastUsed = frameNumber;
        }
    }
    if (marking)
        shadows.MarkReceivers();
    else
        gl->glDisable(GL_STENCIL_TEST);
    return done;
}

void TGLRenderer::Private::PrepareScene(const TGLFrame& frame, const QVector4D& sceneAmbient) {
    // Set before UseMain, which takes the number of lights and their values from here.
    lightsFrame = &frame;
    lightsAmbient = sceneAmbient;
    UseMain(false);
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
    // All the frame's vertices go up at once, overlays included; each command then draws its own
    // range by First and Count.
    gl->glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(frame.Vertices.size() * sizeof(TGLVertex)),
                     frame.Vertices.data(), GL_STREAM_DRAW);
}

// Runs the planned steps from `from` up to but not including `to`. What a step's Index refers to
// depends on its kind: a command, a box batch or a frame stage. BeginScene uses it for the still
// steps and Render for the rest, so together they cover each step once in the finished picture.
void TGLRenderer::Private::DrawSteps(const TGLFrame& frame, size_t from, size_t to) {
    const QMatrix4x4 viewProjection = frame.Projection * frame.View;
    for (size_t i = from; i < to; ++i) {
        const TGLDrawStep& step = order.Scene[i];
        switch (step.What) {
        case TGLDrawStep::MarkReceivers:
            shadows.MarkReceivers();
            Pass("opaque");
            break;
        case TGLDrawStep::Opaque:
        case TGLDrawStep::Transparent:
            Draw(frame.Commands[step.Index], viewProjection, step.What == TGLDrawStep::Transparent);
            break;
        case TGLDrawStep::OpaqueBoxes:
        case TGLDrawStep::TransparentBoxes:
            DrawBoxes(frame, step.Index, viewProjection,
                      step.What == TGLDrawStep::TransparentBoxes);
            Pass("boxes");
            break;
        case TGLDrawStep::Shadow:
            // Charges the draws since the receivers were marked before the darkening starts, so
            // that the shadow's time stays separate.
            Pass("receivers");
            drawCalls += shadows.Darken(frame.Stages[step.Index], viewProjection, area);
            Pass("shadow");
            // The shadow pass bound its own program without touching `main`. UseMain would see no
            // change and bind nothing, so the program is bound directly.
            gl->glUseProgram(main->program.Id());
            gl->glBindVertexArray(mainVao.Id());
            break;
        }
    }
    Pass("geometry");
}

void TGLRenderer::Private::DrawLabels(const TGLFrame& frame, QSize viewSize,
                                      qreal devicePixelRatio) {
    if (frame.Labels.empty())
        return;
    drawCalls += labels.Draw(frame.Labels, viewSize, static_cast<float>(devicePixelRatio));
    gl->glUseProgram(main->program.Id());
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
}

// Draws the screen-space commands in their planned order. With the depth test off, later ones
// cover earlier ones and the scene's depth cannot hide them.
void TGLRenderer::Private::DrawOverlay(const TGLFrame& frame, QSize viewSize) {
    if (order.Overlay.empty())
        return;
    const QMatrix4x4 pixels = PixelProjection(viewSize);
    gl->glDisable(GL_DEPTH_TEST);
    for (const std::uint32_t i : order.Overlay) {
        const TGLDrawCommand& c = frame.Commands[i];
        Draw(c, pixels, c.Material.Transparent());
    }
    gl->glEnable(GL_DEPTH_TEST);
}

void TGLRenderer::Private::DrawCanvas(QSize viewSize, qreal devicePixelRatio,
                                      const std::function<void(TGLCanvas&)>& postRender) {
    const QMatrix4x4 pixels = PixelProjection(viewSize);
    gl->glDisable(GL_DEPTH_TEST);
    // With y running down, the bands built below wind clockwise on the screen and would be culled
    // as back faces.
    gl->glDisable(GL_CULL_FACE);
    RendererCanvas canvas(
        viewSize, [&](const std::vector<QPointF>& points, const QVector4D& colour, bool filled) {
            std::vector<TGLVertex> vertices;
            vertices.reserve(points.size());
            // Lines run through pixel centres.
            const float shift = filled ? 0.0f : 0.5f;
            // On a scaled screen a GL line is one device pixel thin: each becomes a band one
            // view pixel wide, so the outline keeps its weight.
            const bool wide = !filled && devicePixelRatio != 1.0;
            // Points come in pairs, one pair to a segment. At a ratio of 1.5, a line from (10, 20)
            // to (14, 20) becomes the band x 10 to 15, y 20 to 21, which covers view pixels 10 to
            // 14 in full.
            for (size_t i = 0; wide && i + 1 < points.size(); i += 2) {
                const QVector2D a(points[i]), b(points[i + 1]);
                QVector2D along = b - a;
                // A segment of no length has no direction to normalize. Taking any direction turns
                // it into a square of one view pixel, so a single dot stays visible.
                if (along.lengthSquared() == 0)
                    along = QVector2D(1, 0);
                along.normalize();
                // Half a pixel out from the pixel centres on every side, the ends included.
                const QVector2D side = QVector2D(-along.y(), along.x()) * 0.5f;
                const QVector2D c = QVector2D(shift, shift);
                const QVector2D p0 = a - along * 0.5f + c, p1 = b + along * 0.5f + c;
                for (const QVector2D& q :
                     {p0 - side, p1 - side, p1 + side, p0 - side, p1 + side, p0 + side})
                    vertices.emplace_back(QVector3D(q.x(), q.y(), 0), QVector3D(0, 0, 1));
            }
            for (const QPointF& p : points) {
                if (wide)
                    break;
                vertices.emplace_back(QVector3D(static_cast<float>(p.x()) + shift,
                                                static_cast<float>(p.y()) + shift, 0),
                                      QVector3D(0, 0, 1));
            }
            gl->glBindBuffer(GL_ARRAY_BUFFER, canvasVbo.Id());
            gl->glBufferData(GL_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(vertices.size() * sizeof(TGLVertex)),
                             vertices.data(), GL_STREAM_DRAW);
            SetupVertexLayout();
            gl->glUniformMatrix4fv(u.mvp, 1, GL_FALSE, pixels.constData());
            const QMatrix4x4 identity;
            gl->glUniformMatrix4fv(u.model, 1, GL_FALSE, identity.constData());
            TGLMaterialState flat = TGLMaterialState::Flat(colour);
            // Flat colours are blended so that the alpha of the canvas colour takes effect.
            flat.Blending = TGLBlendingMode::Transparency;
            ApplyMaterial(flat, false);
            DrawArrays(filled || wide ? GL_TRIANGLES : GL_LINES, 0,
                       static_cast<GLsizei>(vertices.size()));
        });
    postRender(canvas);
    // The canvas layout was recorded in the main vertex array, which now points at the canvas
    // buffer. Without this the next frame's geometry would be read from there, since Initialize
    // sets the layout only once.
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
    SetupVertexLayout();
    gl->glEnable(GL_DEPTH_TEST);
}

void TGLRenderer::Private::EndFrame() {
    gl->glDisable(GL_BLEND);
    // The scissor is set back as for an unlimited frame, so that this frame's rectangle does not
    // clip what is drawn next in the same context.
    area.Limited = false;
    area.RestoreScissor(gl);
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    // No program is bound any more. Were the old pointer kept, the next frame's UseMain would take
    // its program as still in use and skip binding it.
    main = nullptr;
    lightsFrame = nullptr;
    PurgeTextures();
}

// ---------------------------------------------------------------------------

TGLRenderer::TGLRenderer() : d(std::make_unique<Private>()) {}

// Without GL functions nothing was made on the GPU, so there is nothing to bring back.
TGLRenderer::~TGLRenderer() {
    if (!d->gl)
        return;
    // The GL objects go with the renderer; pictures that only the GPU held come back first, so
    // that a renderer on a new context can show them.
    for (TGLPictureArrays* pictures : {d->boxes.Pictures(), d->labels.Pictures()}) {
        if (!pictures)
            continue;
        // Getting pixels back takes GL calls, which work only while the context the textures
        // belong to is current.
        if (QOpenGLContext::currentContext() == d->context)
            pictures->GiveBackPictures();
        else if (pictures->HoldsAny())
            qWarning("scene renderer: destroyed without its context; pictures it held are lost");
    }
}

// Needs a current context, and ties the renderer to it. When the 3.3 core functions cannot be had,
// `gl` stays null and Render still records frames but draws nothing.
bool TGLRenderer::Initialize() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    d->gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!d->gl || !d->gl->initializeOpenGLFunctions()) {
        d->gl = nullptr;
        return false;
    }
    d->context = context;
    return d->Initialize();
}

void TGLRenderer::Render(TGLScene& scene, const TGLCamera* camera, QSize viewSize,
                         qreal devicePixelRatio, const QColor& background,
                         const std::function<void(TGLCanvas&)>& postRender, const TLimit* limit) {
    // Our own work: the frame recorded, and the order it is drawn in.
    QElapsedTimer timer;
    timer.start();
    RecordFrame(scene, camera, viewSize, frame, InstanceBoxes);
    lastLimit =
        limit ? limit->Before.united(ObjectViewRect(frame, viewSize, limit->Object)) : QRect();
    // The lock is held only for this copy, not during the GL calls.
    const QVector4D sceneAmbient = [&] {
        auto lock = scene.Lock();
        return scene.AmbientColor;
    }();
    // The order holds indices into the frame, so it must be planned again after each recording and
    // before any step is drawn.
    PlanDrawOrder(frame, d->order);
    recordMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();

    // The GL calls.
    if (!d->gl)
        return;
    passTimes.clear();
    d->measure = MeasurePasses;
    d->passTimes = &passTimes;
    d->passClock.start();
    // When measuring, this waits for GL work queued earlier, so that it is not charged to the
    // clearing.
    d->Pass("start");
    d->BeginFrame(viewSize, devicePixelRatio, limit ? &lastLimit : nullptr);
    d->shadows.FrameStarted();
    const size_t done = d->BeginScene(frame, background, sceneAmbient);
    d->Pass(done > 0 ? "backdrop" : "clear");
    // Continues after the steps BeginScene already put into the picture; with `done` 0 it draws
    // them all.
    d->DrawSteps(frame, done, d->order.Scene.size());
    d->DrawLabels(frame, viewSize, devicePixelRatio);
    d->DrawOverlay(frame, viewSize);
    if (postRender)
        d->DrawCanvas(viewSize, devicePixelRatio, postRender);
    d->Pass("labels_overlay");
    d->EndFrame();
    drawCalls = d->drawCalls;
    submitMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}
