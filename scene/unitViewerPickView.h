#pragma once

#include "scene/unitRoom.h"

class TGLSceneViewer;

// The viewer as the room sees it: its size, the unprojection of window points with the matrices
// of its last picture, and the objects drawn in that picture inside a rectangle.
class TViewerRoomView : public IRoomView {
public:
    explicit TViewerRoomView(const TGLSceneViewer& view) : viewer(view) {}
    int ViewHeight() const override;
    TVec3 Unproject(float x, float y, float depth) const override;
    QSize ViewSize() const override;
    std::vector<TGLPickHit> PickedObjects(const QRect& area) const override;
    qreal DevicePixelRatio() const override;

private:
    const TGLSceneViewer& viewer;
};
