/*
 * Turns the drawing calls of scene objects into entries of the frame. BeginObject sets the matrix,
 * stage and own material; material calls after it change only the current state, and what is added
 * takes its state from there. Triangles and lines go through Append, which joins neighbours that
 * draw alike, while picture boxes can go in as instances grouped into batches. BoxInstanceMesh
 * spells out the triangles that one such instance stands for.
 */
#include "render/GLRenderContext.h"

#include <algorithm>
#include <limits>

TGLMaterialState TGLMaterialState::From(const TGLMaterial& source, float brightness) {
    const TGLMaterial& m = source.Resolved();
    TGLMaterialState s;
    s.Ambient = m.FrontProperties.Ambient;
    s.Diffuse = m.FrontProperties.Diffuse;
    s.Emission = m.FrontProperties.Emission;
    s.BackDiffuse = m.BackProperties.Diffuse;
    s.Blending = m.BlendingMode;
    s.Textured = m.Texture.Active();
    // Picture, serial and brightness are filled in only for an active texture, so untextured
    // materials compare equal whatever brightness was asked for.
    if (s.Textured) {
        s.Picture = m.Texture.Picture();
        s.TextureSerial = m.Texture.Serial();
        s.Brightness = brightness;
    }
    s.MinFilter = m.Texture.MinFilter;
    s.TextureMode = m.Texture.TextureMode;
    s.OpaqueImageAlpha = m.Texture.ImageAlpha == TGLTextureImageAlpha::Opaque;
    return s;
}

TGLMaterialState TGLMaterialState::Flat(const QVector4D& colour) {
    TGLMaterialState s;
    s.Ambient = s.Emission = s.BackDiffuse = s.Diffuse = colour;
    s.Blending = colour.w() < 1.0f ? TGLBlendingMode::Transparency : TGLBlendingMode::Opaque;
    s.Lit = false;
    return s;
}

// The texture's serial stands for the picture, whose pointer is not compared.
bool TGLMaterialState::SameAs(const TGLMaterialState& o) const {
    return Ambient == o.Ambient && Diffuse == o.Diffuse && Emission == o.Emission &&
           BackDiffuse == o.BackDiffuse && Blending == o.Blending && Textured == o.Textured &&
           TextureSerial == o.TextureSerial && MinFilter == o.MinFilter &&
           TextureMode == o.TextureMode && OpaqueImageAlpha == o.OpaqueImageAlpha && Lit == o.Lit &&
           Brightness == o.Brightness;
}

namespace {
// Whether two materials light and blend alike (their diffuse colours and textures aside).
bool SameSurface(const TGLMaterialState& a, const TGLMaterialState& b) {
    // Diffuse is left out because each box instance carries its own two diffuse colours.
    return a.Ambient == b.Ambient && a.Emission == b.Emission && a.BackDiffuse == b.BackDiffuse &&
           a.Blending == b.Blending && a.Lit == b.Lit;
}

// Whether two materials lay their pictures alike (the pictures themselves aside).
bool SameTexturing(const TGLMaterialState& a, const TGLMaterialState& b) {
    return a.Textured == b.Textured && a.MinFilter == b.MinFilter &&
           a.TextureMode == b.TextureMode && a.OpaqueImageAlpha == b.OpaqueImageAlpha;
}

// U x V = Normal for each face, so corners taken along U and then V run counterclockwise as seen
// from outside.
struct BoxFace {
    unsigned Part; // TGLCubePart bit
    QVector3D Normal, U, V;
};
// As TGLCube lays its faces (GLCube.cpp): picture left to right along U, bottom to top along V.
const BoxFace kBoxFaces[6] = {
    {1u << 0, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {1u << 1, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {1u << 2, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {1u << 3, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {1u << 4, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {1u << 5, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
};
} // namespace

// Appends in the box's own space and leaves box.Model to the caller. The first pass lays all six
// faces, the second the pictures on the faces named in Parts: two pictures make 36 + 12 = 48
// vertices.
void BoxInstanceMesh(const TGLBoxInstance& box, std::vector<TGLVertex>& out) {
    for (int picture = 0; picture < 2; ++picture) {
        for (const BoxFace& f : kBoxFaces) {
            if (picture && !(box.Parts & f.Part))
                continue;
            const float fraction = picture ? box.PictureFraction : 1.0f;
            const float lift = picture ? box.PictureLift : 0.0f;
            auto corner = [&](float u, float v) {
                // For Half (2, 1, 1), fraction 0.8 and lift 0.01, the top right picture corner on
                // the +z face is (0.8, 0.8, 1) times Half, then lifted: (1.6, 0.8, 1.01). The lift
                // comes after the scaling, so it is the same for boxes of any size.
                const QVector3D inFace = (f.U * u + f.V * v) * fraction;
                return (inFace + f.Normal) * box.Half + f.Normal * lift;
            };
            const TGLVertex a(corner(-1, -1), f.Normal, {0, 0}), b(corner(1, -1), f.Normal, {1, 0});
            const TGLVertex c(corner(1, 1), f.Normal, {1, 1}), d(corner(-1, 1), f.Normal, {0, 1});
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
}

// View, projection, eye and view size are left alone; RecordFrame sets them anew. The vectors keep
// their capacity, so a reused frame allocates less.
void TGLFrame::Clear() {
    Vertices.clear();
    Commands.clear();
    Boxes.clear();
    BoxBatches.clear();
    Stages.clear();
    Lights.clear();
    Labels.clear();
}

// Projects the eight corners of the object's box and hangs the label under the middle of their
// extent on the screen. A single corner at or behind the eye is enough to drop the label.
void TGLRenderContext::AddLabel(const std::shared_ptr<TGLPicture>& picture, const QVector3D& half,
                                const QSizeF& pixels, float gap) {
    if (!picture || layer != TGLLayer::Scene || frame.ViewSize.isEmpty())
        return;
    const QMatrix4x4 toClip = frame.Projection * frame.View * model;
    float lowest = -std::numeric_limits<float>::max(); // screen y grows downwards
    float nearest = std::numeric_limits<float>::max();
    float left = std::numeric_limits<float>::max(), right = -left;
    // Bits 0, 1 and 2 pick the signs of x, y and z: corner 5 is (+x, -y, +z).
    for (int corner = 0; corner < 8; ++corner) {
        const QVector4D clip = toClip.map(QVector4D((corner & 1) ? half.x() : -half.x(),
                                                    (corner & 2) ? half.y() : -half.y(),
                                                    (corner & 4) ? half.z() : -half.z(), 1.0f));
        if (!(clip.w() > 1e-6f))
            return; // behind the eye: no place on the screen to hang it from
        // In a view 800 wide, an x / w of 0.5 gives 600. For y the sign is turned, so +1 is the
        // top edge.
        const float x = (clip.x() / clip.w() + 1.0f) * 0.5f * float(frame.ViewSize.width());
        const float y = (1.0f - clip.y() / clip.w()) * 0.5f * float(frame.ViewSize.height());
        lowest = std::max(lowest, y);
        left = std::min(left, x);
        right = std::max(right, x);
        // Maps -1..1 to 0..1 and keeps the closest corner, so the label gets the depth of the
        // box's front.
        nearest = std::min(nearest, (clip.z() / clip.w() + 1.0f) * 0.5f);
    }
    TGLLabelInstance label;
    label.At = QPointF((left + right) * 0.5f, lowest + gap);
    label.Depth = std::clamp(nearest, 0.0f, 1.0f);
    label.Size = pixels;
    label.Picture = picture;
    label.Object = object;
    frame.Labels.push_back(std::move(label));
}

// Sets afresh what the previous object may have changed, culling and layer included. Without an
// own material the object starts from the default state.
void TGLRenderContext::BeginObject(const TGLBaseSceneObject* obj, const QMatrix4x4& modelMatrix,
                                   const TGLMaterial* ownMaterial, int stageIndex,
                                   TGLLayer objectLayer) {
    object = obj;
    model = modelMatrix;
    ownState = ownMaterial ? TGLMaterialState::From(*ownMaterial) : TGLMaterialState();
    current = ownState;
    stage = stageIndex;
    cullBackFaces = true;
    layer = objectLayer;
}

// Holds until the next BeginObject. Own and current state both become unlit, so UnApplyMaterial
// does not bring the lighting back.
void TGLRenderContext::BeginOverlay(const QMatrix4x4& pixelModel) {
    model = pixelModel;
    layer = TGLLayer::Overlay;
    cullBackFaces = false;
    // Screen-space pictures show their colour as is, without lighting.
    ownState.Lit = false;
    current.Lit = false;
}

void TGLRenderContext::ApplyMaterial(const TGLMaterial& material, float pictureBrightness) {
    current = TGLMaterialState::From(material, pictureBrightness);
}

// False leaves the frame untouched, so the caller can still add the box as plain triangles. The
// box's body takes the object's own material, whatever is applied at the moment.
bool TGLRenderContext::AddBoxInstance(const TGLMaterial& pictureMaterial, const QVector3D& half,
                                      unsigned parts, float fraction, float lift,
                                      float pictureBrightness) {
    if (!instancing || layer != TGLLayer::Scene || ownState.Textured)
        return false;
    TGLMaterialState picture = TGLMaterialState::From(pictureMaterial, pictureBrightness);
    // One draw lights and blends both materials of the box alike: only their colours differ.
    if (!SameSurface(ownState, picture))
        return false;
    TGLBoxInstance box;
    box.Model = model;
    box.Half = half;
    box.Parts = parts;
    box.PictureFraction = fraction;
    box.PictureLift = lift;
    box.BoxDiffuse = ownState.Diffuse;
    box.PictureDiffuse = picture.Diffuse;
    box.Brightness = picture.Textured ? pictureBrightness : 1.0f;
    box.Object = object;
    // Read before the picture is moved into the box, which leaves the local state without one.
    const QSize pictureSize = picture.Textured ? picture.Picture->Size() : QSize();
    if (picture.Textured)
        box.Picture = std::move(picture.Picture);
    int batch = 0;
    const int batches = static_cast<int>(frame.BoxBatches.size());
    // Joins the first batch alike in stage, picture size, surface and texturing, so boxes of
    // different batches may lie mixed in frame.Boxes. Diffuse colours, pictures and brightness
    // belong to the box and are not compared.
    while (batch < batches) {
        const TGLBoxBatch& b = frame.BoxBatches[static_cast<size_t>(batch)];
        if (b.Stage == stage && b.PictureSize == pictureSize && SameSurface(b.Box, ownState) &&
            SameTexturing(b.Picture, picture))
            break;
        ++batch;
    }
    if (batch == batches) {
        TGLBoxBatch b;
        b.Box = ownState;
        b.Picture = picture;
        // A batch speaks for many pictures, so it holds on to none of them.
        b.Picture.Picture.reset();
        b.Stage = stage;
        b.PictureSize = pictureSize;
        frame.BoxBatches.push_back(std::move(b));
    }
    box.Batch = batch;
    frame.Boxes.push_back(std::move(box));
    return true;
}

void TGLRenderContext::UnApplyMaterial() {
    current = ownState;
}

// The own state is not touched, so UnApplyMaterial undoes this as well.
void TGLRenderContext::SetMaterialState(const TGLMaterialState& state) {
    current = state;
}

void TGLRenderContext::Append(TGLPrimitive primitive, std::span<const TGLVertex> vertices) {
    if (vertices.empty())
        return;
    const auto first = static_cast<std::uint32_t>(frame.Vertices.size());
    frame.Vertices.insert(frame.Vertices.end(), vertices.begin(), vertices.end());
    const auto count = static_cast<std::uint32_t>(vertices.size());
    // Vertices that directly follow the last command's and draw alike extend it: 6 more after a
    // command of 36 starting at 100 make one command of 42.
    if (!frame.Commands.empty()) {
        TGLDrawCommand& last = frame.Commands.back();
        if (last.Object == object && last.Stage == stage && last.Primitive == primitive &&
            last.Layer == layer && last.CullBackFaces == cullBackFaces &&
            last.First + last.Count == first && last.Material.SameAs(current)) {
            last.Count += count;
            return;
        }
    }
    TGLDrawCommand c;
    c.Primitive = primitive;
    c.First = first;
    c.Count = count;
    c.Model = model;
    c.Material = current;
    c.Object = object;
    c.Stage = stage;
    c.CullBackFaces = cullBackFaces;
    c.Layer = layer;
    frame.Commands.push_back(std::move(c));
}

void TGLRenderContext::AddTriangles(std::span<const TGLVertex> vertices) {
    Append(TGLPrimitive::Triangles, vertices);
}

void TGLRenderContext::AddQuad(const TGLVertex& a, const TGLVertex& b, const TGLVertex& c,
                               const TGLVertex& d) {
    // The corners go around the quad; both triangles share the diagonal from a to c and keep the
    // same winding.
    const TGLVertex tris[6] = {a, b, c, a, c, d};
    Append(TGLPrimitive::Triangles, tris);
}

void TGLRenderContext::AddLines(std::span<const TGLVertex> vertices, const QVector4D& colour) {
    // Append reads the current state, so the line colour is put there for the call only; triangles
    // added later still get the applied material.
    const TGLMaterialState saved = current;
    current = TGLMaterialState::Flat(colour);
    Append(TGLPrimitive::Lines, vertices);
    current = saved;
}
