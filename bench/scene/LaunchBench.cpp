// Opening an item on the real 3D desktop form with 100 items resting on the floor, shown at
// 1280 x 800, the frame loop running as in the program.
//   ToOpen/effect      from the LaunchItem call to the open call, the effect playing (the
//                      wall time of the iteration is this alone: the effect's 110 ms are not)
//   ToOpen/no_effect   the same with "ExcuteEffectVisible" off
//   DoubleClickToOpen  from handing the window a double-click on an item to the open call
//   Frames             pictures drawn per second while an effect plays (fps), beside the
//                      same count over as long a time without one (idle_fps)
// The open call is replaced by one that notes the time: nothing is started.
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/scene/launch_bench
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
#include <QTest>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int ItemCount = 100;
TOpenGLForm* Form = nullptr;

using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> openedAt{0};

QVector3D GridPlace(int i) {
    const int col = i % 10, row = i / 10;
    return {-8.0f + col * 1.6f, 0.05f, -8.0f + row * 1.6f};
}

QPoint ScreenOf(QVector3D world) {
    return lumiroom::bench::ScreenOf(*Form, world);
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::time_point(Clock::duration(openedAt.load())) -
                                         start)
        .count();
}

void ToOpen(benchmark::State& state) {
    const bool effect = state.range(0) != 0;
    Form->Config.ExcuteEffectVisible = effect;
    Form->Config.ExcuteEffectSpeed = 10;
    TIconItem* item = Form->IconItems->GetItem(55);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Form->LaunchItem(item);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetLabel(effect ? "effect" : "no_effect");
    Form->Config.ExcuteEffectVisible = true;
}
BENCHMARK(ToOpen)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void DoubleClickToOpen(benchmark::State& state) {
    Form->Config.ExcuteEffectSpeed = 10;
    const QPoint at = ScreenOf(GridPlace(55));
    QTest::mouseMove(Form->windowHandle(), at);
    QTest::qWait(200); // a frame's hover test finds the item
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QTest::mouseDClick(Form->windowHandle(), Qt::LeftButton, {}, at);
        state.SetIterationTime(SecondsSince(start));
        QTest::qWait(60); // the next press is not part of this double-click
    }
}
BENCHMARK(DoubleClickToOpen)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void Frames(benchmark::State& state) {
    Form->Config.ExcuteEffectSpeed = 30;
    TGLSceneViewer* viewer = Form->GLSceneViewer.get();
    TIconItem* item = Form->IconItems->GetItem(55);
    double effectSeconds = 0, idleSeconds = 0;
    quint64 effectPictures = 0, idlePictures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        quint64 before = viewer->PicturesDrawn();
        timer.start();
        Form->LaunchItem(item);
        const qint64 effectMs = timer.elapsed();
        effectSeconds += double(effectMs) / 1000.0;
        effectPictures += viewer->PicturesDrawn() - before;
        before = viewer->PicturesDrawn();
        timer.start();
        QTest::qWait(int(effectMs));
        idleSeconds += double(timer.elapsed()) / 1000.0;
        idlePictures += viewer->PicturesDrawn() - before;
    }
    state.counters["fps"] = double(effectPictures) / effectSeconds;
    state.counters["idle_fps"] = double(idlePictures) / idleSeconds;
}
BENCHMARK(Frames)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so nothing touches the real user's folders.
    lumiroom::test::TempHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::unique_ptr<TOpenGLForm> form = lumiroom::bench::ShowGridDesktop(
        home.Root(), ItemCount, 1.1f, GridPlace, [](TOpenGLForm& shown) {
            shown.LaunchOpen = [](const ShellItemId&) {
                openedAt = Clock::now().time_since_epoch().count();
                return true;
            };
        });
    if (!form)
        return 1;
    Form = form.get();
    form->SetRendering(true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form = nullptr;
    form.reset();
    return 0;
}
