/*
 * Plain vector arithmetic, and on top of it the moves between an object's axes and the world,
 * which read the matrix through Row. SetMatrixPosition alone changes its argument.
 */
#include "physics/glMatrixHelper.h"

TVec3 Vec3Make(float x, float y, float z) {
    return {x, y, z};
}

TVec3 Vec3Scale(const TVec3& v, float s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

TVec3 Vec3Add(const TVec3& a, const TVec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

TVec3 Vec3Sub(const TVec3& a, const TVec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Vec3Dot(const TVec3& a, const TVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Order matters: x cross y gives +z, y cross x gives -z; parallel vectors give zero.
TVec3 Vec3Cross(const TVec3& a, const TVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Drops the fourth element; row must be 0 to 3, unchecked.
static TVec3 Row(const TMatrix4& m, int row) {
    return {m[4 * row], m[4 * row + 1], m[4 * row + 2]};
}

TVec3 RotateByMatrix(const TMatrix4& m, const TVec3& v) {
    return Vec3Add(Vec3Add(Vec3Scale(Row(m, 0), v[0]), Vec3Scale(Row(m, 1), v[1])),
                   Vec3Scale(Row(m, 2), v[2]));
}

TVec3 LocalToWorld(const TMatrix4& m, const TVec3& v) {
    return Vec3Add(RotateByMatrix(m, v), Row(m, 3));
}

// Dot products stand in for an inverse, so scaled axes break the round trip: with row 0 two units
// long, local x = 1 comes back as 4.
TVec3 WorldToLocal(const TMatrix4& m, const TVec3& p) {
    const TVec3 d = Vec3Sub(p, Row(m, 3));
    return {Vec3Dot(d, Row(m, 0)), Vec3Dot(d, Row(m, 1)), Vec3Dot(d, Row(m, 2))};
}

TMatrix4 MatrixAt(const TVec3& position) {
    TMatrix4 m = IdentityMatrix();
    SetMatrixPosition(m, position);
    return m;
}

TMatrix4 IdentityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TVec3 MatrixPosition(const TMatrix4& m) {
    return Row(m, 3);
}

// Leaves the axes in elements 0 to 11 as they were.
void SetMatrixPosition(TMatrix4& m, const TVec3& position) {
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    m[15] = 1.0f;
}
