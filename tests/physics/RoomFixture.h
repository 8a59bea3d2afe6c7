#pragma once

#include "physics/NewtonRoom.h"
#include "physics/glMatrixHelper.h"
#include "physics/unitNewtonImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// A body's state as the engine reports it.
inline TMatrix4 Matrix(NewtonBody* body) {
    TMatrix4 m;
    NewtonBodyGetMatrix(body, m.data());
    return m;
}
inline TVec3 Position(NewtonBody* body) {
    return MatrixPosition(Matrix(body));
}
inline TVec3 Velocity(NewtonBody* body) {
    TVec3 v;
    NewtonBodyGetVelocity(body, v.data());
    return v;
}
inline TVec3 Omega(NewtonBody* body) {
    TVec3 w;
    NewtonBodyGetOmega(body, w.data());
    return w;
}
inline float Length(const TVec3& v) {
    return std::sqrt(Vec3Dot(v, v));
}

// The room as the 3D desktop runs it: a world with the six walls, icon bodies, and a frame loop
// that steps the world and then applies the containment rule to every icon.
class RoomFixture : public ::testing::Test {
protected:
    struct Icon {
        NewtonBody* body;
        float size;
        float height;
    };

    static constexpr float FrameTime = 1.0f / 60.0f;
    // The floor box is 0.1 thick and centred on y = 0: its top face is here.
    static constexpr float FloorTop = 0.05f;

    void SetUp() override {
        world = NewtonCreate();
        BuildRoomBodies(world);
    }

    void TearDown() override { NewtonDestroy(world); }

    Icon AddIcon(bool cube, float size, const TVec3& position,
                 const TMatrix4& rotation = IdentityMatrix()) {
        const float height = cube ? size : RectangleIconHeight;
        TMatrix4 m = rotation;
        SetMatrixPosition(m, position);
        NewtonBody* body = CreateIconBody(world, size, height, size, m);
        icons.push_back({body, size, height});
        return icons.back();
    }

    // One frame of the desktop's loop: step, then keep every icon in the room.
    void Frame(float dt = FrameTime) {
        NewtonUpdate(world, dt);
        TMatrix4 m;
        for (auto it = icons.rbegin(); it != icons.rend(); ++it)
            KeepInRoom(it->body, it->size, it->height, m, random);
    }

    void RunSeconds(float seconds, float dt = FrameTime) {
        const int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i)
            Frame(dt);
    }

    // A rotation by `degrees` about the y axis, rows as the engine's matrices hold them.
    static TMatrix4 RotationY(float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        const float c = std::cos(a);
        const float s = std::sin(a);
        return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    }

    NewtonWorld* world = nullptr;
    std::vector<Icon> icons;
    std::mt19937 generator{12345};
    TRoomRandom random = [this](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(generator);
    };
};
