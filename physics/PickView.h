#pragma once

#include "physics/glMatrixHelper.h"

// What picking needs of a 3D view: its height in pixels and the world point under a window
// point. The renderer's viewer implements it in the program; TPerspectivePickView implements it
// with plain matrix arithmetic for anything that has no OpenGL context (tests, benchmarks).
class TPickView {
public:
    virtual ~TPickView() = default;

    // The view's height in pixels.
    virtual int ViewHeight() const = 0;
    // The world point under window point (x, y) at window depth `depth`, unprojected through the
    // view's current modelview matrix, projection matrix and viewport. Window coordinates have
    // their origin at the bottom-left (as OpenGL's); depth 0 is the near plane, 1 the far plane.
    virtual TVec3 Unproject(float x, float y, float depth) const = 0;
};

// A perspective camera looking from `eye` at `centre` with `up` as the view's up direction,
// a vertical field of view in degrees, near and far planes, over a viewport of width x height
// pixels at (0, 0).
class TPerspectivePickView : public TPickView {
public:
    TPerspectivePickView(const TVec3& eye, const TVec3& centre, const TVec3& up, float fovYDegrees,
                         float zNear, float zFar, int width, int height);

    int ViewHeight() const override { return height; }
    TVec3 Unproject(float x, float y, float depth) const override;
    // The inverse: the window point (x, y, depth) of a world point (x, y with origin bottom-left).
    TVec3 Project(const TVec3& point) const;

private:
    // Column-major 4 x 4 (OpenGL's order) world -> clip and its inverse, in double precision.
    double viewProjection[16];
    double inverseViewProjection[16];
    int width;
    int height;
};
