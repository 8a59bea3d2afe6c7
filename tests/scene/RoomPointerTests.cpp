// The pointer's rules without a window: a room of items in a world of their own,
// a pick view of plain matrix arithmetic, the area pick over a recorded frame, and
// a clock the test sets. Frames are stepped by hand.
#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/PickView.h"
#include "physics/unitNewtonImport.h"
#include "platform/ShellItemId.h"
#include "render/GLRenderer.h"
#include "render/GLScene.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomGraph.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitConfig.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int ViewSize = 400; // a square view: the room's projection is square

class RoomPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph = BuildRoomGraph(scene, nullptr);
        world.reset(NewtonCreate());
        BuildRoomBodies(world.get());
        pick = std::make_unique<TNewtonMousePick>(view, world.get());
        items = std::make_unique<TIconItems>(world.get(), graph.GL_NewtonObjects, &config);
        items->MousePick = pick.get();
        pointer = std::make_unique<TRoomPointer>(
            *pick, *items, config, [this] { return clock; },
            [this](const QRect& area) {
                TGLFrame frame;
                RecordFrame(scene, graph.GL_Camera, QSize(ViewSize, ViewSize), frame);
                return PickObjects(frame, QSize(ViewSize, ViewSize), area);
            });
        pick->OnBodyEnter = [this](NewtonBody* body) {
            pointer->ItemEntered(body);
        };
        pick->OnBodyLeave = [this](NewtonBody* body) {
            pointer->ItemLeft(body);
        };
        pointer->OnCaption = [this](bool visible, const QString& text) {
            captionShown = visible;
            caption = text;
        };
        pointer->OnLaunch = [this](TIconItem* item) {
            launched.push_back(item);
        };
        clock = 100; // long after the (pretended) last double-click at the start

        // Flat tiles of 2 resting on the floor, the third nearer to the viewer.
        alpha = AddItem("alpha.txt", -5, 0);
        beta = AddItem("beta.txt", 0, 0);
        gamma = AddItem("gamma.txt", 5, 4);
    }
    void TearDown() override {
        // Items first: while they go they still report to the pointer.
        items.reset();
        pointer.reset();
        pick.reset();
    }

    TIconItem* AddItem(const char* name, float x, float z) {
        TIconItem* item = items->AddNew();
        TItemLayout layout;
        layout.IconSize = 2.0f;
        layout.Matrix[12] = x;
        layout.Matrix[13] = 0.1f;
        layout.Matrix[14] = z;
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(QColor(200, 100, 20));
        item->LoadFromShell(ShellItemIdFromPath(QByteArray("/desk/") + name), layout, picture);
        return item;
    }

    // Where a world point shows in the view (origin top-left).
    QPoint ScreenOf(float x, float y, float z) const {
        const TVec3 at = view.Project({x, y, z});
        return QPoint(int(at[0]), ViewSize - int(at[1]));
    }
    QPoint ScreenOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        return ScreenOf(m[12], m[13], m[14]);
    }
    QPoint EmptyFloor() const { return ScreenOf(-5, 0, 7); }

    // The pointer rests at a point for one frame.
    void HoverAt(QPoint at) {
        pointer->MouseMove(Qt::NoButton, {}, at.x(), at.y());
        pointer->Frame();
    }
    void Band(QPoint from, QPoint to) {
        pointer->MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        pointer->MouseMove(Qt::LeftButton, {}, to.x(), to.y());
        pointer->MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    std::set<const TIconItem*> Selected() const {
        return {pointer->SelectList().begin(), pointer->SelectList().end()};
    }

    TConfig config{QString()};
    double clock = 0;
    TPerspectivePickView view{{0, 26, 9}, {0, 2, 0}, {0, 1, 0}, 45, 1, 500, ViewSize, ViewSize};
    TGLScene scene;
    TRoomGraph graph;
    TNewtonWorldPtr world;
    std::unique_ptr<TNewtonMousePick> pick;
    std::unique_ptr<TRoomPointer> pointer;
    std::unique_ptr<TIconItems> items;
    TIconItem* alpha = nullptr;
    TIconItem* beta = nullptr;
    TIconItem* gamma = nullptr;
    bool captionShown = false;
    QString caption;
    std::vector<TIconItem*> launched;
};

TEST_F(RoomPointerTest, ABandSelectsTheSameItemsWhicheverWayItIsDrawn) {
    // Around beta and gamma; corners given in the four orders a drag can take.
    const QPoint a = ScreenOf(-2, 0, -2), b = ScreenOf(7.5f, 0, 6);
    const QPoint corners[][2] = {{a, b},
                                 {b, a},
                                 {QPoint(a.x(), b.y()), QPoint(b.x(), a.y())},
                                 {QPoint(b.x(), a.y()), QPoint(a.x(), b.y())}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(testing::Message() << corner[0].x() << "," << corner[0].y() << " to "
                                        << corner[1].x() << "," << corner[1].y());
        Band(corner[0], corner[1]);
        EXPECT_FALSE(pointer->SelectBoxActive);
        ASSERT_EQ(Selected(), (std::set<const TIconItem*>{beta, gamma}));
        EXPECT_EQ(pointer->SelectList().front(), gamma) << "nearest to the viewer first";
        for (const TIconItem* item : {alpha, beta, gamma})
            EXPECT_EQ(item->Selected, Selected().count(item) == 1);
    }
    // A new press empties the selection before anything else.
    pointer->MouseDown(Qt::LeftButton, {}, EmptyFloor().x(), EmptyFloor().y());
    EXPECT_TRUE(pointer->SelectList().empty());
    EXPECT_FALSE(beta->Selected);
}

TEST_F(RoomPointerTest, ABandThatNeverGrewLooksAtItsOnePixel) {
    for (const auto& [at, expected] : {std::pair{ScreenOf(beta), std::set<const TIconItem*>{beta}},
                                       std::pair{EmptyFloor(), std::set<const TIconItem*>{}}}) {
        pointer->ClearSelection();
        pointer->SelectBoxActive = true;
        pointer->SelectBox = {at.x(), at.y(), at.x(), at.y()};
        pointer->MouseUp(Qt::LeftButton, {}, at.x(), at.y());
        EXPECT_EQ(Selected(), expected);
    }
}

TEST_F(RoomPointerTest, APressWithinFiftyMillisecondsOfADoubleClickBelongsToIt) {
    struct Case {
        const char* what;
        double since; // seconds after the double-click's end
        bool onItem;
        bool acts; // grabs or starts a band, and empties the selection
    };
    for (const Case& c :
         {Case{"item, at once", 0.0, true, false}, Case{"floor, at once", 0.0, false, false},
          Case{"floor, 49 ms", 0.049, false, false}, Case{"item, exactly 50 ms", 0.05, true, false},
          Case{"item, 51 ms", 0.051, true, true}, Case{"floor, 51 ms", 0.051, false, true}}) {
        SCOPED_TRACE(c.what);
        pointer->AddToSelection(alpha);
        pointer->LastDblClick = 0;
        clock = c.since;
        const QPoint at = c.onItem ? ScreenOf(beta) : EmptyFloor();
        pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y());
        EXPECT_EQ(pointer->SelectList().empty(), c.acts);
        EXPECT_EQ(pick->PickedBody() == beta->Body.get(), c.acts && c.onItem);
        EXPECT_EQ(pointer->SelectBoxActive, c.acts && !c.onItem);
        EXPECT_EQ(pointer->MousePos, at) << "every press records where it was";
        pointer->MouseUp(Qt::LeftButton, {}, at.x(), at.y());
        pointer->ClearSelection();
    }
}

TEST_F(RoomPointerTest, TheItemUnderThePointerLightsUpAndShowsItsCaption) {
    HoverAt(ScreenOf(alpha));
    ASSERT_EQ(pointer->EnteredBody, alpha->Body.get());
    EXPECT_EQ(alpha->GLObject->Material.FrontProperties.Diffuse,
              QVector4D(config.EnteredIconColor.Red, config.EnteredIconColor.Green,
                        config.EnteredIconColor.Blue, config.EnteredIconColor.Alpha));
    EXPECT_TRUE(captionShown);
    EXPECT_EQ(caption, "alpha.txt");
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), TRoomPointer::HoverBrightness);
    EXPECT_EQ(pointer->BrightenedBody(), alpha->Body.get());

    // To another item: the first gets its colour and picture back.
    HoverAt(ScreenOf(beta));
    EXPECT_EQ(pointer->EnteredBody, beta->Body.get());
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), 1.0f);
    EXPECT_EQ(beta->GLObject->PictureBrightness(), TRoomPointer::HoverBrightness);
    const TSceneColor resting = config.DefaultIconColor();
    EXPECT_EQ(alpha->GLObject->Material.FrontProperties.Diffuse,
              QVector4D(resting.Red, resting.Green, resting.Blue, resting.Alpha));
    EXPECT_EQ(caption, "beta.txt");

    // A selected item keeps its selection colour under the pointer.
    pointer->AddToSelection(gamma);
    HoverAt(ScreenOf(gamma));
    EXPECT_EQ(gamma->GLObject->Material.FrontProperties.Diffuse,
              QVector4D(config.SelectedIconColor.Red, config.SelectedIconColor.Green,
                        config.SelectedIconColor.Blue, config.SelectedIconColor.Alpha));

    HoverAt(EmptyFloor());
    EXPECT_EQ(pointer->EnteredBody, nullptr);
    EXPECT_EQ(pointer->BrightenedBody(), nullptr);
    EXPECT_FALSE(captionShown);
}

TEST_F(RoomPointerTest, ADoubleClickOpensOnlyTheItemUnderThePointer) {
    HoverAt(ScreenOf(beta));
    clock = 7.0;
    pointer->DblClick();
    EXPECT_EQ(launched, (std::vector<TIconItem*>{beta}));
    EXPECT_EQ(pointer->LastDblClick, 7.0);
    HoverAt(EmptyFloor());
    pointer->DblClick();
    EXPECT_EQ(launched.size(), 1u);
}

// The program may end while a launch waits for its effect, the pointer with it: the double-click
// touches nothing of it afterwards (the address sanitizer build sees any touch).
TEST_F(RoomPointerTest, ALaunchThatEndsThePointerIsTheDoubleClicksLastAct) {
    HoverAt(ScreenOf(beta));
    TRoomPointer* ended = pointer.get();
    pointer->OnLaunch = [this](TIconItem*) {
        // The room goes with it: nothing reports to the pointer any more.
        pick->OnBodyEnter = nullptr;
        pick->OnBodyLeave = nullptr;
        pointer.reset();
    };
    ended->DblClick();
    EXPECT_EQ(pointer, nullptr);
}

TEST_F(RoomPointerTest, AnItemLeavingTheRoomLeavesNoReferenceBehind) {
    Band(ScreenOf(-7.5f, 0, -2), ScreenOf(2, 0, 2)); // alpha and beta
    ASSERT_EQ(Selected(), (std::set<const TIconItem*>{alpha, beta}));
    HoverAt(ScreenOf(beta));
    ASSERT_EQ(pointer->BrightenedBody(), beta->Body.get());
    pointer->ContextBody = beta->Body;

    pointer->ItemLeaving(beta);
    items->Delete(items->IndexOf(beta));
    EXPECT_EQ(Selected(), (std::set<const TIconItem*>{alpha}));
    EXPECT_EQ(pointer->EnteredBody, nullptr);
    EXPECT_EQ(pointer->ContextBody, nullptr);
    EXPECT_EQ(pointer->BrightenedBody(), nullptr);
    EXPECT_FALSE(captionShown);
    // Frames go on without the item.
    HoverAt(ScreenOf(0, 0, 0));
    EXPECT_EQ(pointer->EnteredBody, nullptr);
    HoverAt(ScreenOf(alpha));
    EXPECT_EQ(pointer->EnteredBody, alpha->Body.get());
}

TEST_F(RoomPointerTest, AClickHidesTheCaptionUntilThePointerMovesOn) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(int(button));
        const QPoint at = ScreenOf(alpha);
        HoverAt(at);
        ASSERT_TRUE(captionShown);
        pointer->MouseDown(button, {}, at.x(), at.y());
        EXPECT_FALSE(captionShown);
        pointer->MouseUp(button, {}, at.x(), at.y());
        pointer->Frame();
        HoverAt(at + QPoint(1, 0));
        EXPECT_TRUE(captionShown) << "the next move over the same item shows it again";
        EXPECT_EQ(caption, "alpha.txt");
        HoverAt(EmptyFloor());
    }
}

TEST_F(RoomPointerTest, LeavingTheViewIsALeaveOfTheItemUnderThePointer) {
    HoverAt(ScreenOf(alpha));
    ASSERT_EQ(pointer->EnteredBody, alpha->Body.get());
    pointer->PointerLeft();
    EXPECT_EQ(pointer->EnteredBody, nullptr);
    EXPECT_FALSE(captionShown);
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), 1.0f);
    pointer->Frame(); // the last position inside must not bring it back
    EXPECT_EQ(pointer->EnteredBody, nullptr);
    HoverAt(ScreenOf(alpha)); // back in
    EXPECT_EQ(pointer->EnteredBody, alpha->Body.get());
    EXPECT_TRUE(captionShown);

    // A held drag goes on when the pointer leaves.
    const QPoint at = ScreenOf(beta);
    pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y());
    ASSERT_TRUE(pointer->Holding());
    pointer->PointerLeft();
    EXPECT_EQ(pick->PickedBody(), beta->Body.get());
    pointer->MouseUp(Qt::LeftButton, {}, at.x(), at.y());
    EXPECT_FALSE(pointer->Holding());
}

// A flick: press, moves and release all come between two frames (as they do when the room
// draws 15 frames a second), with the times the window system gave them.
struct FlickCase {
    const char* name;
    QPoint step;    // pointer move per event, in view pixels
    double seconds; // between events
    float dx, dz;   // the way the item must go (sign); 0: across that way
};

void PrintTo(const FlickCase& c, std::ostream* os) {
    *os << c.name;
}

class FlickTest : public RoomPointerTest, public ::testing::WithParamInterface<FlickCase> {};

TEST_P(FlickTest, ThrowsTheItemTheWayThePointerWent) {
    const FlickCase& c = GetParam();
    for (int i = 0; i < 30; ++i) // at rest on the floor
        NewtonUpdate(world.get(), 1.0f / 60.0f);
    const TMatrix4 before = beta->GetMatrix();
    QPoint at = ScreenOf(beta);
    double t = 50.0;
    pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y(), t);
    ASSERT_EQ(pick->PickedBody(), beta->Body.get());
    for (int i = 0; i < 4; ++i) {
        at += c.step;
        t += c.seconds;
        pointer->MouseMove(Qt::LeftButton, {}, at.x(), at.y(), t);
    }
    pointer->MouseUp(Qt::LeftButton, {}, at.x(), at.y(), t + 0.005);
    EXPECT_EQ(pick->PickedBody(), nullptr);
    for (int i = 0; i < 20; ++i)
        NewtonUpdate(world.get(), 1.0f / 60.0f);
    const TMatrix4 after = beta->GetMatrix();
    const float dx = after[12] - before[12];
    const float dz = after[14] - before[14];
    if (c.dx != 0) {
        EXPECT_GT(dx * c.dx, 0.5f) << "moved " << dx << ", " << dz;
        EXPECT_LT(std::abs(dz), std::abs(dx)) << "mostly sideways";
    } else {
        EXPECT_GT(dz * c.dz, 0.3f) << "moved " << dx << ", " << dz;
        EXPECT_LT(std::abs(dx), std::abs(dz)) << "mostly in depth";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, FlickTest,
    ::testing::Values(FlickCase{"Right80ms", {12, 0}, 0.02, +1, 0},
                      FlickCase{"Left120ms", {-10, 0}, 0.03, -1, 0},
                      FlickCase{"UpTheScreenIsAway", {0, -10}, 0.02, 0, -1},
                      FlickCase{"DownTheScreenIsNearer", {0, 10}, 0.02, 0, +1}),
    [](const ::testing::TestParamInfo<FlickCase>& param) { return std::string(param.param.name); });

// Only the pointer's last moves throw: held still before the release, the item is let go.
TEST_F(RoomPointerTest, AnItemHeldStillBeforeTheReleaseIsNotThrown) {
    for (int i = 0; i < 30; ++i)
        NewtonUpdate(world.get(), 1.0f / 60.0f);
    QPoint at = ScreenOf(beta);
    pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y(), 10.0);
    at += QPoint(60, 0);
    pointer->MouseMove(Qt::LeftButton, {}, at.x(), at.y(), 10.02);
    pointer->MouseUp(Qt::LeftButton, {}, at.x(), at.y(), 10.5);
    TVec3 v;
    NewtonBodyGetVelocity(beta->Body.get(), v.data());
    EXPECT_NEAR(v[0], 0.0f, 0.01f);
    EXPECT_NEAR(v[2], 0.0f, 0.01f);

    // Events handled in a burst keep their own times: a slow flick is not made a fast one.
    at = ScreenOf(beta);
    pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y(), 20.0);
    pointer->MouseMove(Qt::LeftButton, {}, at.x() + 5, at.y(), 20.05);
    pointer->MouseUp(Qt::LeftButton, {}, at.x() + 10, at.y(), 20.1);
    NewtonBodyGetVelocity(beta->Body.get(), v.data());
    const float slow = v[0];
    EXPECT_GT(slow, 0.0f);
    EXPECT_LT(slow, TNewtonMousePick::MaxThrowSpeed / 2);
    // A flick many times as fast stays within the cap.
    at = ScreenOf(beta);
    pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y(), 30.0);
    pointer->MouseUp(Qt::LeftButton, {}, at.x() + 400, at.y(), 30.0001);
    NewtonBodyGetVelocity(beta->Body.get(), v.data());
    EXPECT_LE(std::hypot(v[0], v[2]), TNewtonMousePick::MaxThrowSpeed + 1e-3f);
    EXPECT_GT(v[0], slow);
}

} // namespace
