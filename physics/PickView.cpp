/*
 * Builds a camera's world-to-clip matrix and its inverse, then carries points through them in
 * either direction. The constructor does the matrix work once: a view matrix from the camera's
 * frame, a projection, their product and its inverse. Project sends a point through the product
 * and Unproject through the inverse; both divide by the fourth coordinate and convert between
 * window pixels and the range -1 to 1.
 */
#include "physics/PickView.h"

#include <cmath>
#include <numbers>

namespace {

// 4 x 4 matrices in column-major order: element (row r, column c) at [4 * c + r].
void Multiply(const double* a, const double* b, double* out) {
    // Each sum goes into out while a and b are still being read, so out must not overlap either of
    // them.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
    }
}

void Transform(const double* m, const double* v, double* out) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Gauss-Jordan elimination with partial pivoting; a singular matrix gives the identity.
void Invert(const double* m, double* out) {
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Dividing by the largest entry left in the column keeps rounding errors small and gets
        // past a zero on the diagonal.
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        }
        if (std::fabs(a[pivot][col]) < 1e-300) {
            for (int i = 0; i < 16; ++i)
                out[i] = i % 5 == 0 ? 1.0 : 0.0;
            return;
        }
        if (pivot != col) {
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
        }
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // A copy, because the loop below turns a[r][col] itself into 0 at c == col while later
            // columns still need the old value.
            const double factor = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = a[r][c + 4];
    }
}

// A zero vector stays zero instead of becoming NaN. With eye equal to centre the view's first
// three rows are then empty, and Invert falls back to the identity.
void Normalise(double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0) {
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
    }
}

void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

TPerspectivePickView::TPerspectivePickView(const TVec3& eye, const TVec3& centre, const TVec3& up,
                                           float fovYDegrees, float zNear, float zFar,
                                           int viewWidth, int viewHeight)
    : width(viewWidth), height(viewHeight) {
    // The camera's frame as a look-at matrix builds it.
    double forward[3] = {double(centre[0]) - eye[0], double(centre[1]) - eye[1],
                         double(centre[2]) - eye[2]};
    Normalise(forward);
    const double upDirection[3] = {up[0], up[1], up[2]};
    double side[3];
    Cross(forward, upDirection, side);
    // The cross product shrinks as up leans towards forward, so it needs scaling; trueUp, made
    // from two perpendicular unit vectors, does not.
    Normalise(side);
    double trueUp[3];
    Cross(side, forward, trueUp);
    double view[16] = {side[0], trueUp[0], -forward[0], 0, side[1], trueUp[1], -forward[1], 0,
                       side[2], trueUp[2], -forward[2], 0, 0,       0,         0,           1};
    // Minus the rotated eye position, so that the eye itself lands on the origin.
    for (int r = 0; r < 3; ++r)
        view[12 + r] = -(view[r] * eye[0] + view[4 + r] * eye[1] + view[8 + r] * eye[2]);

    // Degrees times pi / 360 is half the angle in radians: 90 degrees gives tan 45 = 1, so f = 1.
    const double f = 1.0 / std::tan(fovYDegrees * std::numbers::pi / 360.0);
    const double aspect = viewHeight > 0 ? double(viewWidth) / viewHeight : 1.0;
    double projection[16] = {};
    projection[0] = f / aspect;
    projection[5] = f;
    // Together with [14] this takes the near plane to -1 and the far plane to 1 after the divide.
    // With planes 1 and 3 the entries are -2 and -3: at distance 1, (2 - 3) / 1 = -1; at distance
    // 3, (6 - 3) / 3 = 1.
    projection[10] = (double(zFar) + zNear) / (double(zNear) - zFar);
    projection[11] = -1.0;
    projection[14] = 2.0 * zFar * zNear / (double(zNear) - zFar);

    Multiply(projection, view, viewProjection);
    Invert(viewProjection, inverseViewProjection);
}

TVec3 TPerspectivePickView::Unproject(float x, float y, float depth) const {
    // Window to clip range: in a view 800 wide, x = 400 becomes 0 and x = 800 becomes 1.
    const double in[4] = {2.0 * x / width - 1.0, 2.0 * y / height - 1.0, 2.0 * depth - 1.0, 1.0};
    double out[4];
    Transform(inverseViewProjection, in, out);
    if (out[3] == 0.0)
        return {0.0f, 0.0f, 0.0f};
    return {float(out[0] / out[3]), float(out[1] / out[3]), float(out[2] / out[3])};
}

TVec3 TPerspectivePickView::Project(const TVec3& point) const {
    const double in[4] = {point[0], point[1], point[2], 1.0};
    double clip[4];
    Transform(viewProjection, in, clip);
    // clip[3] is the point's distance ahead of the eye along forward; in the eye's own plane it is
    // 0 and there is nothing to divide by.
    if (clip[3] == 0.0)
        return {0.0f, 0.0f, 0.0f};
    const double ndc[3] = {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
    return {float((ndc[0] + 1.0) * 0.5 * width), float((ndc[1] + 1.0) * 0.5 * height),
            float((ndc[2] + 1.0) * 0.5)};
}
