// The 3D desktop with 100 items while a paste copies a 1 GiB file on its worker: the room must
// keep running and drawing. Each frame is made to draw (the viewer invalidated every 5 ms, as
// if something in the room moved all the time), so the figures are the frame loop's own rate.
//   Frames/<width>   pictures drawn per second while the copy runs (fps), beside the same
//                    count over as long a time without one (idle_fps); copy_s is the copy's
//                    wall time; the view 1280 x 800 and 640 x 400
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/scene/copy_bench
#include "platform/CopyJob.h"
#include "render/GLViewer.h"
#include "scene/frmCopyProgress.h"
#include "scene/frmOpenGL.h"
#include "support/TempHome.h"

#include "GridDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

constexpr int ItemCount = 100;
constexpr qint64 CopyBytes = qint64(1) << 30;
TOpenGLForm* Form = nullptr;
QString BigFile;

QVector3D GridPlace(int i) {
    const int col = i % 10, row = i / 10;
    return {-8.0f + col * 1.6f, 0.05f, -8.0f + row * 1.6f};
}

void Frames(benchmark::State& state) {
    // The view's width (its height 5/8 of it): software rendering's cost grows with the pixels.
    const int width = int(state.range(0));
    Form->setGeometry(0, 0, width, width * 5 / 8);
    QTest::qWait(500);
    TGLSceneViewer* viewer = Form->GLSceneViewer.get();
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [viewer] { viewer->Invalidate(); });
    redraw.start(5);
    const QString desktop = QFile::decodeName(Form->SysListView32->Folder());
    double copySeconds = 0, idleSeconds = 0;
    quint64 copyPictures = 0, idlePictures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        quint64 before = viewer->PicturesDrawn();
        timer.start();
        QPointer<TCopyProgressForm> window =
            Form->StartCopy({QFile::encodeName(BigFile)}, TCopyKind::Copy);
        while (window)
            QTest::qWait(20);
        const qint64 copyMs = timer.elapsed();
        copySeconds += double(copyMs) / 1000.0;
        copyPictures += viewer->PicturesDrawn() - before;

        before = viewer->PicturesDrawn();
        timer.start();
        QTest::qWait(int(copyMs));
        idleSeconds += double(timer.elapsed()) / 1000.0;
        idlePictures += viewer->PicturesDrawn() - before;
        QFile::remove(desktop + QStringLiteral("/big.bin"));
        QTest::qWait(500); // the copy's item leaves the room again
    }
    state.counters["fps"] = double(copyPictures) / copySeconds;
    state.counters["idle_fps"] = double(idlePictures) / idleSeconds;
    state.counters["copy_s"] = copySeconds / double(state.iterations());
}
BENCHMARK(Frames)->Arg(1280)->Arg(640)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so nothing touches the real user's folders.
    lumiroom::test::TempHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    BigFile = home.Root() + QStringLiteral("/big.bin");
    {
        QFile big(BigFile);
        if (!big.open(QIODevice::WriteOnly) || !big.resize(CopyBytes)) {
            fprintf(stderr, "cannot make the file to copy\n");
            return 1;
        }
    }
    std::unique_ptr<TOpenGLForm> form =
        lumiroom::bench::ShowGridDesktop(home.Root(), ItemCount, 1.1f, GridPlace);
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
