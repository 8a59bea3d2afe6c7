/*
 * Turns the canvas's shapes into plain triangle and segment lists and hands them, with the current
 * pen, to the two virtual draw methods.
 */
#include "render/GLCanvas.h"

#include <QRectF>

#include <algorithm>

void TGLCanvas::SetPenColor(const QColor& colour) {
    pen.setX(static_cast<float>(colour.redF()));
    pen.setY(static_cast<float>(colour.greenF()));
    pen.setZ(static_cast<float>(colour.blueF()));
}

void TGLCanvas::SetPenAlpha(float alpha) {
    pen.setW(std::clamp(alpha, 0.0f, 1.0f));
}

void TGLCanvas::FillPolygon(const std::vector<QPointF>& corners) {
    if (corners.size() < 3)
        return;
    std::vector<QPointF> tris;
    tris.reserve((corners.size() - 2) * 3);
    // A fan from the first corner: four corners give triangles 0 1 2 and 0 2 3, so n corners make
    // n - 2 triangles.
    for (size_t i = 1; i + 1 < corners.size(); ++i)
        tris.insert(tris.end(), {corners[0], corners[i], corners[i + 1]});
    DrawTriangles(tris, pen);
}

void TGLCanvas::FillRect(const QRectF& rect) {
    FillPolygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()});
}

void TGLCanvas::LineLoop(const std::vector<QPointF>& corners) {
    if (corners.size() < 2)
        return;
    std::vector<QPointF> lines;
    // The remainder closes the loop: of four corners, the last segment runs from 3 to 0.
    for (size_t i = 0; i < corners.size(); ++i)
        lines.insert(lines.end(), {corners[i], corners[(i + 1) % corners.size()]});
    DrawLines(lines, pen);
}

void TGLCanvas::Line(const QPointF& from, const QPointF& to) {
    DrawLines({from, to}, pen);
}
