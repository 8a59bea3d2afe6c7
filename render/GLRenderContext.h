#pragma once
// What a scene object's BuildList writes into: triangles and lines in the object's own
// coordinates, each drawn with the material in effect. When BuildList starts, the
// object's own material (TGLSceneObject::Material, resolved through its library) is in
// effect; ApplyMaterial switches to another one until UnApplyMaterial.
//
//   void TMyObject::BuildList(TGLRenderContext& context) {
//       context.AddQuad(a, b, c, d);              // own material
//       context.ApplyMaterial(SecondMaterial);
//       context.AddQuad(e, f, g, h);
//       context.UnApplyMaterial();
//   }
//
// Front faces wind counter-clockwise. The renderer draws opaque geometry in tree order
// and transparent geometry afterwards, farthest object first.

#include "render/GLMaterial.h"

#include <QMatrix4x4>
#include <QVector2D>
#include <QVector3D>

#include <cstdint>
#include <span>
#include <vector>

class TGLBaseSceneObject;

struct TGLVertex {
    float X = 0, Y = 0, Z = 0;
    float NX = 0, NY = 0, NZ = 1;
    float U = 0, V = 0;

    TGLVertex() = default;
    TGLVertex(const QVector3D& p, const QVector3D& n, const QVector2D& uv = {})
        : X(p.x()), Y(p.y()), Z(p.z()), NX(n.x()), NY(n.y()), NZ(n.z()), U(uv.x()), V(uv.y()) {}
    QVector3D Position() const { return {X, Y, Z}; }
};

// The state of a material as drawn (a snapshot taken when the geometry is recorded).
struct TGLMaterialState {
    QVector4D Ambient, Diffuse, Emission, BackDiffuse;
    TGLBlendingMode Blending = TGLBlendingMode::Opaque;
    bool Textured = false;
    QImage Image; // shared, not copied
    std::uint64_t TextureSerial = 0;
    TGLMinFilter MinFilter = TGLMinFilter::Linear;
    TGLTextureMode TextureMode = TGLTextureMode::Decal;
    bool OpaqueImageAlpha = false;
    bool Lit = true;

    static TGLMaterialState From(const TGLMaterial& material);
    // Flat colour, no lighting (lines, overlays).
    static TGLMaterialState Flat(const QVector4D& colour);
    bool SameAs(const TGLMaterialState& other) const;
    bool Transparent() const { return Blending != TGLBlendingMode::Opaque; }
};

enum class TGLPrimitive { Triangles, Lines };

enum class TGLLayer {
    Scene,  // 3D geometry in world space
    Overlay // screen space in view pixels (origin top-left), drawn after the scene
};

struct TGLDrawCommand {
    TGLPrimitive Primitive = TGLPrimitive::Triangles;
    std::uint32_t First = 0, Count = 0; // vertices in TGLFrame::Vertices
    QMatrix4x4 Model;                   // object to world (or to view pixels for overlays)
    TGLMaterialState Material;
    const TGLBaseSceneObject* Object = nullptr;
    int Stage = 0; // index into TGLFrame::Stages
    bool CullBackFaces = true;
    TGLLayer Layer = TGLLayer::Scene;
};

class TGLShadowVolume;

// A frame in recorded form: draw stages (plain geometry, or a shadow step that darkens
// what was drawn since its start), plus the transparent and overlay geometry drawn last.
struct TGLFrameStage {
    enum Kind { Draw, Shadow } Type = Draw;
    const TGLShadowVolume* Volume = nullptr; // Shadow: the volume; receivers are the
                                             // opaque commands of the preceding Draw stage
    std::vector<QVector4D> ShadowVertices;   // Shadow: volume triangles in world space
    std::vector<std::uint32_t> LightSplits;  // Shadow: end of each light's vertices
    QVector4D DarkeningColor;
};

struct TGLLightState {
    QVector3D Position;
    QVector3D SpotDirection;
    QVector4D Ambient, Diffuse;
    float SpotCosCutOff = -1;
    float Constant = 1, Linear = 0, Quadratic = 0;
};

struct TGLFrame {
    std::vector<TGLVertex> Vertices;
    std::vector<TGLDrawCommand> Commands;
    std::vector<TGLFrameStage> Stages;
    std::vector<TGLLightState> Lights;
    QMatrix4x4 View, Projection;
    QVector3D EyePosition;
    void Clear();
};

class TGLRenderContext {
public:
    explicit TGLRenderContext(TGLFrame& target) : frame(target) {}

    void ApplyMaterial(const TGLMaterial& material);
    void UnApplyMaterial();
    void AddTriangles(std::span<const TGLVertex> vertices);
    // Two triangles a-b-c, a-c-d; counter-clockwise seen from the front.
    void AddQuad(const TGLVertex& a, const TGLVertex& b, const TGLVertex& c, const TGLVertex& d);
    // Unlit line segments (pairs of vertices) in a flat colour.
    void AddLines(std::span<const TGLVertex> vertices, const QVector4D& colour);
    // Whether back faces of the following geometry are culled (on by default).
    void SetCullBackFaces(bool cull) { cullBackFaces = cull; }

    // Used by the renderer and by objects drawn in screen space.
    void BeginObject(const TGLBaseSceneObject* object, const QMatrix4x4& model,
                     const TGLMaterial* ownMaterial, int stage, TGLLayer layer = TGLLayer::Scene);
    // For objects drawn in screen space: the following geometry is in view pixels
    // (x right, y down) mapped by `pixelModel`, drawn over the 3D picture.
    void BeginOverlay(const QMatrix4x4& pixelModel);
    void SetMaterialState(const TGLMaterialState& state);
    const TGLBaseSceneObject* CurrentObject() const { return object; }
    TGLFrame& Frame() { return frame; }

private:
    void Append(TGLPrimitive primitive, std::span<const TGLVertex> vertices);

    TGLFrame& frame;
    const TGLBaseSceneObject* object = nullptr;
    QMatrix4x4 model;
    TGLMaterialState ownState, current;
    int stage = 0;
    bool cullBackFaces = true;
    TGLLayer layer = TGLLayer::Scene;
};
