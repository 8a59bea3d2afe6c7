/*
 * Turns a string into a lit triangle mesh and hands it to the render context. Mesh() traces the
 * glyph outlines with Qt, scales them to em units, has TessellatePolygons fill them as caps, then
 * adds a back cap and side walls when there is depth. The result is cached: the setters only mark
 * it stale and notify, and the next Mesh() or BuildList() call pays for the rebuild. The GLU
 * callbacks share one TessState, which must outlive the tessellation because GLU keeps raw
 * pointers to its vertices.
 */
#include "render/GLText.h"

#include <QPainterPath>
#include <QPolygonF>

#include <GL/glu.h>

#include <cmath>
#include <deque>
#include <memory>

namespace {
// Outlines are made at this pixel size and scaled down so that one em is one unit.
constexpr int kOutlinePixelSize = 128;

struct TessState {
    std::vector<QVector3D> triangles;
    // A deque, because push_back leaves existing elements where they are; GLU still holds pointers
    // to earlier ones.
    std::deque<std::array<GLdouble, 3>> combined; // vertices made at crossings
    bool failed = false;
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {} // present so that only triangles come out
// The vertex pointer is the one given as the last argument of gluTessVertex, or the one OnCombine
// returned. Three successive calls make one triangle.
void GLAPIENTRY OnVertex(void* vertex, void* data) {
    const auto* v = static_cast<const GLdouble*>(vertex);
    static_cast<TessState*>(data)->triangles.emplace_back(static_cast<float>(v[0]),
                                                          static_cast<float>(v[1]), 0.0f);
}
// Called where contours cross or points coincide. The new position has to be stored by us, since
// coords is only valid during the call.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
    auto* state = static_cast<TessState*>(data);
    state->combined.push_back({coords[0], coords[1], coords[2]});
    *out = state->combined.back().data();
}
void GLAPIENTRY OnError(GLenum, void* data) {
    static_cast<TessState*>(data)->failed = true;
}

struct TessDeleter {
    void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

// GLU takes every callback as one generic function pointer type and casts it back by the
// callback's enum, so each signature must match its _DATA enum exactly.
template <class F> _GLUfuncptr Callback(F* f) {
    return reinterpret_cast<_GLUfuncptr>(f);
}

// Shoelace formula: positive for counter-clockwise outlines with y up, negative for clockwise, 0
// for an empty polygon. The square (0,0), (1,0), (1,1), (0,1) gives 1.
double SignedArea(const QPolygonF& polygon) {
    double area = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area / 2;
}
} // namespace

std::vector<QVector3D> TessellatePolygons(const std::vector<std::vector<QVector3D>>& contours) {
    std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
    if (!tess)
        return {};
    TessState state;
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, Callback(&OnBegin));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, Callback(&OnVertex));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, Callback(&OnEdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, Callback(&OnCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, Callback(&OnError));
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // With the normal given, GLU projects onto the xy plane instead of estimating a plane from the
    // points.
    gluTessNormal(tess.get(), 0, 0, 1);

    std::vector<std::array<GLdouble, 3>> points;
    size_t total = 0;
    for (const auto& c : contours)
        total += c.size();
    points.reserve(total); // stable addresses while the tessellator holds them
    gluTessBeginPolygon(tess.get(), &state);
    for (const auto& contour : contours) {
        // Fewer than three points enclose no area. They were still counted in the reserve, which
        // only makes it larger than needed.
        if (contour.size() < 3)
            continue;
        gluTessBeginContour(tess.get());
        for (const QVector3D& p : contour) {
            points.push_back({p.x(), p.y(), 0.0});
            gluTessVertex(tess.get(), points.back().data(), points.back().data());
        }
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    // After an error the triangle list may be partial, so the caller gets nothing rather than a
    // broken cap.
    if (state.failed || state.triangles.size() % 3 != 0)
        return {};
    // Make every triangle counter-clockwise seen from +z.
    for (size_t i = 0; i + 2 < state.triangles.size(); i += 3) {
        const QVector3D& a = state.triangles[i];
        const QVector3D& b = state.triangles[i + 1];
        const QVector3D& c = state.triangles[i + 2];
        if (QVector3D::crossProduct(b - a, c - a).z() < 0)
            std::swap(state.triangles[i + 1], state.triangles[i + 2]);
    }
    // The list is a member of state, so a plain return would copy it.
    return std::move(state.triangles);
}

TGLSpaceText::TGLSpaceText() {
    font.setPixelSize(kOutlinePixelSize);
}

void TGLSpaceText::SetText(const QString& value) {
    if (value != text) {
        text = value;
        meshValid = false;
        NotifyChange();
    }
}

void TGLSpaceText::SetFont(const QFont& value) {
    if (value == font)
        return;
    font = value;
    meshValid = false;
    NotifyChange();
}

// Any value is stored as given; Mesh() treats zero and below as flat text.
void TGLSpaceText::SetExtrusion(float value) {
    if (value != extrusion) {
        extrusion = value;
        meshValid = false;
        NotifyChange();
    }
}

const std::vector<TGLVertex>& TGLSpaceText::Mesh() const {
    if (meshValid)
        return mesh;
    // Set before the early returns, so an empty result is cached too and is not rebuilt on each
    // call.
    meshValid = true;
    mesh.clear();
    if (text.isEmpty())
        return mesh;
    QFont outlineFont = font;
    // Overrides the size of the caller's font: an em of 128 pixels times 1/128 is one unit,
    // whatever size was set.
    outlineFont.setPixelSize(kOutlinePixelSize);
    QPainterPath path;
    path.addText(0, 0, outlineFont, text);
    const float unit = 1.0f / kOutlinePixelSize;
    // Qt's y runs down; ours runs up.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    std::vector<std::vector<QVector3D>> contours;
    double totalArea = 0;
    for (const QPolygonF& poly : polygons) {
        std::vector<QVector3D> contour;
        for (int i = 0; i < poly.size(); ++i) {
            // Closed subpaths repeat their first point at the end.
            if (i == poly.size() - 1 && poly.size() > 1 && poly[i] == poly[0])
                break;
            contour.emplace_back(static_cast<float>(poly[i].x()) * unit,
                                 static_cast<float>(-poly[i].y()) * unit, 0.0f);
        }
        if (contour.size() >= 3) {
            QPolygonF flipped;
            for (const QVector3D& p : contour)
                flipped << QPointF(p.x(), p.y());
            // Holes wind against their outer outline and subtract, so the sign of the sum tells
            // how the outer outlines wind.
            totalArea += SignedArea(flipped);
            contours.push_back(std::move(contour));
        }
    }
    const std::vector<QVector3D> caps = TessellatePolygons(contours);
    const QVector3D front(0, 0, 1), back(0, 0, -1);
    for (const QVector3D& p : caps)
        mesh.emplace_back(p, front);
    const float depth = extrusion > 0 ? extrusion : 0.0f;
    if (depth > 0) {
        const QVector3D shift(0, 0, -depth);
        // The back cap is the front cap moved to -depth. Swapping the second and third corners
        // keeps it counter-clockwise as seen from behind.
        for (size_t i = 0; i + 2 < caps.size(); i += 3) {
            mesh.emplace_back(caps[i] + shift, back);
            mesh.emplace_back(caps[i + 2] + shift, back);
            mesh.emplace_back(caps[i + 1] + shift, back);
        }
        // Sides: the filled region lies to the left of each edge when the contours wind
        // counter-clockwise overall, to the right otherwise.
        const float outward = totalArea >= 0 ? 1.0f : -1.0f;
        for (const auto& contour : contours) {
            for (size_t i = 0; i < contour.size(); ++i) {
                const QVector3D& p = contour[i];
                const QVector3D& q = contour[(i + 1) % contour.size()];
                const QVector3D edge = q - p;
                // A zero-length edge has no direction to take a normal from.
                if (edge.lengthSquared() == 0)
                    continue;
                // The edge turned clockwise by 90 degrees points right of the walking direction.
                // The bottom edge (1,0,0) of a counter-clockwise square gives (0,-1,0), which is
                // outward; for clockwise outlines the sign is flipped.
                const QVector3D n = QVector3D(edge.y(), -edge.x(), 0).normalized() * outward;
                const TGLVertex p0(p, n), q0(q, n), p1(p + shift, n), q1(q + shift, n);
                // The two corner orders keep the winding in agreement with n, so that both wall
                // triangles face outward.
                if (outward > 0)
                    mesh.insert(mesh.end(), {p0, p1, q1, p0, q1, q0});
                else
                    mesh.insert(mesh.end(), {p0, q0, q1, p0, q1, p1});
            }
        }
    }
    return mesh;
}

void TGLSpaceText::BuildList(TGLRenderContext& context) {
    const auto& m = Mesh();
    if (!m.empty())
        context.AddTriangles(m);
}
