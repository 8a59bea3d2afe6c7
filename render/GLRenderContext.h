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
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QVector2D>
#include <QVector3D>

#include <cstdint>
#include <memory>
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
    std::shared_ptr<TGLPicture> Picture; // shared, not copied
    std::uint64_t TextureSerial = 0;
    TGLMinFilter MinFilter = TGLMinFilter::Linear;
    TGLTextureMode TextureMode = TGLTextureMode::Decal;
    bool OpaqueImageAlpha = false;
    bool Lit = true;
    // Above 1, the picture is lifted toward white by 1 - 1/Brightness before it is laid on
    // (hue and alpha kept): 1.5 takes each channel a third of the way to white.
    float Brightness = 1.0f;

    static TGLMaterialState From(const TGLMaterial& material, float brightness = 1.0f);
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

// A box with a picture on some of its faces (TGLCube::BuildPictureBox). The renderer draws all
// boxes of a frame that share their materials (their diffuse colours and the pictures aside)
// with one instanced draw per pass, the pictures taken from texture arrays. Its geometry in its
// own coordinates is BoxInstanceMesh's.
struct TGLBoxInstance {
    QMatrix4x4 Model;
    QVector3D Half;     // half the box's extents
    unsigned Parts = 0; // the faces that show the picture (TGLCubePart bits)
    float PictureFraction = 1, PictureLift = 0;
    QVector4D BoxDiffuse, PictureDiffuse;
    float Brightness = 1;                // of the picture, as TGLMaterialState::Brightness
    std::shared_ptr<TGLPicture> Picture; // null: the picture faces are drawn plain
    const TGLBaseSceneObject* Object = nullptr;
    int Batch = 0; // index into TGLFrame::BoxBatches
};

// What the boxes of one instanced draw share: the box's material and the picture's (both
// without their diffuse colour and picture), the stage, and the pictures' size.
struct TGLBoxBatch {
    TGLMaterialState Box, Picture;
    int Stage = 0;
    QSize PictureSize;
    bool Transparent() const { return Box.Transparent(); }
};

// The vertices of a box instance in its own coordinates: the six faces of the box, then the
// picture on the faces in its Parts (each face two triangles, counter-clockwise from outside).
// Picking and the renderer's bounds use it; the GPU builds the same from one unit mesh.
void BoxInstanceMesh(const TGLBoxInstance& box, std::vector<TGLVertex>& out);

// A picture hung under an object on the screen, facing the viewer at a fixed size in view
// pixels whatever the object's distance (an item's name). Recorded in view pixels: the renderer
// draws every label of a frame with one instanced draw per picture array, at the depth of the
// object's nearest corner, so what stands before the object hides its label too.
struct TGLLabelInstance {
    QPointF At;      // the middle of the label's top edge, view pixels (origin top-left)
    float Depth = 0; // window depth 0 near .. 1 far
    QSizeF Size;     // view pixels
    std::shared_ptr<TGLPicture> Picture;
    const TGLBaseSceneObject* Object = nullptr;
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
    std::vector<TGLBoxInstance> Boxes;
    std::vector<TGLBoxBatch> BoxBatches;
    std::vector<TGLFrameStage> Stages;
    std::vector<TGLLightState> Lights;
    std::vector<TGLLabelInstance> Labels;
    QMatrix4x4 View, Projection;
    QSize ViewSize; // view pixels the frame was recorded for
    QVector3D EyePosition;
    void Clear();
};

class TGLRenderContext {
public:
    // With instanceBoxes false, AddBoxInstance takes nothing: boxes are drawn face by face.
    explicit TGLRenderContext(TGLFrame& target, bool instanceBoxes = true)
        : frame(target), instancing(instanceBoxes) {}

    // Switches to another material; its picture (if any) drawn with the brightness given.
    void ApplyMaterial(const TGLMaterial& material, float pictureBrightness = 1.0f);
    void UnApplyMaterial();
    void AddTriangles(std::span<const TGLVertex> vertices);
    // Two triangles a-b-c, a-c-d; counter-clockwise seen from the front.
    void AddQuad(const TGLVertex& a, const TGLVertex& b, const TGLVertex& c, const TGLVertex& d);
    // Unlit line segments (pairs of vertices) in a flat colour.
    void AddLines(std::span<const TGLVertex> vertices, const QVector4D& colour);
    // A box centred on the object's origin with half extents `half`, in the object's own
    // material, and `picture`'s picture on the faces in `parts`: squares of `fraction` of the
    // face, lifted `lift` off it. False when it cannot be drawn instanced (the own material is
    // textured, the two materials differ in more than colour and picture, an overlay, or
    // instancing is off): the caller then draws the faces itself.
    bool AddBoxInstance(const TGLMaterial& picture, const QVector3D& half, unsigned parts,
                        float fraction, float lift, float pictureBrightness);
    // Hangs `picture` (shown at `pixels`, view pixels) under the box centred on the object's
    // origin with half extents `half`, as the frame's camera sees it: centred below the box's
    // lowest corner on the screen, `gap` pixels down, at the depth of its nearest corner.
    // Nothing for an overlay, a null picture, or a box wholly behind the camera.
    void AddLabel(const std::shared_ptr<TGLPicture>& picture, const QVector3D& half,
                  const QSizeF& pixels, float gap);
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
    bool instancing = true;
    const TGLBaseSceneObject* object = nullptr;
    QMatrix4x4 model;
    TGLMaterialState ownState, current;
    int stage = 0;
    bool cullBackFaces = true;
    TGLLayer layer = TGLLayer::Scene;
};
