#include "physics/NewtonRoom.h"

#include "physics/unitNewtonImport.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace {

// The room's inner faces: each wall plane lies at 10 from the centre (the floor at 0, the ceiling
// at 20) and its box reaches 0.05 into the room.
constexpr float WallInset = 0.05f;
// Each wall box runs this far out from its inner face, and past the room's edges by as much, so
// the walls close the corners. A thin slab would let a fast, tumbling tile be pushed through by
// its own contacts; through this much solid, every contact pushes back into the room.
constexpr float WallThickness = 4.0f;

struct TWall {
    TVec3 outward; // unit normal of the wall, pointing out of the room
    TVec3 plane;   // a point of the wall's plane
};

// Front, back, left, right, top, bottom.
constexpr TWall RoomWalls[] = {
    {{0, 0, 1}, {0, 10, 10}}, {{0, 0, -1}, {0, 10, -10}}, {{-1, 0, 0}, {-10, 10, 0}},
    {{1, 0, 0}, {10, 10, 0}}, {{0, 1, 0}, {0, 20, 0}},    {{0, -1, 0}, {0, 0, 0}},
};

} // namespace

void BuildRoomBodies(NewtonWorld* world) {
    NewtonWorldSetSafePosition(world, RoomSafePosition.data());
    const float span = 20.0f + 2.0f * WallThickness;
    const float centreOut = WallThickness / 2.0f - WallInset;
    for (const TWall& wall : RoomWalls) {
        TVec3 size;
        for (int axis = 0; axis < 3; ++axis)
            size[axis] = wall.outward[axis] != 0.0f ? WallThickness : span;
        NewtonCollision* box = NewtonCreateBox(world, size[0], size[1], size[2], nullptr);
        NewtonBody* body = NewtonCreateBody(world, box);
        NewtonReleaseCollision(world, box);
        const TMatrix4 matrix = MatrixAt(Vec3Add(wall.plane, Vec3Scale(wall.outward, centreOut)));
        NewtonBodySetMatrix(body, matrix.data());
    }
}

float BodyMass(NewtonBody* body) {
    float mass = 0.0f;
    float ixx = 0.0f;
    float iyy = 0.0f;
    float izz = 0.0f;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    return mass;
}

void IconForceCallback(NewtonBody* body) {
    const TVec3 force = {0.0f, -IconGravity * BodyMass(body), 0.0f};
    NewtonBodySetForce(body, force.data());
}

NewtonBody* CreateIconBody(NewtonWorld* world, float width, float height, float depth,
                           const TMatrix4& matrix) {
    NewtonCollision* box = NewtonCreateBox(world, width, height, depth, nullptr);
    NewtonBody* body = NewtonCreateBody(world, box);
    NewtonReleaseCollision(world, box);
    NewtonBodySetMatrix(body, matrix.data());
    // The inertia values are the box's extents themselves, not its inertia tensor: flat tiles
    // spin easily about their upright axis, which gives throws their lively tumble.
    NewtonBodySetMassMatrix(body, IconMass, width, height, depth);
    NewtonBodySetForceAndTorqueCallback(body, IconForceCallback);
    return body;
}

int DefaultRoomRandom(int n) {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    if (n <= 1)
        return 0;
    std::lock_guard guard(lock);
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

float RoomIconSize(float size) {
    if (!(size >= SmallestIconSize))
        return SmallestIconSize;
    return std::min(size, LargestIconSize);
}

bool KeepInRoom(NewtonBody* body, float iconSize, float itemHeight, TMatrix4& matrix,
                const TRoomRandom& random) {
    NewtonBodyGetMatrix(body, matrix.data());
    const float lim = 10.0f - RoomIconSize(iconSize) / 1.5f;
    float& x = matrix[12];
    float& y = matrix[13];
    float& z = matrix[14];
    bool changed = false;
    if (x < -lim) {
        x = -lim;
        changed = true;
    } else if (x > lim) {
        x = lim;
        changed = true;
    }
    if (y < 0.0f) {
        y = itemHeight / 2.0f;
        changed = true;
    }
    if (y > 19.9f) {
        x = static_cast<float>(random(100) - 50) / 10.0f;
        y = 19.0f;
        z = static_cast<float>(random(100) - 50) / 10.0f;
        changed = true;
    }
    if (z < -lim) {
        z = -lim;
        changed = true;
    } else if (z > lim) {
        z = lim;
        changed = true;
    }
    if (changed)
        NewtonBodySetMatrix(body, matrix.data());
    return changed;
}
