/*
 * Builds a box's faces from one table of directions, for drawing and for shadows alike. Each face
 * is a rectangle around a centre pushed out along the normal and spread along the two picture
 * axes. BuildList draws the chosen faces; BuildPictureBox first tries to hand the box over as an
 * instance and falls back on BuildFaces.
 */
#include "render/GLCube.h"

#include "render/GLRenderContext.h"

namespace {
// U cross V equals Normal in each row of the table. The corners -U-V, +U-V, +U+V, -U+V therefore
// run counter-clockwise seen from outside, which the winding below relies on.
struct FaceFrame {
    TGLCubePart Part;
    QVector3D Normal, U, V; // picture left-to-right along U, bottom-to-top along V
};

constexpr int kFaceCount = 6;
const FaceFrame kFaces[kFaceCount] = {
    {cpTop, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {cpBottom, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {cpFront, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {cpBack, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {cpLeft, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {cpRight, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
};

// Half the box's extent along a unit axis direction.
float HalfAlong(const QVector3D& axis, const QVector3D& half) {
    // The absolute values let an axis point either way: for half extents 0.5, 1, 2 the axis (0, 0,
    // -1) gives 2.
    return std::abs(axis.x()) * half.x() + std::abs(axis.y()) * half.y() +
           std::abs(axis.z()) * half.z();
}
} // namespace

void TGLCube::BuildFaces(TGLRenderContext& context, unsigned parts, float fraction,
                         float lift) const {
    const QVector3D half(CubeWidth / 2, CubeHeight / 2, CubeDepth / 2);
    const bool inside = NormalDirection == TGLNormalDirection::Inside;
    for (const FaceFrame& f : kFaces) {
        if (!(parts & f.Part))
            continue;
        const float hu = HalfAlong(f.U, half) * fraction;
        const float hv = HalfAlong(f.V, half) * fraction;
        // Written as a negated test so that a NaN extent is skipped as well as zero or less.
        if (!(hu > 0) || !(hv > 0))
            continue;
        // The lift follows the outward normal even for an inside box; only the shading normal is
        // turned.
        const QVector3D centre = f.Normal * (HalfAlong(f.Normal, half) + lift);
        const QVector3D n = inside ? -f.Normal : f.Normal;
        const TGLVertex a(centre - f.U * hu - f.V * hv, n, {0, 0});
        const TGLVertex b(centre + f.U * hu - f.V * hv, n, {1, 0});
        const TGLVertex c(centre + f.U * hu + f.V * hv, n, {1, 1});
        const TGLVertex d(centre - f.U * hu + f.V * hv, n, {0, 1});
        // Swapping b and d reverses the winding to match the turned normal, while each corner
        // keeps its own picture coordinates.
        if (inside)
            context.AddQuad(a, d, c, b);
        else
            context.AddQuad(a, b, c, d);
    }
}

void TGLCube::BuildPictureBox(TGLRenderContext& context, const TGLMaterial& picture, unsigned parts,
                              float fraction, float lift, float brightness) const {
    const QVector3D half(CubeWidth / 2, CubeHeight / 2, CubeDepth / 2);
    // An accepted instance stands for both the box and its picture, so nothing more may be emitted
    // here.
    if (NormalDirection == TGLNormalDirection::Outside &&
        context.AddBoxInstance(picture, half, parts, fraction, lift, brightness))
        return;
    // The box's faces go first, while its own material is still the current one.
    BuildFaces(context, cpAll);
    context.ApplyMaterial(picture, brightness);
    BuildFaces(context, parts, fraction, lift);
    context.UnApplyMaterial();
}

void TGLCube::BuildList(TGLRenderContext& context) {
    BuildFaces(context, Parts);
}

void TGLCube::BuildShadowMesh(std::vector<QVector3D>& triangles) const {
    const QVector3D half(CubeWidth / 2, CubeHeight / 2, CubeDepth / 2);
    // Only a box with no extent in any direction is left out; a flat one still gives its two large
    // faces.
    if (!(half.x() > 0) && !(half.y() > 0) && !(half.z() > 0))
        return;
    for (const FaceFrame& f : kFaces) {
        const float hu = HalfAlong(f.U, half), hv = HalfAlong(f.V, half);
        const QVector3D centre = f.Normal * HalfAlong(f.Normal, half);
        const QVector3D a = centre - f.U * hu - f.V * hv, b = centre + f.U * hu - f.V * hv;
        const QVector3D c = centre + f.U * hu + f.V * hv, d = centre - f.U * hu + f.V * hv;
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
}

void TGLCube::Assign(const TGLCube& source) {
    AssignPlacement(source);
    CubeWidth = source.CubeWidth;
    CubeHeight = source.CubeHeight;
    CubeDepth = source.CubeDepth;
    Parts = source.Parts;
    NormalDirection = source.NormalDirection;
    Material.Assign(source.Material);
}
