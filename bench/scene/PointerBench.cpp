// The pointer's cost on a full desktop: the real 3D desktop form with 500 items
// resting on the floor, shown at 1280 x 800.
//   HoverTest/still     the per-frame hover test with the pointer resting on an item
//   HoverTest/floor     the same over bare floor
//   HoverTest/crossing  the pointer going from one item to another every frame: the
//                       test plus leave and enter (colours, brightened picture, caption)
//   Frame               one whole frame of the desktop: physics step, hover test,
//                       caption, items kept in the room, render and finish (step_ms,
//                       render_ms apart); the loop's 30 ms pause is not part of it
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/scene/pointer_bench
#include "physics/NewtonMousePick.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "support/TempHome.h"

#include "GridDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int ItemCount = 500;
TOpenGLForm* Form = nullptr;

QVector3D GridPlace(int i) {
    const int col = i % 25, row = i / 25;
    return {-9.0f + col * 0.75f, 0.05f, -9.0f + row * 0.9f};
}

QPoint ScreenOf(QVector3D world) {
    return lumiroom::bench::ScreenOf(*Form, world);
}

void HoverTest(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const QPoint a = mode == 1 ? ScreenOf({0, 0, 9.5f}) : ScreenOf(GridPlace(260));
    const QPoint b = ScreenOf(GridPlace(262));
    bool flip = false;
    for (auto _ : state) {
        const QPoint at = mode == 2 && (flip = !flip) ? b : a;
        Form->MousePick->MouseMove(at.x(), at.y());
    }
    state.SetLabel(mode == 0 ? "still" : mode == 1 ? "floor" : "crossing");
    Form->MousePick->MouseMove(-100, -100);
}
BENCHMARK(HoverTest)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void Frame(benchmark::State& state) {
    TGLSceneViewer* viewer = Form->GLSceneViewer.get();
    const QPoint at = ScreenOf(GridPlace(260));
    Form->Room().Pointer->MousePos = at;
    double step = 0, render = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        Form->GLCadencerProgress(1.0 / 60.0, 0.0);
        step += static_cast<double>(timer.nsecsElapsed());
        timer.start();
        viewer->Render();
        viewer->makeCurrent();
        viewer->context()->functions()->glFinish();
        viewer->doneCurrent();
        render += static_cast<double>(timer.nsecsElapsed());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = step / n / 1e6;
    state.counters["render_ms"] = render / n / 1e6;
}
BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so nothing touches the real user's folders.
    lumiroom::test::TempHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::unique_ptr<TOpenGLForm> form =
        lumiroom::bench::ShowGridDesktop(home.Root(), ItemCount, 0.6f, GridPlace);
    if (!form)
        return 1;
    Form = form.get();
    // The benchmarks drive the frame themselves.
    form->SetRendering(false);
    form->GLSceneViewer->setEnabled(true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form = nullptr;
    form.reset();
    return 0;
}
