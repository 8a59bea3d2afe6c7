/*
 * Answers the room's questions by passing each one straight to the viewer; the unprojected point
 * alone is converted, from Qt's vector to the room's own type.
 */
#include "scene/unitViewerPickView.h"

#include "render/GLViewer.h"

int TViewerRoomView::ViewHeight() const {
    return viewer.ViewHeight();
}

TVec3 TViewerRoomView::Unproject(float x, float y, float depth) const {
    const QVector3D p = viewer.Unproject(x, y, depth);
    return {p.x(), p.y(), p.z()};
}

QSize TViewerRoomView::ViewSize() const {
    return viewer.size();
}

std::vector<TGLPickHit> TViewerRoomView::PickedObjects(const QRect& area) const {
    return viewer.GetPickedObjects(area);
}

qreal TViewerRoomView::DevicePixelRatio() const {
    return viewer.devicePixelRatioF();
}
