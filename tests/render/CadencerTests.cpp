// Cadencer pacing, measured through the event loop. Bounds are loose: they tell a
// paced loop from an unpaced one, not how fast the machine is.
#include "RenderFixture.h"

#include "render/GLCadencer.h"

#include <QEventLoop>
#include <QTimer>
#include <QWindow>

namespace {

void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ProgressSpy {
    std::vector<double> deltas;
    double lastTime = 0;
    explicit ProgressSpy(TGLCadencer& cadencer) {
        QObject::connect(&cadencer, &TGLCadencer::Progress, [this](double delta, double time) {
            deltas.push_back(delta);
            lastTime = time;
        });
    }
};

TEST(Cadencer, SleepsItsSleepLengthBeforeEachCall) {
    TGLCadencer cadencer;
    ProgressSpy spy(cadencer);
    cadencer.SetSleepLength(50);
    cadencer.SetEnabled(true);
    RunEventsFor(520);
    cadencer.SetEnabled(false);
    EXPECT_GE(spy.deltas.size(), 3u);
    EXPECT_LE(spy.deltas.size(), 11u);
    double sum = 0;
    for (double d : spy.deltas) {
        EXPECT_GE(d, 0.045);
        sum += d;
    }
    EXPECT_NEAR(cadencer.CurrentTime(), sum, 1e-9);
    EXPECT_DOUBLE_EQ(spy.lastTime, cadencer.CurrentTime());
}

TEST(Cadencer, WithoutASleepLengthItRunsAsOftenAsTheLoopAllows) {
    for (int sleep : {-1, 0}) {
        TGLCadencer cadencer;
        ProgressSpy spy(cadencer);
        cadencer.SetSleepLength(sleep);
        cadencer.SetEnabled(true);
        RunEventsFor(200);
        cadencer.SetEnabled(false);
        EXPECT_GT(spy.deltas.size(), 40u) << "sleep length " << sleep;
    }
}

TEST(Cadencer, ItsClockStandsStillWhileDisabled) {
    TGLCadencer cadencer;
    ProgressSpy spy(cadencer);
    cadencer.SetSleepLength(20);
    cadencer.SetEnabled(true);
    RunEventsFor(100);
    cadencer.SetEnabled(false);
    const size_t callsBefore = spy.deltas.size();
    const double timeBefore = cadencer.CurrentTime();
    ASSERT_GT(callsBefore, 0u);
    RunEventsFor(400);
    EXPECT_EQ(spy.deltas.size(), callsBefore) << "no calls while disabled";
    cadencer.SetEnabled(true);
    RunEventsFor(60);
    cadencer.SetEnabled(false);
    ASSERT_GT(spy.deltas.size(), callsBefore);
    EXPECT_LT(spy.deltas[callsBefore], 0.2) << "the first call after enabling passes a short time";
    EXPECT_LT(cadencer.CurrentTime() - timeBefore, 0.3);
}

TEST(Cadencer, RedrawsItsViewerAfterEachCallThatChangedThePicture) {
    TGLScene scene;
    TGLSceneViewer viewer;
    viewer.SetScene(&scene);
    viewer.resize(32, 32);
    viewer.show();
    // Only a window on the screen paints; wait for it under a busy machine.
    for (int waited = 0; waited < 5000; waited += 20) {
        if (viewer.windowHandle() && viewer.windowHandle()->isExposed())
            break;
        RunEventsFor(20);
    }
    ASSERT_TRUE(viewer.windowHandle() && viewer.windowHandle()->isExposed());
    TGLCadencer cadencer;
    ProgressSpy spy(cadencer);
    // Every call changes what the scene shows.
    QObject::connect(&cadencer, &TGLCadencer::Progress, [&] { scene.Invalidate(); });
    cadencer.SetViewer(&viewer);
    cadencer.SetSleepLength(10);
    viewer.ResetPerformanceMonitor();
    cadencer.SetEnabled(true);
    RunEventsFor(200);
    cadencer.SetEnabled(false);
    ASSERT_GT(spy.deltas.size(), 2u);
    // One frame per call; the window system may swallow a repaint on a busy machine.
    EXPECT_GE(viewer.FrameCount(), static_cast<int>(spy.deltas.size()) - 1);
}

} // namespace
