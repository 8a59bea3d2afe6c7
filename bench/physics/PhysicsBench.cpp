// The cost of the room's physics per frame: one world step with many icons falling or at rest,
// and the hover test's ray cast.

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/PickView.h"
#include "physics/unitNewtonImport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr float FrameTime = 1.0f / 60.0f;

struct TRoom {
    NewtonWorld* world = NewtonCreate();
    std::vector<NewtonBody*> icons;
    std::vector<TMatrix4> start;

    explicit TRoom(int count) {
        BuildRoomBodies(world);
        // Rectangles of size 1 on a grid of 15 x 15 per layer, layers 2.5 apart from y = 2 up;
        // every other icon a cube, every third one turned.
        for (int i = 0; i < count; ++i) {
            const int layer = i / 225;
            const int cell = i % 225;
            const float x = -8.4f + 1.2f * static_cast<float>(cell % 15);
            const float z = -8.4f + 1.2f * static_cast<float>(cell / 15);
            const float y = 2.0f + 2.5f * static_cast<float>(layer);
            TMatrix4 m = IdentityMatrix();
            if (i % 3 == 0) {
                const float c = std::cos(0.5f);
                const float s = std::sin(0.5f);
                m = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
            }
            SetMatrixPosition(m, {x, y, z});
            const bool cube = i % 2 == 1;
            icons.push_back(
                CreateIconBody(world, 1.0f, cube ? 1.0f : RectangleIconHeight, 1.0f, m));
            start.push_back(m);
        }
    }
    ~TRoom() { NewtonDestroy(world); }

    void Restart() {
        const float still[3] = {0, 0, 0};
        for (std::size_t i = 0; i < icons.size(); ++i) {
            // High up with room between the layers, so the timed frames are all free fall.
            TMatrix4 m = start[i];
            m[13] = 6.0f + 3.0f * static_cast<float>(i / 225);
            NewtonBodySetMatrix(icons[i], m.data());
            NewtonBodySetVelocity(icons[i], still);
            NewtonBodySetOmega(icons[i], still);
            NewtonWorldUnfreezeBody(world, icons[i]);
        }
    }

    int Awake() const {
        int awake = 0;
        for (NewtonBody* body : icons)
            awake += NewtonBodyGetSleepingState(body) ? 0 : 1;
        return awake;
    }
};

void StepFalling(benchmark::State& state) {
    TRoom room(static_cast<int>(state.range(0)));
    int frame = 0;
    room.Restart();
    for (auto _ : state) {
        if (++frame == 20) {
            state.PauseTiming();
            room.Restart();
            frame = 0;
            state.ResumeTiming();
        }
        NewtonUpdate(room.world, FrameTime);
    }
    state.counters["awake"] = room.Awake();
}

void StepResting(benchmark::State& state) {
    TRoom room(static_cast<int>(state.range(0)));
    // Settle the pile: at most a minute of simulated time.
    for (int frame = 0; frame < 3600 && room.Awake() > 0; ++frame)
        NewtonUpdate(room.world, FrameTime);
    for (auto _ : state)
        NewtonUpdate(room.world, FrameTime);
    state.counters["awake"] = room.Awake();
}

void HoverRayCast(benchmark::State& state) {
    TRoom room(1000);
    for (int frame = 0; frame < 3600 && room.Awake() > 0; ++frame)
        NewtonUpdate(room.world, FrameTime);
    const TPerspectivePickView view({0, 26, 9}, {0, 2, 0}, {0, 1, 0}, 45.0f, 1.0f, 100.0f, 1280,
                                    800);
    TNewtonMousePick pick(view, room.world);
    int hits = 0;
    int x = 0;
    for (auto _ : state) {
        // Sweep the pointer over the view, row by row.
        x = (x + 37) % (1280 * 800);
        pick.MouseMove(x % 1280, x / 1280);
        hits += pick.HoverBody() != nullptr;
    }
    state.counters["hit share"] =
        benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}

BENCHMARK(StepFalling)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(StepResting)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(HoverRayCast)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
