// Arranging 500 items (or LUMIROOM_BENCH_ITEMS) on the real 3D desktop form, shown at 1280 x 800,
// the frame loop running as in the program.
//   AutoArrange/command       the auto arrange command alone (every body made again in rows)
//   AutoArrange/until_asleep  from the command until every body sleeps, the frame handler
//                             stepping 1/60 s per frame without drawing (at most a simulated
//                             minute): wall time, simulated seconds (sim_s) and bodies still
//                             awake at the limit
//   StackIcons                the stack command on 50 selected items
// Between iterations an undo puts the items back where they were (not timed).
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/scene/arrange_bench
#include "physics/unitNewtonImport.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "support/TempHome.h"

#include "GridDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// LUMIROOM_BENCH_ITEMS=N runs it with another count.
int ItemCount = 500;
TOpenGLForm* Form = nullptr;

// Scattered over the floor, a little apart, as a desktop used for a while looks.
QVector3D ScatteredPlace(int i) {
    const int col = i % 25, row = i / 25;
    return {-9.0f + col * 0.75f + 0.2f * float((i * 7) % 3), 0.05f,
            -9.0f + row * 0.9f + 0.1f * float((i * 5) % 4)};
}

int AwakeBodies() {
    int awake = 0;
    for (int i = 0; i < Form->IconItems->Count(); ++i)
        if (NewtonBodyGetSleepingState(Form->IconItems->GetItem(i)->Body) == 0)
            ++awake;
    return awake;
}

// Steps the room as its frame loop does, 60 frames a simulated second, without drawing, until
// every body sleeps or `limit` frames have passed; returns the frames stepped.
int StepUntilAsleep(int limit) {
    int frames = 0;
    while (AwakeBodies() > 0 && frames < limit) {
        Form->GLCadencerProgress(1.0 / 60.0, 0.0);
        ++frames;
    }
    return frames;
}

constexpr int FrameLimit = 60 * 60;

void AutoArrange(benchmark::State& state) {
    const bool untilAsleep = state.range(0) != 0;
    Form->Pointer->ClearSelection();
    double frames = 0;
    double awake = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Form->mnAutoArrangeExecute();
        if (untilAsleep) {
            frames += StepUntilAsleep(FrameLimit);
            awake += AwakeBodies();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        Form->acUndoExecute();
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
    Form->Pointer->ClearSelection();
    for (int i = 0; i < 50; ++i)
        Form->Pointer->AddToSelection(Form->IconItems->GetItem(i * ItemCount / 50));
    Form->Pointer->ContextBody = nullptr;
    for (auto _ : state) {
        Form->mnStackIconsExecute();
        state.PauseTiming();
        Form->acUndoExecute();
        StepUntilAsleep(FrameLimit);
        state.ResumeTiming();
    }
    Form->Pointer->ClearSelection();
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

    std::unique_ptr<TOpenGLForm> form =
        lumiroom::bench::ShowGridDesktop(home.Root(), ItemCount, 0.6f, ScatteredPlace);
    if (!form)
        return 1;
    Form = form.get();
    // The benchmarks drive the frames themselves.
    form->SetRendering(false);
    StepUntilAsleep(FrameLimit);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form = nullptr;
    form.reset();
    return 0;
}
