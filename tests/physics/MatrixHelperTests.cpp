// Vector helpers and the plain-arithmetic camera used for picking without a renderer.

#include "physics/PickView.h"
#include "physics/glMatrixHelper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const TVec3& actual, const TVec3& expected, float tolerance) {
    EXPECT_NEAR(actual[0], expected[0], tolerance);
    EXPECT_NEAR(actual[1], expected[1], tolerance);
    EXPECT_NEAR(actual[2], expected[2], tolerance);
}

TEST(MatrixHelper, VectorArithmetic) {
    const TVec3 a = Vec3Make(1, 2, 3);
    const TVec3 b = Vec3Make(-4, 5, 0.5f);
    ExpectNear(Vec3Add(a, b), {-3, 7, 3.5f}, 0);
    ExpectNear(Vec3Sub(a, b), {5, -3, 2.5f}, 0);
    ExpectNear(Vec3Scale(a, -2), {-2, -4, -6}, 0);
    EXPECT_EQ(Vec3Dot(a, b), -4 + 10 + 1.5f);
    // Right-handed: x cross y is z, and the cross product is perpendicular to both.
    ExpectNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0);
    ExpectNear(Vec3Cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0}, 0);
    const TVec3 c = Vec3Cross(a, b);
    ExpectNear(c, {2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}, 1e-6f);
    EXPECT_NEAR(Vec3Dot(c, a), 0, 1e-4f);
    EXPECT_NEAR(Vec3Dot(c, b), 0, 1e-4f);
}

TEST(MatrixHelper, LocalAndWorldPointsOfARigidMatrix) {
    // Turned 90 degrees about y (x axis along world -z, z axis along world +x) and placed at
    // (3, 4, 5).
    const TMatrix4 m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 3, 4, 5, 1};
    ExpectNear(RotateByMatrix(m, {1, 0, 0}), {0, 0, -1}, 0);
    ExpectNear(RotateByMatrix(m, {0, 2, 1}), {1, 2, 0}, 0);
    ExpectNear(LocalToWorld(m, {1, 0, 0}), {3, 4, 4}, 0);
    ExpectNear(WorldToLocal(m, {3, 4, 4}), {1, 0, 0}, 0);
    ExpectNear(MatrixPosition(m), {3, 4, 5}, 0);
    // A tilted matrix: the two conversions undo each other.
    const float c = std::cos(0.3f);
    const float s = std::sin(0.3f);
    TMatrix4 tilted = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetMatrixPosition(tilted, {-2, 7, 1});
    for (const TVec3& p : {TVec3{0.5f, -1, 2}, TVec3{-3, 0, 0.25f}, TVec3{0, 0, 0}})
        ExpectNear(WorldToLocal(tilted, LocalToWorld(tilted, p)), p, 1e-5f);
    ExpectNear(LocalToWorld(MatrixAt({1, 2, 3}), {1, 1, 1}), {2, 3, 4}, 0);
}

TEST(PerspectivePickView, UnprojectsOntoTheCamerasRays) {
    const TVec3 eye = {0, 26, 9};
    const TVec3 centre = {0, 2, 0};
    const TPerspectivePickView view(eye, centre, {0, 1, 0}, 45.0f, 1.0f, 100.0f, 800, 600);
    EXPECT_EQ(view.ViewHeight(), 600);
    // The looked-at point lies under the middle of the view.
    const TVec3 middle = view.Project(centre);
    EXPECT_NEAR(middle[0], 400.0f, 1e-3f);
    EXPECT_NEAR(middle[1], 300.0f, 1e-3f);
    // Depth 0 is on the near plane, one unit in front of the eye, on the line to the centre.
    const TVec3 nearPoint = view.Unproject(400, 300, 0);
    const TVec3 toCentre = Vec3Sub(centre, eye);
    const TVec3 direction = Vec3Scale(toCentre, 1.0f / std::sqrt(Vec3Dot(toCentre, toCentre)));
    ExpectNear(nearPoint, Vec3Add(eye, direction), 1e-3f);
    // Points anywhere in the view come back where they were.
    for (const TVec3& p : {TVec3{-5, 0, 5}, TVec3{8, 3, -9}, TVec3{0, 19, 0}}) {
        const TVec3 window = view.Project(p);
        ExpectNear(view.Unproject(window[0], window[1], window[2]), p, 1e-3f);
    }
    // Up the view (larger window y) looks further away from the viewer, towards -z.
    EXPECT_LT(view.Unproject(400, 500, 0.99f)[2], view.Unproject(400, 100, 0.99f)[2]);
}

} // namespace
