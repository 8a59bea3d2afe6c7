#pragma once

#include "physics/PickView.h"

class TGLSceneViewer;

// The viewer as picking sees it: its height and the unprojection of window
// points with the matrices of its last render.
class TViewerPickView : public TPickView {
public:
    explicit TViewerPickView(const TGLSceneViewer& view) : viewer(view) {}
    int ViewHeight() const override;
    TVec3 Unproject(float x, float y, float depth) const override;

private:
    const TGLSceneViewer& viewer;
};
