#include "render/GLRenderer.h"

#include "render/GLCanvas.h"
#include "render/GLCube.h"
#include "render/GLName.h"
#include "render/GLPictureArrays.h"
#include "render/GLProgramBuild.h"
#include "render/GLShaders.h"
#include "render/GLShadowPass.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <cmath>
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
    return GL_LINEAR;
}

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

float EyeDepth(const TGLFrame& frame, const TGLDrawCommand& c) {
    return (frame.View * c.Model).map(QVector3D(0, 0, 0)).z();
}
} // namespace

// ---------------------------------------------------------------------------

struct TGLRenderer::Private {
    GL* gl = nullptr;
    GLProgram main;
    GLVertexArray mainVao;
    GLBuffer mainVbo, canvasVbo;
    TGLShadowPass shadows;
    struct TextureEntry {
        GLTexture texture;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::uint64_t, TextureEntry> textures;

    // Picture boxes: one unit mesh, the frame's instances, and their pictures, each a layer of
    // a texture array.
    GLVertexArray boxVao;
    GLBuffer boxMeshVbo, boxInstanceVbo;
    GLsizei boxMeshVertices = 0;
    std::unique_ptr<TGLPictureArrays> pictures;
    QOpenGLContext* context = nullptr;
    std::vector<float> instanceData;

    std::uint64_t frameNumber = 0;
    int drawCalls = 0; // in the frame being drawn
    TGLFrameArea area;

    struct {
        GLint mvp, model, normalMatrix, lit, ambient, diffuse, emission, backDiffuse, sceneAmbient,
            lightCount, lightPos, lightSpotDir, lightSpotCos, lightAmbient, lightDiffuse,
            lightAtten, textured, texMode, opaqueAlpha, alphaTest, texture, brightness, instanced,
            viewProjection, pictures;
    } u{};

    bool Initialize();
    void SetupVertexLayout();
    // Every draw of a frame goes through here, so that the frame's calls are counted.
    void DrawArrays(GLenum mode, GLint first, GLsizei count) {
        ++drawCalls;
        gl->glDrawArrays(mode, first, count);
    }
    GLuint TextureFor(const TGLMaterialState& m);
    void SetLights(const TGLFrame& frame, const QVector4D& sceneAmbient);
    void ApplyMaterial(const TGLMaterialState& m, bool transparentPass);
    void Draw(const TGLFrame& frame, const TGLDrawCommand& c, const QMatrix4x4& viewProjection,
              bool transparentPass);
    void PurgeTextures();

    void BuildBoxMesh();
    // Draws boxes of one batch (in the order given) with as few instanced draws as their
    // pictures' arrays allow: one when they share an array.
    void DrawBoxes(const TGLBoxBatch& batch, const std::vector<const TGLBoxInstance*>& boxes,
                   const QMatrix4x4& viewProjection, bool transparentPass);
};

namespace {
// Floats per box instance: the model matrix (columns), half extents and parts, the picture's
// fraction, lift, layer and brightness, the box's and the picture's diffuse colours.
constexpr int kInstanceFloats = 16 + 4 + 4 + 4 + 4;
} // namespace

bool TGLRenderer::Private::Initialize() {
    main = GLProgram(gl);
    if (!BuildProgram(gl, main, kMainVertex, kMainFragment) || !shadows.Initialize(gl))
        return false;
    auto U = [&](const char* name) {
        return gl->glGetUniformLocation(main.Id(), name);
    };
    u = {U("uMVP"),          U("uModel"),        U("uNormalMatrix"),     U("uLit"),
         U("uAmbient"),      U("uDiffuse"),      U("uEmission"),         U("uBackDiffuse"),
         U("uSceneAmbient"), U("uLightCount"),   U("uLightPos"),         U("uLightSpotDir"),
         U("uLightSpotCos"), U("uLightAmbient"), U("uLightDiffuse"),     U("uLightAtten"),
         U("uTextured"),     U("uTexMode"),      U("uOpaqueImageAlpha"), U("uAlphaTest"),
         U("uTexture"),      U("uBrightness"),   U("uInstanced"),        U("uViewProjection"),
         U("uPictures")};

    mainVao = GLVertexArray(gl);
    mainVbo = GLBuffer(gl);
    canvasVbo = GLBuffer(gl);
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
    SetupVertexLayout();
    gl->glBindVertexArray(0);
    BuildBoxMesh();
    pictures = std::make_unique<TGLPictureArrays>(gl);
    return true;
}

void TGLRenderer::Private::BuildBoxMesh() {
    // The unit box (half extents 1): corners at the face's normal plus or minus its picture
    // axes, the kind 0 on the box's faces and the face's part bit on the picture's; the vertex
    // shader scales, shrinks and lifts them as BoxInstanceMesh does.
    TGLBoxInstance unit;
    unit.Half = QVector3D(1, 1, 1);
    unit.Parts = cpAll;
    std::vector<TGLVertex> corners;
    BoxInstanceMesh(unit, corners);
    std::vector<float> mesh;
    mesh.reserve(corners.size() * 9);
    for (size_t i = 0; i < corners.size(); ++i) {
        const TGLVertex& v = corners[i];
        const size_t face = i / 6;
        const float kind = face < 6 ? 0.0f : static_cast<float>(1u << (face - 6));
        mesh.insert(mesh.end(), {v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, v.U, v.V, kind});
    }
    boxMeshVertices = static_cast<GLsizei>(corners.size());

    boxVao = GLVertexArray(gl);
    boxMeshVbo = GLBuffer(gl);
    boxInstanceVbo = GLBuffer(gl);
    gl->glBindVertexArray(boxVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, boxMeshVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(float)),
                     mesh.data(), GL_STATIC_DRAW);
    const GLsizei meshStride = 9 * sizeof(float);
    const int meshSizes[4] = {3, 3, 2, 1};
    for (int a = 0, offset = 0; a < 4; offset += meshSizes[a], ++a) {
        gl->glEnableVertexAttribArray(static_cast<GLuint>(a));
        gl->glVertexAttribPointer(static_cast<GLuint>(a), meshSizes[a], GL_FLOAT, GL_FALSE,
                                  meshStride,
                                  reinterpret_cast<const void*>(offset * sizeof(float)));
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, boxInstanceVbo.Id());
    const GLsizei stride = kInstanceFloats * sizeof(float);
    for (int a = 0; a < 8; ++a) {
        const auto location = static_cast<GLuint>(kBoxInstanceLocation + a);
        gl->glEnableVertexAttribArray(location);
        gl->glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(a * 4 * sizeof(float)));
        gl->glVertexAttribDivisor(location, 1);
    }
    gl->glBindVertexArray(0);
}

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
        if (frameNumber - it->second.lastUsed > kKeepFrames)
            it = textures.erase(it);
        else
            ++it;
    }
    pictures->FreeLayersOfGonePictures();
}

void TGLRenderer::Private::DrawBoxes(const TGLBoxBatch& batch,
                                     const std::vector<const TGLBoxInstance*>& boxes,
                                     const QMatrix4x4& viewProjection, bool transparentPass) {
    if (boxes.empty())
        return;
    // The instances of each array in the order given (all of them, when one array holds the
    // batch's pictures); boxes without a picture go with the first.
    if (batch.Picture.Textured)
        pictures->ReserveFor(boxes);
    std::vector<TGLPicturePlace> places(boxes.size());
    int firstArray = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (batch.Picture.Textured)
            places[i] = pictures->PlaceOf(boxes[i]->Picture);
        if (firstArray < 0)
            firstArray = places[i].Array;
    }
    std::vector<int> arraysUsed{firstArray};
    for (const auto& [array, layer] : places)
        if (array >= 0 &&
            std::find(arraysUsed.begin(), arraysUsed.end(), array) == arraysUsed.end())
            arraysUsed.push_back(array);

    gl->glUseProgram(main.Id());
    gl->glUniform1i(u.instanced, 1);
    gl->glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, viewProjection.constData());
    TGLMaterialState surface = batch.Box;
    surface.Textured = false;
    ApplyMaterial(surface, transparentPass);
    gl->glUniform1i(u.texMode, TexModeOf(batch.Picture.TextureMode));
    gl->glUniform1i(u.opaqueAlpha, batch.Picture.OpaqueImageAlpha ? 1 : 0);
    gl->glEnable(GL_CULL_FACE);
    gl->glBindVertexArray(boxVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, boxInstanceVbo.Id());
    for (const int arrayIndex : arraysUsed) {
        instanceData.clear();
        for (size_t i = 0; i < boxes.size(); ++i) {
            const auto [array, layer] = places[i];
            const bool here = array == arrayIndex || (array < 0 && arrayIndex == firstArray);
            if (!here)
                continue;
            const TGLBoxInstance& b = *boxes[i];
            const float* m = b.Model.constData();
            instanceData.insert(instanceData.end(), m, m + 16);
            instanceData.insert(instanceData.end(),
                                {b.Half.x(), b.Half.y(), b.Half.z(), static_cast<float>(b.Parts),
                                 b.PictureFraction, b.PictureLift, static_cast<float>(layer),
                                 b.Brightness, b.BoxDiffuse.x(), b.BoxDiffuse.y(), b.BoxDiffuse.z(),
                                 b.BoxDiffuse.w(), b.PictureDiffuse.x(), b.PictureDiffuse.y(),
                                 b.PictureDiffuse.z(), b.PictureDiffuse.w()});
        }
        const auto count = static_cast<GLsizei>(instanceData.size() / kInstanceFloats);
        if (count == 0)
            continue;
        gl->glActiveTexture(GL_TEXTURE1);
        if (arrayIndex >= 0) {
            gl->glBindTexture(GL_TEXTURE_2D_ARRAY, pictures->Texture(arrayIndex));
            gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                                MinFilterOf(batch.Picture.MinFilter));
        }
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                         instanceData.data(), GL_STREAM_DRAW);
        ++drawCalls;
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, boxMeshVertices, count);
    }
    gl->glUniform1i(u.instanced, 0);
    gl->glBindVertexArray(mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, mainVbo.Id());
}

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
    gl->glUniform1i(u.lightCount, count);
    gl->glUniform3fv(u.lightPos, kMaxLights, pos);
    gl->glUniform3fv(u.lightSpotDir, kMaxLights, dir);
    gl->glUniform1fv(u.lightSpotCos, kMaxLights, cosines);
    gl->glUniform4fv(u.lightAmbient, kMaxLights, amb);
    gl->glUniform4fv(u.lightDiffuse, kMaxLights, dif);
    gl->glUniform3fv(u.lightAtten, kMaxLights, att);
    gl->glUniform4f(u.sceneAmbient, sceneAmbient.x(), sceneAmbient.y(), sceneAmbient.z(),
                    sceneAmbient.w());
    gl->glUniform1i(u.texture, 0);
    gl->glUniform1i(u.pictures, 1);
    gl->glUniform1i(u.instanced, 0);
}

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
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        break;
    case TGLBlendingMode::Additive:
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    }
}

void TGLRenderer::Private::Draw(const TGLFrame&, const TGLDrawCommand& c,
                                const QMatrix4x4& viewProjection, bool transparentPass) {
    const QMatrix4x4 mvp = viewProjection * c.Model;
    gl->glUniformMatrix4fv(u.mvp, 1, GL_FALSE, mvp.constData());
    gl->glUniformMatrix4fv(u.model, 1, GL_FALSE, c.Model.constData());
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

namespace {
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

TGLRenderer::TGLRenderer() : d(std::make_unique<Private>()) {}

TGLRenderer::~TGLRenderer() {
    if (!d->gl || !d->pictures)
        return;
    // The GL objects go with the renderer; pictures that only the GPU held come back first, so
    // that a renderer on a new context can show them.
    if (QOpenGLContext::currentContext() == d->context)
        d->pictures->GiveBackPictures();
    else if (d->pictures->HoldsAny())
        qWarning("scene renderer: destroyed without its context; pictures it held are lost");
}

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
    QElapsedTimer timer;
    timer.start();
    RecordFrame(scene, camera, viewSize, frame, InstanceBoxes);
    lastLimit =
        limit ? limit->Before.united(ObjectViewRect(frame, viewSize, limit->Object)) : QRect();
    const QVector4D sceneAmbient = [&] {
        auto lock = scene.Lock();
        return scene.AmbientColor;
    }();
    // Transparent geometry, farthest object first; each object's pieces stay in order.
    std::vector<const TGLDrawCommand*> transparent, overlay;
    std::vector<std::vector<const TGLDrawCommand*>> opaqueByStage(frame.Stages.size());
    for (const TGLDrawCommand& c : frame.Commands) {
        if (c.Layer == TGLLayer::Overlay)
            overlay.push_back(&c);
        else if (c.Material.Transparent())
            transparent.push_back(&c);
        else
            opaqueByStage[static_cast<size_t>(c.Stage)].push_back(&c);
    }
    std::stable_sort(transparent.begin(), transparent.end(),
                     [&](const TGLDrawCommand* a, const TGLDrawCommand* b) {
                         return EyeDepth(frame, *a) < EyeDepth(frame, *b);
                     });
    // Boxes by batch; a transparent batch's farthest first, as transparent objects are drawn.
    std::vector<std::vector<const TGLBoxInstance*>> boxesByBatch(frame.BoxBatches.size());
    for (const TGLBoxInstance& b : frame.Boxes)
        boxesByBatch[static_cast<size_t>(b.Batch)].push_back(&b);
    for (size_t i = 0; i < boxesByBatch.size(); ++i) {
        if (!frame.BoxBatches[i].Transparent())
            continue;
        std::vector<std::pair<float, const TGLBoxInstance*>> byDepth;
        byDepth.reserve(boxesByBatch[i].size());
        for (const TGLBoxInstance* b : boxesByBatch[i])
            byDepth.emplace_back(frame.View.map(b->Model.column(3).toVector3D()).z(), b);
        std::stable_sort(byDepth.begin(), byDepth.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < byDepth.size(); ++k)
            boxesByBatch[i][k] = byDepth[k].second;
    }
    recordMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();

    GL* gl = d->gl;
    if (!gl)
        return;
    ++d->frameNumber;
    d->drawCalls = 0;
    const int pw = qRound(viewSize.width() * devicePixelRatio);
    const int ph = qRound(viewSize.height() * devicePixelRatio);
    gl->glViewport(0, 0, pw, ph);
    d->area.Width = pw;
    d->area.Height = ph;
    // A limited frame keeps everything below, clearing too, inside its rectangle (framebuffer
    // pixels, origin bottom-left); an empty one draws nothing.
    d->area.Limited = limit != nullptr;
    if (limit && !lastLimit.isEmpty()) {
        const QRect& r = lastLimit;
        d->area.X0 = static_cast<int>(std::floor(r.left() * devicePixelRatio));
        d->area.X1 = static_cast<int>(std::ceil((r.right() + 1) * devicePixelRatio));
        d->area.Y0 = ph - static_cast<int>(std::ceil((r.bottom() + 1) * devicePixelRatio));
        d->area.Y1 = ph - static_cast<int>(std::floor(r.top() * devicePixelRatio));
    } else {
        d->area.X0 = d->area.Y0 = d->area.X1 = d->area.Y1 = 0;
    }
    d->area.RestoreScissor(gl);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glDepthMask(GL_TRUE);
    gl->glStencilMask(0xFF);
    gl->glClearColor(static_cast<float>(background.redF()), static_cast<float>(background.greenF()),
                     static_cast<float>(background.blueF()), 1.0f);
    gl->glClearDepth(1.0);
    gl->glClearStencil(0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glCullFace(GL_BACK);
    gl->glFrontFace(GL_CCW);
    gl->glDisable(GL_STENCIL_TEST);

    gl->glUseProgram(d->main.Id());
    gl->glBindVertexArray(d->mainVao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, d->mainVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(frame.Vertices.size() * sizeof(TGLVertex)),
                     frame.Vertices.data(), GL_STREAM_DRAW);
    d->SetLights(frame, sceneAmbient);
    const QMatrix4x4 viewProjection = frame.Projection * frame.View;

    for (size_t s = 0; s < frame.Stages.size(); ++s) {
        const TGLFrameStage& stage = frame.Stages[s];
        const bool receivers = stage.Type == TGLFrameStage::Shadow;
        if (receivers)
            d->shadows.MarkReceivers();
        for (const TGLDrawCommand* c : opaqueByStage[s])
            d->Draw(frame, *c, viewProjection, false);
        for (size_t b = 0; b < frame.BoxBatches.size(); ++b)
            if (frame.BoxBatches[b].Stage == static_cast<int>(s) &&
                !frame.BoxBatches[b].Transparent())
                d->DrawBoxes(frame.BoxBatches[b], boxesByBatch[b], viewProjection, false);
        if (receivers) {
            d->drawCalls += d->shadows.Darken(stage, viewProjection, d->area);
            gl->glUseProgram(d->main.Id());
            gl->glBindVertexArray(d->mainVao.Id());
        }
    }
    // Transparent boxes (the room's items) before other transparent objects: one draw a batch.
    for (size_t b = 0; b < frame.BoxBatches.size(); ++b)
        if (frame.BoxBatches[b].Transparent())
            d->DrawBoxes(frame.BoxBatches[b], boxesByBatch[b], viewProjection, true);
    for (const TGLDrawCommand* c : transparent)
        d->Draw(frame, *c, viewProjection, true);

    if (!overlay.empty()) {
        QMatrix4x4 pixels;
        pixels.ortho(0, static_cast<float>(viewSize.width()), static_cast<float>(viewSize.height()),
                     0, -1, 1);
        gl->glDisable(GL_DEPTH_TEST);
        for (const TGLDrawCommand* c : overlay)
            d->Draw(frame, *c, pixels, c->Material.Transparent());
        gl->glEnable(GL_DEPTH_TEST);
    }

    if (postRender) {
        QMatrix4x4 pixels;
        pixels.ortho(0, static_cast<float>(viewSize.width()), static_cast<float>(viewSize.height()),
                     0, -1, 1);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_CULL_FACE);
        RendererCanvas canvas(viewSize, [&](const std::vector<QPointF>& points,
                                            const QVector4D& colour, bool filled) {
            std::vector<TGLVertex> vertices;
            vertices.reserve(points.size());
            // Lines run through pixel centres.
            const float shift = filled ? 0.0f : 0.5f;
            for (const QPointF& p : points)
                vertices.emplace_back(QVector3D(static_cast<float>(p.x()) + shift,
                                                static_cast<float>(p.y()) + shift, 0),
                                      QVector3D(0, 0, 1));
            gl->glBindBuffer(GL_ARRAY_BUFFER, d->canvasVbo.Id());
            gl->glBufferData(GL_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(vertices.size() * sizeof(TGLVertex)),
                             vertices.data(), GL_STREAM_DRAW);
            d->SetupVertexLayout();
            gl->glUniformMatrix4fv(d->u.mvp, 1, GL_FALSE, pixels.constData());
            const QMatrix4x4 identity;
            gl->glUniformMatrix4fv(d->u.model, 1, GL_FALSE, identity.constData());
            TGLMaterialState flat = TGLMaterialState::Flat(colour);
            flat.Blending = TGLBlendingMode::Transparency;
            d->ApplyMaterial(flat, false);
            d->DrawArrays(filled ? GL_TRIANGLES : GL_LINES, 0,
                          static_cast<GLsizei>(vertices.size()));
        });
        postRender(canvas);
        gl->glBindBuffer(GL_ARRAY_BUFFER, d->mainVbo.Id());
        d->SetupVertexLayout();
        gl->glEnable(GL_DEPTH_TEST);
    }
    gl->glDisable(GL_BLEND);
    d->area.Limited = false;
    d->area.RestoreScissor(gl);
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    d->PurgeTextures();
    drawCalls = d->drawCalls;
    submitMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}
