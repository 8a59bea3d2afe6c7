#include "render/GLRenderer.h"

#include <algorithm>
#include <unordered_map>

// Picking and unprojection work on a recorded frame and need no context.
#if defined(GL_VERSION_1_1) || defined(GL_ES_VERSION_2_0)
#error "picking must not see OpenGL; one of the headers above now brings it in"
#endif

QVector3D UnprojectPoint(const QVector3D& window, const QMatrix4x4& view,
                         const QMatrix4x4& projection, const QRect& viewport) {
    bool invertible = false;
    const QMatrix4x4 inverse = (projection * view).inverted(&invertible);
    if (!invertible || viewport.width() <= 0 || viewport.height() <= 0)
        return {};
    const QVector4D ndc(2.0f * (window.x() - viewport.x()) / viewport.width() - 1.0f,
                        2.0f * (window.y() - viewport.y()) / viewport.height() - 1.0f,
                        2.0f * window.z() - 1.0f, 1.0f);
    const QVector4D p = inverse * ndc;
    if (p.w() == 0)
        return {};
    return p.toVector3D() / p.w();
}

namespace {
// Sutherland-Hodgman clipping of a polygon in clip space against a plane a.p >= 0.
void ClipAgainst(std::vector<QVector4D>& poly, const QVector4D& plane, bool closed) {
    if (poly.empty())
        return;
    std::vector<QVector4D> out;
    const size_t n = poly.size();
    const size_t edges = closed ? n : n - 1;
    if (n == 1) {
        if (QVector4D::dotProduct(plane, poly[0]) < 0)
            poly.clear();
        return;
    }
    for (size_t i = 0; i < edges; ++i) {
        const QVector4D& a = poly[i];
        const QVector4D& b = poly[(i + 1) % n];
        const float da = QVector4D::dotProduct(plane, a), db = QVector4D::dotProduct(plane, b);
        if (da >= 0 && (closed || i == 0))
            out.push_back(a);
        if ((da >= 0) != (db >= 0))
            out.push_back(a + (b - a) * (da / (da - db)));
        if (!closed && db >= 0)
            out.push_back(b);
    }
    poly.swap(out);
}
} // namespace

std::vector<TGLPickHit> PickObjects(const TGLFrame& frame, QSize viewSize, const QRect& rect) {
    std::vector<TGLPickHit> hits;
    const QRect r = rect.normalized();
    if (viewSize.isEmpty() || r.isEmpty())
        return hits;
    const float w = static_cast<float>(viewSize.width()), h = static_cast<float>(viewSize.height());
    const float left = 2.0f * r.left() / w - 1, right = 2.0f * (r.right() + 1) / w - 1;
    const float top = 1 - 2.0f * r.top() / h, bottom = 1 - 2.0f * (r.bottom() + 1) / h;
    const QVector4D planes[6] = {{1, 0, 0, -left}, {-1, 0, 0, right}, {0, 1, 0, -bottom},
                                 {0, -1, 0, top},  {0, 0, 1, 1},      {0, 0, -1, 1}};
    std::unordered_map<const TGLBaseSceneObject*, size_t> found;
    const QMatrix4x4 viewProjection = frame.Projection * frame.View;
    std::vector<QVector4D> poly;
    // Records the primitives (triangles, or lines) of an object that fall in the rectangle.
    auto pickPrimitives = [&](const TGLBaseSceneObject* object, const QMatrix4x4& model,
                              const TGLVertex* vertices, std::uint32_t count, bool triangles) {
        const QMatrix4x4 mvp = viewProjection * model;
        const std::uint32_t step = triangles ? 3 : 2;
        for (std::uint32_t v = 0; v + step <= count; v += step) {
            poly.clear();
            for (std::uint32_t k = 0; k < step; ++k)
                poly.push_back(mvp * QVector4D(vertices[v + k].Position(), 1.0f));
            for (const QVector4D& plane : planes)
                ClipAgainst(poly, plane, triangles);
            if (poly.empty())
                continue;
            float nearest = 1, farthest = 0;
            for (const QVector4D& p : poly) {
                const float depth = p.w() != 0 ? (p.z() / p.w()) * 0.5f + 0.5f : 1.0f;
                nearest = std::min(nearest, depth);
                farthest = std::max(farthest, depth);
            }
            auto [it, added] = found.try_emplace(object, hits.size());
            if (added) {
                hits.push_back({const_cast<TGLBaseSceneObject*>(object), nearest, farthest});
            } else {
                TGLPickHit& hit = hits[it->second];
                hit.NearestDepth = std::min(hit.NearestDepth, nearest);
                hit.FarthestDepth = std::max(hit.FarthestDepth, farthest);
            }
        }
    };
    for (const TGLDrawCommand& c : frame.Commands) {
        if (c.Layer != TGLLayer::Scene || !c.Object)
            continue;
        pickPrimitives(c.Object, c.Model, frame.Vertices.data() + c.First, c.Count,
                       c.Primitive == TGLPrimitive::Triangles);
    }
    std::vector<TGLVertex> mesh;
    for (const TGLBoxInstance& box : frame.Boxes) {
        if (!box.Object)
            continue;
        mesh.clear();
        BoxInstanceMesh(box, mesh);
        pickPrimitives(box.Object, box.Model, mesh.data(), static_cast<std::uint32_t>(mesh.size()),
                       true);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const TGLPickHit& a, const TGLPickHit& b) {
        return a.NearestDepth < b.NearestDepth;
    });
    return hits;
}
