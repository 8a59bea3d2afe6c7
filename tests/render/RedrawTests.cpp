// Drawing only when the picture changes: the scene's change count, and the viewer and
// cadencer that compare it.
#include "RenderFixture.h"

#include "render/GLCadencer.h"
#include "render/GLShadowVolume.h"
#include "render/GLText.h"

#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {
using rendertest::RenderFixture;

// Runs a table of edits in sequence on one small scene and checks only whether the change count
// differs after each edit, not by how much. The fixture tests further down look at the same
// distinction from the other end, by counting the pictures drawn.
TEST(ChangeCount, SettersCountOnlyRealChangesOfObjectsInTheScene) {
    TGLScene scene;
    auto* box = scene.Objects().AddNewChild<TGLCube>();
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    auto* shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
    box->SetPosition(1, 2, 3);
    text->SetText(QStringLiteral("FPS: 30.0"));
    // A snapshot taken after the box is placed at (1, 2, 3), so writing it back in the first case
    // alters nothing.
    const std::array<float, 16> placed = box->Matrix();
    float moved[16];
    std::copy(placed.begin(), placed.end(), moved);
    // Element 12 is the x position in the row layout: 1 becomes 1.5, while the axes stay as they
    // were.
    moved[12] += 0.5f;
    // A quarter turn about y: the x axis row points to -z and the z axis row to +x, with the
    // position back at (1, 2, 3).
    float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};

    struct Case {
        const char* what;
        std::function<void()> change;
        bool counts;
    };
    // The order matters, since each case starts from the state the previous ones left. Scale (1,
    // 1, 1) is no change only because it comes before (2, 1, 1), Child(0) is the dummy cube added
    // one case earlier, and the repeated caster needs the first AddCaster. The lambdas read values
    // such as TurnAngle() when they run, not when the table is built.
    const Case cases[] = {
        {"the matrix it has", [&] { box->SetMatrix(placed.data()); }, false},
        {"the direction it has", [&] { box->SetDirection(box->Direction()); }, false},
        {"another position", [&] { box->SetMatrix(moved); }, true},
        {"another rotation", [&] { box->SetMatrix(turned); }, true},
        {"the position it has", [&] { box->SetPosition(box->Position()); }, false},
        {"the scale it has", [&] { box->SetScale(1, 1, 1); }, false},
        {"another scale", [&] { box->SetScale(2, 1, 1); }, true},
        {"a turn of 0 degrees", [&] { box->SetTurnAngle(box->TurnAngle()); }, false},
        {"a turn", [&] { box->SetTurnAngle(box->TurnAngle() + 3); }, true},
        {"visible again", [&] { box->SetVisible(true); }, false},
        {"hidden", [&] { box->SetVisible(false); }, true},
        {"the same text", [&] { text->SetText(QStringLiteral("FPS: 30.0")); }, false},
        {"a new text", [&] { text->SetText(QStringLiteral("FPS: 0.0")); }, true},
        {"a field written and told", [&] { light->NotifyChange(); }, true},
        {"a new child", [&] { box->AddNewChild<TGLDummyCube>(); }, true},
        {"a child deleted", [&] { delete box->Child(0); }, true},
        {"a caster added", [&] { shadow->AddCaster(box); }, true},
        {"the same caster again", [&] { shadow->AddCaster(box); }, false},
        {"a light added", [&] { shadow->AddLight(light); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = scene.Changes();
        c.change();
        EXPECT_EQ(scene.Changes() != before, c.counts);
    }

    // An object outside any scene counts nowhere; bringing it in does.
    auto loose = std::make_unique<TGLCube>();
    // Also serves as the baseline for the final check, because the edits to the loose cube must
    // leave the count where it was.
    const std::uint64_t before = scene.Changes();
    loose->SetPosition(4, 4, 4);
    loose->NotifyChange();
    EXPECT_EQ(scene.Changes(), before);
    scene.Objects().AddChild(std::move(loose));
    EXPECT_NE(scene.Changes(), before);
}

// Blocks the caller but keeps delivering events, so cadencer steps and repaints go on during the
// wait.
void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A shown viewer driven by a running cadencer; each frame handler may change the scene.
class CadencedViewerTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        plane = AddPlane(20, 0);
        viewer->show();
        // Polls at most 250 times, 20 ms each, for the window to be exposed.
        for (int waited = 0; waited < 5000; waited += 20) {
            if (viewer->windowHandle() && viewer->windowHandle()->isExposed())
                break;
            RunEventsFor(20);
        }
        ASSERT_TRUE(viewer->windowHandle() && viewer->windowHandle()->isExposed());
        cadencer.SetViewer(viewer.get());
        cadencer.SetSleepLength(5);
        // onStep is looked up at each step, so a test can swap the handler between runs without
        // connecting again.
        QObject::connect(&cadencer, &TGLCadencer::Progress, [this](double, double) {
            ++steps;
            if (onStep)
                onStep();
        });
    }
    // Pictures drawn while the loop runs for a while.
    quint64 DrawnWhile(int milliseconds) {
        const quint64 before = viewer->PicturesDrawn();
        const int stepsBefore = steps;
        RunEventsFor(milliseconds);
        // Guards the "no picture" results: zero pictures prove nothing unless the cadencer really
        // ran, here for at least four steps.
        EXPECT_GT(steps - stepsBefore, 3) << "the loop should have stepped meanwhile";
        return viewer->PicturesDrawn() - before;
    }

    TGLPlane* plane = nullptr;
    // As a member of the derived class it is destroyed before the fixture's viewer, which it was
    // given in SetUp.
    TGLCadencer cadencer;
    std::function<void()> onStep;
    int steps = 0;
};

TEST_F(CadencedViewerTest, AStillSceneIsDrawnOnceAtWakingThenNotAgain) {
    cadencer.SetEnabled(true);
    // Lets the waking picture be drawn before measuring starts.
    RunEventsFor(100);
    EXPECT_EQ(DrawnWhile(300), 0u) << "nothing changed: no picture";
    viewer->ResetPerformanceMonitor();
    RunEventsFor(100);
    EXPECT_EQ(viewer->FrameCount(), 0) << "the frame counter counts pictures drawn";

    // Asleep and awake again: one picture, whatever changed meanwhile or not.
    cadencer.SetEnabled(false);
    // Read while the cadencer is off, so the waking picture falls inside the measured span.
    const quint64 before = viewer->PicturesDrawn();
    cadencer.SetEnabled(true);
    RunEventsFor(150);
    EXPECT_EQ(viewer->PicturesDrawn() - before, 1u);
}

TEST_F(CadencedViewerTest, EachChangeCostsOnePictureAndSettingTheSameValueNone) {
    cadencer.SetEnabled(true);
    RunEventsFor(100);
    struct Case {
        const char* what;
        std::function<void()> once;
        quint64 pictures;
    };
    const Case cases[] = {
        {"a colour written and told",
         [&] {
             plane->Material.FrontProperties.Diffuse = QVector4D(1, 0, 0, 1);
             plane->NotifyChange();
         },
         1},
        {"a move", [&] { plane->SetPosition(0, 0, 0.5f); }, 1},
        {"an overlay of the viewer's own", [&] { viewer->Invalidate(); }, 1},
        {"the position it has", [&] { plane->SetPosition(plane->Position()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool done = false;
        onStep = [&] {
            // exchange returns the old flag: false on the first step, which makes the change, and
            // true on later ones, so one change is spread over many steps.
            if (!std::exchange(done, true))
                c.once();
        };
        EXPECT_EQ(DrawnWhile(300), c.pictures);
    }
    // A change every step: a picture every step (give or take the one in flight).
    onStep = [&] {
        plane->SetTurnAngle(plane->TurnAngle() + 1);
    };
    const int stepsBefore = steps;
    const quint64 drawn = DrawnWhile(300);
    // The last step's picture may still be pending when the loop ends: 40 steps need at least 39
    // pictures.
    EXPECT_GE(drawn + 1, static_cast<quint64>(steps - stepsBefore));
}

} // namespace
