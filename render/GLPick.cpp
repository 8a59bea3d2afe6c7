/*
 * Answers questions about the screen from a recorded frame by arithmetic alone: the scene point
 * under a window position, the objects a rectangle touches, and the view area an object covers.
 * The last two share one walk, which takes scene commands and boxes to clip space, cuts each
 * primitive to the rectangle's part of the frustum and hands what is left to a visitor.
 * PickObjects folds those polygons into one depth range per object, ObjectViewRect into one
 * bounding rectangle.
 */
#include "render/GLRenderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

// Picking and unprojection work on a recorded frame and need no context.
#if defined(GL_VERSION_1_1) || defined(GL_ES_VERSION_2_0)
#error "picking must not see OpenGL; one of the headers above now brings it in"
#endif

// Window y grows upwards here, unlike the view pixels used for picking, and z is depth from 0 to
// 1. A failure returns the zero vector, which a caller cannot tell from a point at the origin.
QVector3D UnprojectPoint(const QVector3D& window, const QMatrix4x4& view,
                         const QMatrix4x4& projection, const QRect& viewport) {
    bool invertible = false;
    const QMatrix4x4 inverse = (projection * view).inverted(&invertible);
    if (!invertible || viewport.width() <= 0 || viewport.height() <= 0)
        return {};
    // In an 800 by 600 viewport at 0, 0 the window point (400, 300, 0.5) becomes (0, 0, 0), the
    // middle of the clip cube.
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
    // An open line of two points has one edge; a closed polygon also has the edge from its last
    // point to its first.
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
        // In a closed polygon each corner is added as the start of its own edge. In an open line
        // only the first is, since later ones are added as edge ends below; otherwise shared
        // points would appear twice.
        if (da >= 0 && (closed || i == 0))
            out.push_back(a);
        // The signs differ here, so da - db cannot be zero. With da = 3 and db = -1 the new point
        // lies 3/4 of the way from a to b.
        if ((da >= 0) != (db >= 0))
            out.push_back(a + (b - a) * (da / (da - db)));
        if (!closed && db >= 0)
            out.push_back(b);
    }
    poly.swap(out);
}
} // namespace

namespace {
// Calls visit(object, polygon) for each primitive of the frame's scene geometry (its commands
// and its boxes) whose object `accept`s, clipped to the part of the view frustum the rectangle
// (view pixels, origin top-left, right/bottom exclusive) sees; the polygon is in clip space and
// never empty.
template <typename Accept, typename Visit>
void ForEachClippedPrimitive(const TGLFrame& frame, QSize viewSize, const QRect& r,
                             const Accept& accept, const Visit& visit) {
    const float w = static_cast<float>(viewSize.width()), h = static_cast<float>(viewSize.height());
    // QRect's right() and bottom() name the last pixel inside, so one is added to reach the outer
    // edge. Pixel column 400 of an 800 wide view spans 0 to 0.0025.
    const float left = 2.0f * r.left() / w - 1, right = 2.0f * (r.right() + 1) / w - 1;
    const float top = 1 - 2.0f * r.top() / h, bottom = 1 - 2.0f * (r.bottom() + 1) / h;
    // Each plane is a bound multiplied out by w: x / w >= left becomes x - left * w >= 0. Clipping
    // thus needs no division and copes with corners behind the eye, where w is negative. The last
    // two planes are near and far.
    const QVector4D planes[6] = {{1, 0, 0, -left}, {-1, 0, 0, right}, {0, 1, 0, -bottom},
                                 {0, -1, 0, top},  {0, 0, 1, 1},      {0, 0, -1, 1}};
    const QMatrix4x4 viewProjection = frame.Projection * frame.View;
    std::vector<QVector4D> poly;
    auto primitives = [&](const TGLBaseSceneObject* object, const QMatrix4x4& model,
                          const TGLVertex* vertices, std::uint32_t count, bool triangles) {
        const QMatrix4x4 mvp = viewProjection * model;
        const std::uint32_t step = triangles ? 3 : 2;
        // Vertices left over at the end that do not fill a primitive are ignored.
        for (std::uint32_t v = 0; v + step <= count; v += step) {
            poly.clear();
            for (std::uint32_t k = 0; k < step; ++k)
                poly.push_back(mvp * QVector4D(vertices[v + k].Position(), 1.0f));
            for (const QVector4D& plane : planes)
                ClipAgainst(poly, plane, triangles);
            if (!poly.empty())
                visit(object, poly);
        }
    };
    // First and Count select a run in the frame's shared vertex list. Whatever is not triangles is
    // read as separate lines of two vertices.
    for (const TGLDrawCommand& c : frame.Commands) {
        if (c.Layer != TGLLayer::Scene || !c.Object || !accept(c.Object))
            continue;
        primitives(c.Object, c.Model, frame.Vertices.data() + c.First, c.Count,
                   c.Primitive == TGLPrimitive::Triangles);
    }
    std::vector<TGLVertex> mesh;
    for (const TGLBoxInstance& box : frame.Boxes) {
        if (!box.Object || !accept(box.Object))
            continue;
        mesh.clear();
        BoxInstanceMesh(box, mesh);
        primitives(box.Object, box.Model, mesh.data(), static_cast<std::uint32_t>(mesh.size()),
                   true);
    }
}
} // namespace

// Hits include objects hidden behind others, because nothing here tests one object against
// another; callers wanting the visible one take the first.
std::vector<TGLPickHit> PickObjects(const TGLFrame& frame, QSize viewSize, const QRect& rect) {
    std::vector<TGLPickHit> hits;
    // A rectangle dragged right to left or upwards has negative sizes, which this turns round.
    const QRect r = rect.normalized();
    if (viewSize.isEmpty() || r.isEmpty())
        return hits;
    // Holds positions in hits rather than pointers, which would break as hits grows.
    std::unordered_map<const TGLBaseSceneObject*, size_t> found;
    const auto everything = [](const TGLBaseSceneObject*) {
        return true;
    };
    ForEachClippedPrimitive(
        frame, viewSize, r, everything,
        [&](const TGLBaseSceneObject* object, const std::vector<QVector4D>& poly) {
            // Clipped depths lie between 0 and 1, so these opposite starting values give way to
            // the first corner.
            float nearest = 1, farthest = 0;
            for (const QVector4D& p : poly) {
                // Maps -1..1 to 0..1, so z / w = 0.5 gives 0.75.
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
        });
    // Stable, so objects at equal depth stay in the order the frame first showed them, commands
    // before boxes.
    std::stable_sort(hits.begin(), hits.end(), [](const TGLPickHit& a, const TGLPickHit& b) {
        return a.NearestDepth < b.NearestDepth;
    });
    return hits;
}

QRect ObjectViewRect(const TGLFrame& frame, QSize viewSize, const TGLBaseSceneObject* object) {
    if (viewSize.isEmpty() || !object)
        return {};
    // Climbs from the primitive's object to the root, so the geometry of all descendants counts
    // towards the rectangle.
    const auto inSubtree = [object](const TGLBaseSceneObject* o) {
        for (; o; o = o->Parent())
            if (o == object)
                return true;
        return false;
    };
    const float w = static_cast<float>(viewSize.width()), h = static_cast<float>(viewSize.height());
    // The bounds start inside out; if no corner is taken they stay so, and the test after the walk
    // returns a null rectangle.
    float left = w, right = 0, top = h, bottom = 0;
    ForEachClippedPrimitive(frame, viewSize, QRect(QPoint(0, 0), viewSize), inSubtree,
                            [&](const TGLBaseSceneObject*, const std::vector<QVector4D>& poly) {
                                for (const QVector4D& p : poly) {
                                    // The near and far planes together leave w at zero or above,
                                    // so this chiefly keeps a zero out of the division.
                                    if (p.w() <= 0)
                                        continue;
                                    const float x = (p.x() / p.w() * 0.5f + 0.5f) * w;
                                    const float y = (0.5f - p.y() / p.w() * 0.5f) * h;
                                    left = std::min(left, x);
                                    right = std::max(right, x);
                                    top = std::min(top, y);
                                    bottom = std::max(bottom, y);
                                }
                            });
    if (left > right || top > bottom)
        return {};
    // Rounded outwards, with a pixel more on each side for smoothing and rasterisation rules.
    const QRect r(
        QPoint(static_cast<int>(std::floor(left)) - 1, static_cast<int>(std::floor(top)) - 1),
        QPoint(static_cast<int>(std::ceil(right)) + 1, static_cast<int>(std::ceil(bottom)) + 1));
    // Both corners are inclusive: bounds of 10.2 to 20.6 become columns 9 to 22. The intersection
    // trims the margin at the view's edge, so an object filling 800 columns gives 0 to 799, not -1
    // to 801.
    return r.intersected(QRect(QPoint(0, 0), viewSize));
}
