// Arranging 500 items (or LUMIROOM_BENCH_ITEMS) in the room without a window, its frames stepped
// as the program's loop steps them.
//   AutoArrange/command       the auto arrange command alone (every body made again in rows)
//   AutoArrange/until_asleep  from the command until every body sleeps, the frame handler
//                             stepping 1/60 s per frame without drawing (at most a simulated
//                             minute): wall time, simulated seconds (sim_s) and bodies still
//                             awake at the limit
//   StackIcons                the stack command on 50 selected items
// Between iterations an undo puts the items back where they were (not timed).
// Run:  xvfb-run -a build/bench/scene/arrange_bench (the caption's font needs a display)
#include "physics/unitNewtonImport.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoom.h"
#include "scene/unitRoomPointer.h"
#include "support/TempHome.h"

#include "GridDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// LUMIROOM_BENCH_ITEMS=N runs it with another count.
int ItemCount = 500;
TRoom* Room = nullptr;

// Scattered over the floor, a little apart, as a desktop used for a while looks.
QVector3D ScatteredPlace(int i) {
    const int col = i % 25, row = i / 25;
    return {-9.0f + col * 0.75f + 0.2f * float((i * 7) % 3), 0.05f,
            -9.0f + row * 0.9f + 0.1f * float((i * 5) % 4)};
}

int AwakeBodies() {
    int awake = 0;
    for (int i = 0; i < Room->IconItems->Count(); ++i)
        if (NewtonBodyGetSleepingState(Room->IconItems->GetItem(i)->Body) == 0)
            ++awake;
    return awake;
}

// Steps the room as its frame loop does, 60 frames a simulated second, without drawing, until
// every body sleeps or `limit` frames have passed; returns the frames stepped.
int StepUntilAsleep(int limit) {
    int frames = 0;
    while (AwakeBodies() > 0 && frames < limit) {
        Room->Step(1.0 / 60.0);
        ++frames;
    }
    return frames;
}

constexpr int FrameLimit = 60 * 60;

void AutoArrange(benchmark::State& state) {
    const bool untilAsleep = state.range(0) != 0;
    Room->Pointer->ClearSelection();
    double frames = 0;
    double awake = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Room->AutoArrange();
        if (untilAsleep) {
            frames += StepUntilAsleep(FrameLimit);
            awake += AwakeBodies();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        Room->UndoArrangement();
        StepUntilAsleep(FrameLimit);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    if (untilAsleep) {
        // Simulated seconds until the room could sleep, and the bodies still awake at the limit.
        state.counters["sim_s"] = frames / n / 60.0;
        state.counters["awake_at_end"] = awake / n;
    }
    state.SetLabel(untilAsleep ? "until_asleep" : "command");
}
BENCHMARK(AutoArrange)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void StackIcons(benchmark::State& state) {
    Room->Pointer->ClearSelection();
    for (int i = 0; i < 50; ++i)
        Room->Pointer->AddToSelection(Room->IconItems->GetItem(i * ItemCount / 50));
    Room->Pointer->ContextBody = nullptr;
    for (auto _ : state) {
        Room->StackIcons();
        state.PauseTiming();
        Room->UndoArrangement();
        StepUntilAsleep(FrameLimit);
        state.ResumeTiming();
    }
    Room->Pointer->ClearSelection();
}
BENCHMARK(StackIcons)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so nothing touches the real user's folders.
    lumiroom::test::TempHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (const int items = qEnvironmentVariableIntValue("LUMIROOM_BENCH_ITEMS"); items > 0)
        ItemCount = items;

    std::unique_ptr<lumiroom::test::TRoomOnDisk> disk =
        lumiroom::bench::MakeGridRoom(home.Root(), ItemCount, 0.6f, ScatteredPlace);
    if (!disk)
        return 1;
    Room = disk->room.get();
    StepUntilAsleep(FrameLimit);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Room = nullptr;
    disk.reset();
    return 0;
}
