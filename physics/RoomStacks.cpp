#include "physics/RoomStacks.h"

#include "physics/RoomPiles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The row of the axis nearest the vertical.
int UpAxis(const TMatrix4& m) {
    int best = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(m[std::size_t(4 * axis + 1)]) > std::fabs(m[std::size_t(4 * best + 1)]))
            best = axis;
    return best;
}

float Extent(const TStackBody& body, int axis) {
    return axis == 1 ? body.Height : body.Size;
}

bool IsLevel(const TStackBody& body) {
    static const float cosLimit = std::cos(StackLevelDegrees * 3.14159265f / 180.0f);
    return std::fabs(body.Matrix[std::size_t(4 * UpAxis(body.Matrix) + 1)]) >= cosLimit;
}

TVec3 Row(const TMatrix4& m, int row) {
    return {m[std::size_t(4 * row)], m[std::size_t(4 * row + 1)], m[std::size_t(4 * row + 2)]};
}

void SetRow(TMatrix4& m, int row, const TVec3& v) {
    for (int i = 0; i < 3; ++i)
        m[std::size_t(4 * row + i)] = v[std::size_t(i)];
}

} // namespace

float StackHalfHeight(const TStackBody& body) {
    return Extent(body, UpAxis(body.Matrix)) / 2.0f;
}

float StackFootprint(const TStackBody& body) {
    const int up = UpAxis(body.Matrix);
    return std::max(Extent(body, (up + 1) % 3), Extent(body, (up + 2) % 3));
}

TMatrix4 Levelled(const TMatrix4& matrix) {
    TMatrix4 m = matrix;
    const int a = UpAxis(m);
    const int b = (a + 1) % 3;
    const int c = (a + 2) % 3;
    const float sign = m[std::size_t(4 * a + 1)] < 0.0f ? -1.0f : 1.0f;
    const TVec3 up = {0.0f, sign, 0.0f};
    TVec3 side = Row(m, b);
    side[1] = 0.0f;
    float length = std::sqrt(Vec3Dot(side, side));
    if (!(length > 1e-4f)) {
        // Axis b stood up too: take the third one's direction, turned a quarter about up.
        const TVec3 third = Row(m, c);
        side = Vec3Cross(up, {third[0], 0.0f, third[2]});
        length = std::sqrt(Vec3Dot(side, side));
        if (!(length > 1e-4f)) {
            side = {1.0f, 0.0f, 0.0f};
            length = 1.0f;
        }
    }
    side = Vec3Scale(side, 1.0f / length);
    // Rows a, b, c in cyclic order: a x b = c keeps the basis right-handed.
    SetRow(m, a, up);
    SetRow(m, b, side);
    SetRow(m, c, Vec3Cross(up, side));
    return m;
}

std::vector<std::vector<int>> FindStacks(const std::vector<TStackBody>& bodies) {
    const int count = static_cast<int>(bodies.size());
    const std::size_t n = bodies.size();
    std::vector<int> below(n, -1);
    std::vector<float> belowOffset(n, 0.0f);
    std::vector<int> above(n, -1);
    std::vector<char> level(n);
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) {
        level[std::size_t(i)] = IsLevel(bodies[std::size_t(i)]);
        widest = std::max(widest, StackFootprint(bodies[std::size_t(i)]));
    }
    // Sorted along x: a body lying on another has its centre near the other's in x.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int l, int r) {
        return bodies[std::size_t(l)].Matrix[12] < bodies[std::size_t(r)].Matrix[12];
    });
    const float reach = widest * StackCentreTolerance;
    for (std::size_t u = 0; u < order.size(); ++u) {
        const int upper = order[u];
        const TStackBody& top = bodies[std::size_t(upper)];
        if (!level[std::size_t(upper)])
            continue;
        const float bottomOfTop = top.Matrix[13] - StackHalfHeight(top);
        // Both ways along the sorted order, while x is near enough.
        for (int dir = -1; dir <= 1; dir += 2) {
            for (std::ptrdiff_t k = std::ptrdiff_t(u) + dir; k >= 0 && k < std::ptrdiff_t(count);
                 k += dir) {
                const int lower = order[std::size_t(k)];
                const TStackBody& base = bodies[std::size_t(lower)];
                if (std::fabs(base.Matrix[12] - top.Matrix[12]) > reach)
                    break;
                if (!level[std::size_t(lower)])
                    continue;
                const float topOfBase = base.Matrix[13] + StackHalfHeight(base);
                if (std::fabs(bottomOfTop - topOfBase) > StackContactSlack)
                    continue;
                const float offset =
                    std::hypot(top.Matrix[12] - base.Matrix[12], top.Matrix[14] - base.Matrix[14]);
                const float smaller = std::min(StackFootprint(top), StackFootprint(base));
                if (offset > StackCentreTolerance * smaller)
                    continue;
                if (below[std::size_t(upper)] < 0 || offset < belowOffset[std::size_t(upper)]) {
                    below[std::size_t(upper)] = lower;
                    belowOffset[std::size_t(upper)] = offset;
                }
            }
        }
    }
    // Each base carries its best centred body only.
    for (int upper = 0; upper < count; ++upper) {
        const int lower = below[std::size_t(upper)];
        if (lower < 0)
            continue;
        int& carried = above[std::size_t(lower)];
        if (carried < 0 || belowOffset[std::size_t(upper)] < belowOffset[std::size_t(carried)])
            carried = upper;
    }
    std::vector<std::vector<int>> stacks;
    for (int start = 0; start < count; ++start) {
        // A bottom: carries something, and lies on nothing that carries it.
        const int lower = below[std::size_t(start)];
        if (above[std::size_t(start)] < 0 || (lower >= 0 && above[std::size_t(lower)] == start))
            continue;
        std::vector<int> stack{start};
        for (int next = above[std::size_t(start)]; next >= 0 && stack.size() <= bodies.size();
             next = above[std::size_t(next)])
            stack.push_back(next);
        stacks.push_back(std::move(stack));
    }
    return stacks;
}

std::vector<TMatrix4> StandStack(const std::vector<TStackBody>& stack) {
    std::vector<TMatrix4> places;
    if (stack.empty())
        return places;
    places.push_back(Levelled(stack.front().Matrix));
    for (std::size_t i = 1; i < stack.size(); ++i) {
        TMatrix4 m = Levelled(stack[i].Matrix);
        // Off the one below as it lay (moved with it when that one was centred), and centred
        // on it when it has only swayed off. Heights stay: each lies where it came down.
        const TMatrix4& below = stack[i - 1].Matrix;
        const TMatrix4& placedBelow = places.back();
        float dx = m[12] - below[12];
        float dz = m[14] - below[14];
        if (std::hypot(dx, dz) <= StackSwayCentred)
            dx = dz = 0.0f;
        m[12] = placedBelow[12] + dx;
        m[14] = placedBelow[14] + dz;
        places.push_back(m);
    }
    return places;
}
