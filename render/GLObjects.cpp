/*
 * Builds the triangles of the plane and the sphere in local space, centred on the origin. The
 * plane is one quad; the sphere is walked by one template that serves both its drawn mesh and its
 * shadow mesh, so the two have the same triangles. A size that is not positive adds nothing.
 */
#include "render/GLObjects.h"

#include "render/GLRenderContext.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

void TGLPlane::BuildList(TGLRenderContext& context) {
    // Written as a negated test so that NaN is turned away too.
    if (!(Width > 0) || !(Height > 0))
        return;
    const float hw = Width / 2, hh = Height / 2;
    const float tu = static_cast<float>(std::max(XTiles, 1));
    const float tv = static_cast<float>(std::max(YTiles, 1));
    const QVector3D n(0, 0, 1);
    context.AddQuad(TGLVertex({-hw, -hh, 0}, n, {0, 0}), TGLVertex({hw, -hh, 0}, n, {tu, 0}),
                    TGLVertex({hw, hh, 0}, n, {tu, tv}), TGLVertex({-hw, hh, 0}, n, {0, tv}));
}

namespace {
// Unit-sphere point at stack i (0 = south pole) and slice j; the seam reuses slice 0.
QVector3D SpherePoint(int i, int j, int stacks, int slices) {
    const double phi = -M_PI / 2 + M_PI * i / stacks;
    const double theta = 2 * M_PI * (j % slices) / slices;
    return QVector3D(static_cast<float>(std::cos(phi) * std::sin(theta)),
                     static_cast<float>(std::sin(phi)),
                     static_cast<float>(std::cos(phi) * std::cos(theta)));
}

template <class Emit> void ForEachSphereTriangle(int stacks, int slices, Emit emit) {
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // Corners run counterclockwise seen from outside, and both triangles keep that order.
            const int ij[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            // In the bottom band corners 0 and 1 are both the south pole, in the top band corners
            // 2 and 3 are both the north pole, so the flat triangle is left out: 16 by 16 gives
            // 480 triangles, not 512.
            if (i > 0)
                emit(ij[0], ij[1], ij[2]);
            if (i < stacks - 1)
                emit(ij[0], ij[2], ij[3]);
        }
    }
}
} // namespace

void TGLSphere::BuildList(TGLRenderContext& context) {
    if (!(Radius > 0))
        return;
    const int stacks = std::max(Stacks, 2), slices = std::max(Slices, 3);
    std::vector<TGLVertex> tris;
    tris.reserve(static_cast<size_t>(stacks * slices * 6));
    ForEachSphereTriangle(stacks, slices, [&](const int* a, const int* b, const int* c) {
        for (const int* k : {a, b, c}) {
            const QVector3D n = SpherePoint(k[0], k[1], stacks, slices);
            // Uses the slice number unwrapped, so the seam's last column gets u = 1 while its
            // position equals slice 0.
            const QVector2D uv(static_cast<float>(k[1]) / slices,
                               static_cast<float>(k[0]) / stacks);
            tris.emplace_back(n * Radius, n, uv);
        }
    });
    context.AddTriangles(tris);
}

void TGLSphere::BuildShadowMesh(std::vector<QVector3D>& triangles) const {
    if (!(Radius > 0))
        return;
    const int stacks = std::max(Stacks, 2), slices = std::max(Slices, 3);
    ForEachSphereTriangle(stacks, slices, [&](const int* a, const int* b, const int* c) {
        for (const int* k : {a, b, c})
            triangles.push_back(SpherePoint(k[0], k[1], stacks, slices) * Radius);
    });
}
