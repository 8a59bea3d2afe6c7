// The frame of the room the program draws: the real room (its room graph, its icon items with
// their pictures, shadows as the settings have them) over a desktop folder of 0, 300, 500 and 2,000
// plain files resting on the floor, drawn by the program's viewer at 1280 x 800 (the viewer alone
// in a window, without the 3D desktop form around it). Per frame it reports:
//   frame_ms   the whole frame: recording, GL calls and the driver finishing the picture (Mesa's
//              rasteriser); the window's composition is not part of it
//   cpu_ms     the processor time the frame took in all of the process's threads (our own and
//              Mesa's rasteriser threads): steadier than frame_ms while other programs run
//   record_ms  walking the scene and building instances, shadow volumes and draw lists (only
//              our code)
//   submit_ms  issuing the GL calls (our loop plus the driver's CPU work for the calls)
//   draws      GL draw calls in the frame
//   rss_mib    the process's resident memory with that room alone (under Mesa's llvmpipe the
//              textures live in it too)
//   pass_<name>_ms  with LUMIROOM_PASS_TIMES set: the time of each part of the frame, the driver
//              waited for after each (glFinish), so that the parts add up to a slower frame
// Throw draws the room while its items fly: every item thrown up and sideways with a spin every
// second and a half, the world stepped a sixtieth of a second per frame (step_ms, not part of
// frame_ms), so that the instances and the shadow volumes are made anew each frame.
// FrameNames draws 300 and 2,000 items with their names shown and without.
// RecordOnly records the same frames without GL.
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/render/render_bench
#include "physics/unitNewtonImport.h"
#include "render/GLRenderer.h"
#include "render/GLShadowVolume.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoom.h"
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

#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

lumiroom::test::TempHome* Home = nullptr;

// Processor time of the whole process so far (all its threads), in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Up to 500 items a layer: 25 across and 20 deep over the floor, tiles of 0.6 lying flat; more
// lie on the ones below, as a tidy pile would.
QVector3D GridPlace(int i) {
    const int col = i % 25, row = (i / 25) % 20, layer = i / 500;
    return {-9.0f + col * 0.75f, 0.05f + 0.1f * layer, -9.0f + row * 0.9f};
}

// The room of an item count with the viewer that draws it, made on first use; one room at a time,
// so that the resident memory is that room's.
struct TDrawnRoom {
    std::unique_ptr<lumiroom::test::TRoomOnDisk> Disk;
    std::unique_ptr<TGLSceneViewer> Viewer; // goes before the room it draws
};
std::unique_ptr<TDrawnRoom> CurrentRoom; // goes before the application does

TDrawnRoom* Room(int items) {
    static int made = -1;
    if (made != items) {
        CurrentRoom.reset();
        made = items;
        const QString root = Home->Root() + QStringLiteral("/room-%1").arg(items);
        auto drawn = std::make_unique<TDrawnRoom>();
        drawn->Disk = lumiroom::bench::MakeGridRoom(root, items, 0.6f, GridPlace);
        if (!drawn->Disk)
            return nullptr;
        TRoom& room = *drawn->Disk->room;
        drawn->Viewer = std::make_unique<TGLSceneViewer>();
        drawn->Viewer->SetScene(&room.GLScene1);
        drawn->Viewer->SetCamera(room.GL_Camera);
        drawn->Viewer->SetBackgroundColor(Qt::black);
        drawn->Viewer->setGeometry(0, 0, 1280, 800);
        drawn->Viewer->show();
        if (!QTest::qWaitForWindowExposed(drawn->Viewer.get()))
            return nullptr;
        room.Step(0.0); // the scene objects stand where the bodies rest
        // As the program does once the room is made (and whenever it falls asleep): what loading
        // and the room made before have freed goes back to the system.
        TRoom::ReturnFreeMemory();
        CurrentRoom = std::move(drawn);
    }
    return CurrentRoom.get();
}

// Gives every item a throw: up and sideways, with a spin, each a little differently.
void ThrowItems(TRoom& room, int round) {
    for (int i = 0; i < room.IconItems->Count(); ++i) {
        TIconItem* item = room.IconItems->GetItem(i);
        if (!item->Body)
            continue;
        const float a = 2.399f * static_cast<float>(i + round * 7);
        const float velocity[3] = {6.0f * std::cos(a), 12.0f + 3.0f * std::sin(3.0f * a),
                                   6.0f * std::sin(a)};
        const float omega[3] = {3.0f * std::sin(a), 2.0f, 3.0f * std::cos(a)};
        NewtonBodySetVelocity(item->Body, velocity);
        NewtonBodySetOmega(item->Body, omega);
    }
}

// Draws the room's frame over and over and reports it (the counters at the top). With `step`,
// each frame is preceded by a step of the room (not counted in frame_ms).
void MeasureFrames(benchmark::State& state, TDrawnRoom& drawn,
                   const std::function<double()>& step = {}) {
    TGLSceneViewer* viewer = drawn.Viewer.get();
    TRoom& room = *drawn.Disk->room;
    // The viewer's own renderer draws the whole scene into the viewer's framebuffer each time,
    // as if the picture had changed; the window's composition is left out.
    auto drawAndFinish = [&] {
        viewer->makeCurrent();
        viewer->Renderer()->Render(room.GLScene1, room.GL_Camera, viewer->size(),
                                   viewer->devicePixelRatioF(), Qt::black);
        viewer->context()->functions()->glFinish();
        viewer->doneCurrent();
    };
    if (!viewer->Renderer()) {
        state.SkipWithError("the viewer has no GL context");
        return;
    }
    viewer->Renderer()->MeasurePasses = qEnvironmentVariableIsSet("LUMIROOM_PASS_TIMES");
    drawAndFinish(); // pictures uploaded, caches warm
    double frame = 0, record = 0, submit = 0, stepped = 0, cpu = 0;
    std::map<std::string, double> passes;
    QElapsedTimer timer;
    for (auto _ : state) {
        if (step)
            stepped += step();
        const double cpuBefore = ProcessCpuMs();
        timer.start();
        drawAndFinish();
        frame += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        cpu += ProcessCpuMs() - cpuBefore;
        record += viewer->Renderer()->LastRecordMs();
        submit += viewer->Renderer()->LastSubmitMs();
        for (const auto& p : viewer->Renderer()->LastPassTimes())
            passes[std::string("pass_") + p.Name + "_ms"] += p.Ms;
    }
    const double n = static_cast<double>(state.iterations());
    for (const auto& [name, ms] : passes)
        state.counters[name] = ms / n;
    if (step)
        state.counters["step_ms"] = stepped / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["record_ms"] = record / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["draws"] = viewer->Renderer()->LastDrawCalls();
    state.counters["shadow"] = room.GL_Shadow->Active ? 1 : 0;
    state.counters["rss_mib"] = ResidentMiB();
}

void Frame(benchmark::State& state) {
    TDrawnRoom* drawn = Room(static_cast<int>(state.range(0)));
    if (!drawn) {
        state.SkipWithError("the room did not come up (run under xvfb-run)");
        return;
    }
    MeasureFrames(state, *drawn);
}
BENCHMARK(Frame)
    ->ArgName("items")
    ->Arg(0)
    ->Arg(300)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The room while its items fly (a throw), stepped a sixtieth of a second per frame.
void Throw(benchmark::State& state) {
    TDrawnRoom* drawn = Room(static_cast<int>(state.range(0)));
    if (!drawn) {
        state.SkipWithError("the room did not come up (run under xvfb-run)");
        return;
    }
    TRoom& room = *drawn->Disk->room;
    int frames = 0, round = 0;
    QElapsedTimer timer;
    MeasureFrames(state, *drawn, [&] {
        if (frames++ % 90 == 0)
            ThrowItems(room, round++);
        timer.start();
        room.Step(1.0 / 60.0);
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    });
}
BENCHMARK(Throw)
    ->ArgName("items")
    ->Arg(300)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The same room with every item's name shown under it ("ShowNames") and without: the names are
// drawn from pictures made once, with one instanced draw, so the frame should cost little more
// (the draws counter stays the same whatever the item count).
void FrameNames(benchmark::State& state) {
    TDrawnRoom* drawn = Room(static_cast<int>(state.range(0)));
    if (!drawn) {
        state.SkipWithError("the room did not come up (run under xvfb-run)");
        return;
    }
    TRoom& room = *drawn->Disk->room;
    room.Config.ShowNames = state.range(1) != 0;
    room.RefreshNames();
    MeasureFrames(state, *drawn);
    state.counters["labels"] =
        static_cast<double>(drawn->Viewer->Renderer()->LastFrame().Labels.size());
    room.Config.ShowNames = false;
    room.RefreshNames();
}
BENCHMARK(FrameNames)
    ->ArgNames({"items", "names"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// Recording alone: no GL at all.
void RecordOnly(benchmark::State& state) {
    TDrawnRoom* drawn = Room(static_cast<int>(state.range(0)));
    if (!drawn) {
        state.SkipWithError("the room did not come up (run under xvfb-run)");
        return;
    }
    TGLFrame frame;
    const QSize size = drawn->Viewer->size();
    TRoom& room = *drawn->Disk->room;
    for (auto _ : state) {
        RecordFrame(room.GLScene1, room.GL_Camera, size, frame);
        benchmark::DoNotOptimize(frame.Vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.Vertices.size());
    state.counters["commands"] = static_cast<double>(frame.Commands.size());
    size_t shadowVertices = 0;
    for (const auto& s : frame.Stages)
        shadowVertices += s.ShadowVertices.size();
    state.counters["shadow_vertices"] = static_cast<double>(shadowVertices);
}
BENCHMARK(RecordOnly)->ArgName("items")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so nothing touches the real user's folders.
    lumiroom::test::TempHome home;
    Home = &home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CurrentRoom.reset();
    return 0;
}
