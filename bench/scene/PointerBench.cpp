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

QString FileName(int i) {
    return QString::asprintf("item-%03d.txt", i);
}

QPoint ScreenOf(QVector3D world) {
    const TGLSceneViewer* v = Form->GLSceneViewer.get();
    const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
    return QPoint(int((ndc.x() + 1) / 2 * v->width()), int((1 - ndc.y()) / 2 * v->height()));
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
    Form->Pointer->MousePos = at;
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

    const QString desktop = home.Root() + QStringLiteral("/desktop");
    const QString appDir = home.Root() + QStringLiteral("/app/");
    QDir().mkpath(desktop);
    QDir().mkpath(appDir);
    TLayoutDocument layout;
    for (int i = 0; i < ItemCount; ++i) {
        QFile file(desktop + QLatin1Char('/') + FileName(i));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("item\n");
        TItemLayout place;
        place.IconSize = 0.6f;
        const QVector3D at = GridPlace(i);
        place.Matrix[12] = at.x();
        place.Matrix[13] = at.y();
        place.Matrix[14] = at.z();
        layout.WriteLayout(LayoutKey(desktop + QLatin1Char('/') + FileName(i)), place);
    }
    if (!layout.SaveToFile(appDir + QStringLiteral("Items.xml")).Ok)
        return 1;

    auto form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
    Form = form.get();
    form->Config.RanderingAutoSleep = 3600;
    form->setGeometry(0, 0, 1280, 800);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()) || form->IconItems->Count() < ItemCount) {
        fprintf(stderr, "the desktop did not come up with %d items (run under xvfb-run)\n",
                ItemCount);
        return 1;
    }
    form->setGeometry(0, 0, 1280, 800);
    QTest::qWait(2000); // settle, and draw a few frames
    // The benchmarks drive the frame themselves.
    form->SetRendering(false);
    form->GLSceneViewer->setEnabled(true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form = nullptr;
    form.reset();
    return 0;
}
