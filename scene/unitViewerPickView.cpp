#include "scene/unitViewerPickView.h"

#include "render/GLViewer.h"

int TViewerPickView::ViewHeight() const {
    return viewer.ViewHeight();
}

TVec3 TViewerPickView::Unproject(float x, float y, float depth) const {
    const QVector3D p = viewer.Unproject(x, y, depth);
    return {p.x(), p.y(), p.z()};
}
