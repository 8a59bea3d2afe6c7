// The room of the desktop with 500 cubes casting stencil shadows, rendered off screen at
// 1280 x 800. Per frame it reports:
//   record_ms  walking the scene and building vertices, shadow volumes and draw lists
//              (only our code),
//   submit_ms  issuing the GL calls (our loop plus the driver's CPU work for the calls),
//   finish_ms  waiting for the driver to finish drawing (Mesa's rasteriser).
// Run:  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/bench/render/render_bench
#include "examples/RoomScene.h"

#include "render/GLRenderer.h"
#include "render/GLShadowVolume.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kWidth = 1280, kHeight = 800;

// An off-screen GL 3.3 core context with a 1280 x 800 framebuffer (depth 24, stencil 8).
struct OffscreenTarget {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;

    bool Create() {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, fboFormat);
        return fbo->isValid() && fbo->bind();
    }
};

std::unique_ptr<TRoomScene> MakeRoom(int cubes) {
    auto room = std::make_unique<TRoomScene>();
    // A grid of cubes over the floor, 25 across and 20 deep.
    const QImage pictures[4] = {MakeSampleIcon(1), MakeSampleIcon(2), MakeSampleIcon(3),
                                MakeSampleIcon(4)};
    for (int i = 0; i < cubes; ++i) {
        const int col = i % 25, row = (i / 25) % 20, layer = i / 500;
        room->AddIcon(pictures[i % 4], 0.6f, true,
                      QVector3D(-9.0f + col * 0.75f, 0.3f + layer * 0.7f, -9.0f + row * 0.9f));
    }
    return room;
}

void BM_RoomFrame(benchmark::State& state) {
    OffscreenTarget target;
    if (!target.Create()) {
        state.SkipWithError("no OpenGL 3.3 core context (run under xvfb-run)");
        return;
    }
    auto room = MakeRoom(static_cast<int>(state.range(0)));
    room->Graph.GL_Shadow->Active = state.range(1) != 0;
    TGLRenderer renderer;
    if (!renderer.Initialize()) {
        state.SkipWithError("shaders did not build");
        return;
    }
    auto* gl = target.context.functions();
    renderer.Render(room->Scene, room->Graph.GL_Camera, QSize(kWidth, kHeight), 1.0, Qt::black);
    gl->glFinish(); // pictures uploaded, caches warm
    double record = 0, submit = 0, finish = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        renderer.Render(room->Scene, room->Graph.GL_Camera, QSize(kWidth, kHeight), 1.0, Qt::black);
        timer.start();
        gl->glFinish();
        finish += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        record += renderer.LastRecordMs();
        submit += renderer.LastSubmitMs();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["record_ms"] = record / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["finish_ms"] = finish / n;
    state.counters["frame_ms"] = (record + submit + finish) / n;
    state.counters["own_share_%"] = 100.0 * record / (record + submit + finish);
}
BENCHMARK(BM_RoomFrame)
    ->ArgNames({"cubes", "shadow"})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// Recording alone: no GL at all.
void BM_RecordFrame(benchmark::State& state) {
    auto room = MakeRoom(500);
    TGLFrame frame;
    for (auto _ : state) {
        RecordFrame(room->Scene, room->Graph.GL_Camera, QSize(kWidth, kHeight), frame);
        benchmark::DoNotOptimize(frame.Vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.Vertices.size());
    state.counters["draws"] = static_cast<double>(frame.Commands.size());
    size_t shadowVertices = 0;
    for (const auto& s : frame.Stages)
        shadowVertices += s.ShadowVertices.size();
    state.counters["shadow_vertices"] = static_cast<double>(shadowVertices);
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
