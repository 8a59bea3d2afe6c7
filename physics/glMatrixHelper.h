#pragma once

#include <array>

// Vectors and matrices as the physics engine and the scene objects share them.
//
// A vector is three floats. A matrix is sixteen floats row by row: rows 0 to 2 are the object's
// x, y and z axes in world coordinates, row 3 its position with w = 1. So element [4 * r + c] is
// row r, column c, and a point p of the object lies in the world at
//   p.x * row 0 + p.y * row 1 + p.z * row 2 + row 3.
using TVec3 = std::array<float, 3>;
using TMatrix4 = std::array<float, 16>;

TVec3 Vec3Make(float x, float y, float z);
TVec3 Vec3Scale(const TVec3& v, float s);
TVec3 Vec3Add(const TVec3& a, const TVec3& b);
TVec3 Vec3Sub(const TVec3& a, const TVec3& b);
float Vec3Dot(const TVec3& a, const TVec3& b);
TVec3 Vec3Cross(const TVec3& a, const TVec3& b);

// v.x * row 0 + v.y * row 1 + v.z * row 2: a direction of the object in world axes.
TVec3 RotateByMatrix(const TMatrix4& m, const TVec3& v);
// RotateByMatrix(m, v) + row 3: a point of the object in world coordinates.
TVec3 LocalToWorld(const TMatrix4& m, const TVec3& v);
// The inverse of LocalToWorld for a rigid matrix (orthonormal axes): with d = p - row 3,
// (d . row 0, d . row 1, d . row 2).
TVec3 WorldToLocal(const TMatrix4& m, const TVec3& p);

// The identity rotation at the given position.
TMatrix4 MatrixAt(const TVec3& position);
TMatrix4 IdentityMatrix();
// Row 3 of the matrix.
TVec3 MatrixPosition(const TMatrix4& m);
void SetMatrixPosition(TMatrix4& m, const TVec3& position);
