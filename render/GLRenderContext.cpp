#include "render/GLRenderContext.h"

TGLMaterialState TGLMaterialState::From(const TGLMaterial& source) {
    const TGLMaterial& m = source.Resolved();
    TGLMaterialState s;
    s.Ambient = m.FrontProperties.Ambient;
    s.Diffuse = m.FrontProperties.Diffuse;
    s.Emission = m.FrontProperties.Emission;
    s.BackDiffuse = m.BackProperties.Diffuse;
    s.Blending = m.BlendingMode;
    s.Textured = m.Texture.Active();
    if (s.Textured) {
        s.Image = m.Texture.Image();
        s.TextureSerial = m.Texture.Serial();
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

bool TGLMaterialState::SameAs(const TGLMaterialState& o) const {
    return Ambient == o.Ambient && Diffuse == o.Diffuse && Emission == o.Emission &&
           BackDiffuse == o.BackDiffuse && Blending == o.Blending && Textured == o.Textured &&
           TextureSerial == o.TextureSerial && MinFilter == o.MinFilter &&
           TextureMode == o.TextureMode && OpaqueImageAlpha == o.OpaqueImageAlpha && Lit == o.Lit;
}

void TGLFrame::Clear() {
    Vertices.clear();
    Commands.clear();
    Stages.clear();
    Lights.clear();
}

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

void TGLRenderContext::BeginOverlay(const QMatrix4x4& pixelModel) {
    model = pixelModel;
    layer = TGLLayer::Overlay;
    cullBackFaces = false;
    // Screen-space pictures show their colour as is, without lighting.
    ownState.Lit = false;
    current.Lit = false;
}

void TGLRenderContext::ApplyMaterial(const TGLMaterial& material) {
    current = TGLMaterialState::From(material);
}

void TGLRenderContext::UnApplyMaterial() {
    current = ownState;
}

void TGLRenderContext::SetMaterialState(const TGLMaterialState& state) {
    current = state;
}

void TGLRenderContext::Append(TGLPrimitive primitive, std::span<const TGLVertex> vertices) {
    if (vertices.empty())
        return;
    const auto first = static_cast<std::uint32_t>(frame.Vertices.size());
    frame.Vertices.insert(frame.Vertices.end(), vertices.begin(), vertices.end());
    const auto count = static_cast<std::uint32_t>(vertices.size());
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
    const TGLVertex tris[6] = {a, b, c, a, c, d};
    Append(TGLPrimitive::Triangles, tris);
}

void TGLRenderContext::AddLines(std::span<const TGLVertex> vertices, const QVector4D& colour) {
    const TGLMaterialState saved = current;
    current = TGLMaterialState::Flat(colour);
    Append(TGLPrimitive::Lines, vertices);
    current = saved;
}
