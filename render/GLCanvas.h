#pragma once
// A 2D canvas over the viewer's picture, in view pixels with the origin at the top-left;
// handed to TGLSceneViewer::PostRender after each rendered frame. Alpha blending is on.
//
//   connect(viewer, &TGLSceneViewer::PostRender, [](TGLCanvas& canvas) {
//       canvas.SetPenColor(QColor(0, 0, 255));
//       canvas.SetPenAlpha(0.3f);
//       canvas.FillPolygon({{10, 10}, {90, 10}, {90, 60}, {10, 60}});
//       canvas.SetPenAlpha(1.0f);
//       canvas.LineLoop({{10, 10}, {90, 10}, {90, 60}, {10, 60}});
//   });

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QVector4D>

#include <vector>

class TGLCanvas {
public:
    explicit TGLCanvas(QSize viewSize) : size(viewSize) {}
    virtual ~TGLCanvas() = default;
    TGLCanvas(const TGLCanvas&) = delete;
    TGLCanvas& operator=(const TGLCanvas&) = delete;

    QSize Size() const { return size; }
    // The pen's red, green and blue; its alpha is kept.
    void SetPenColor(const QColor& colour);
    void SetPenAlpha(float alpha);
    QVector4D Pen() const { return pen; }

    // A convex or concave simple polygon, corners in the order given.
    void FillPolygon(const std::vector<QPointF>& corners);
    void FillRect(const QRectF& rect);
    // The outline through the corners, closed back to the first.
    void LineLoop(const std::vector<QPointF>& corners);
    void Line(const QPointF& from, const QPointF& to);

protected:
    // Draws triangles (filled) or line segments in view pixels with the pen colour.
    virtual void DrawTriangles(const std::vector<QPointF>& points, const QVector4D& colour) = 0;
    virtual void DrawLines(const std::vector<QPointF>& points, const QVector4D& colour) = 0;

private:
    QSize size;
    QVector4D pen{1, 1, 1, 1};
};
