#include "physics/NewtonRoom.h"

#include "physics/unitNewtonImport.h"

#include <mutex>
#include <random>

namespace {

struct TWall {
    TVec3 size;
    TVec3 position;
};

// Front, back, left, right, top, bottom: each box 0.1 thick, centred on its plane.
constexpr TWall RoomWalls[] = {
    {{20.0f, 20.0f, 0.1f}, {0.0f, 10.0f, 10.0f}},  {{20.0f, 20.0f, 0.1f}, {0.0f, 10.0f, -10.0f}},
    {{0.1f, 20.0f, 20.0f}, {-10.0f, 10.0f, 0.0f}}, {{0.1f, 20.0f, 20.0f}, {10.0f, 10.0f, 0.0f}},
    {{20.0f, 0.1f, 20.0f}, {0.0f, 20.0f, 0.0f}},   {{20.0f, 0.1f, 20.0f}, {0.0f, 0.0f, 0.0f}},
};

} // namespace

void BuildRoomBodies(NewtonWorld* world) {
    NewtonWorldSetSafePosition(world, RoomSafePosition.data());
    for (const TWall& wall : RoomWalls) {
        NewtonCollision* box =
            NewtonCreateBox(world, wall.size[0], wall.size[1], wall.size[2], nullptr);
        NewtonBody* body = NewtonCreateBody(world, box);
        NewtonReleaseCollision(world, box);
        const TMatrix4 matrix = MatrixAt(wall.position);
        NewtonBodySetMatrix(body, matrix.data());
    }
}

void IconForceCallback(NewtonBody* body) {
    float mass = 0.0f;
    float ixx = 0.0f;
    float iyy = 0.0f;
    float izz = 0.0f;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    const TVec3 force = {0.0f, -IconGravity * mass, 0.0f};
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

bool KeepInRoom(NewtonBody* body, float iconSize, float itemHeight, TMatrix4& matrix,
                const TRoomRandom& random) {
    NewtonBodyGetMatrix(body, matrix.data());
    const float lim = 10.0f - iconSize / 1.5f;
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
