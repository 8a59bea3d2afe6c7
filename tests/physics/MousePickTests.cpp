// Grabbing, dragging, throwing and hovering with the pointer, through the room's camera.

#include "RoomFixture.h"

#include "physics/NewtonMousePick.h"
#include "physics/PickView.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pixel {
    int x;
    int y; // origin top-left, as pointer positions come
};

class MousePickTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        pick = std::make_unique<TNewtonMousePick>(view, world);
        pick->OnBodyEnter = [this](NewtonBody* body) {
            events.push_back("enter " + Name(body));
        };
        pick->OnBodyLeave = [this](NewtonBody* body) {
            events.push_back("leave " + Name(body));
        };
    }

    void TearDown() override {
        pick.reset();
        RoomFixture::TearDown();
    }

    // The pixel under a world point.
    Pixel PixelOf(const TVec3& point) const {
        const TVec3 window = view.Project(point);
        return {static_cast<int>(std::lround(window[0])),
                ViewHeight - static_cast<int>(std::lround(window[1]))};
    }

    // A frame of the desktop: step, update the pick with the pointer, keep icons in the room.
    void PointerFrame(Pixel pointer) {
        NewtonUpdate(world, FrameTime);
        pick->MouseMove(pointer.x, pointer.y);
        TMatrix4 m;
        for (auto it = icons.rbegin(); it != icons.rend(); ++it)
            KeepInRoom(it->body, it->size, it->height, m, random);
    }

    std::string Name(NewtonBody* body) const {
        for (std::size_t i = 0; i < icons.size(); ++i) {
            if (icons[i].body == body)
                return std::string(1, static_cast<char>('A' + i));
        }
        return "?";
    }

    // The angle of the body's x axis about the world's y axis, in degrees.
    static float Yaw(NewtonBody* body) {
        const TMatrix4 m = Matrix(body);
        return std::atan2(-m[2], m[0]) * 180.0f / 3.14159265f;
    }

    static constexpr int ViewWidth = 800;
    static constexpr int ViewHeight = 600;
    // The room's camera.
    TPerspectivePickView view{{0, 26, 9}, {0, 2, 0}, {0, 1, 0}, 45.0f,
                              1.0f,       100.0f,    ViewWidth, ViewHeight};
    std::unique_ptr<TNewtonMousePick> pick;
    std::vector<std::string> events;
};

TEST_F(MousePickTest, PressOverEmptyFloorOrAWallCatchesNothing) {
    const Icon icon = AddIcon(false, 1.0f, {0, 0.1f, 0});
    // Floor far from the icon, a wall, and the far corner of the view.
    for (const Pixel pixel : {PixelOf({6, 0.05f, 6}), PixelOf({-9.95f, 5, 0}), Pixel{0, 0}}) {
        pick->Pick(pixel.x, pixel.y);
        EXPECT_EQ(pick->PickedBody(), nullptr) << pixel.x << ", " << pixel.y;
    }
    EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
    const Pixel over = PixelOf({0, 0.15f, 0});
    pick->Pick(over.x, over.y);
    EXPECT_EQ(pick->PickedBody(), icon.body) << "through the ceiling the camera looks through";
}

TEST_F(MousePickTest, NearerOfTwoIconsAlongTheRayWins) {
    // Along the ray from the camera to the floor's centre: one cube high up, one on the floor.
    const TVec3 eye = {0, 26, 9};
    const auto along = [&](float y) {
        const float t = (26.0f - y) / 26.0f;
        return TVec3{0, y, 9.0f - 9.0f * t};
    };
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near icon created first" : "far icon created first");
        icons.clear();
        NewtonBody* nearBody = nullptr;
        NewtonBody* farBody = nullptr;
        if (nearFirst) {
            nearBody = AddIcon(true, 1.0f, along(8.0f)).body;
            farBody = AddIcon(true, 1.0f, along(0.55f)).body;
        } else {
            farBody = AddIcon(true, 1.0f, along(0.55f)).body;
            nearBody = AddIcon(true, 1.0f, along(8.0f)).body;
        }
        const Pixel pixel = PixelOf(along(0.0f));
        pick->MouseMove(pixel.x, pixel.y);
        EXPECT_EQ(pick->HoverBody(), nearBody);
        pick->Pick(pixel.x, pixel.y);
        ASSERT_EQ(pick->PickedBody(), nearBody);
        // The grabbed point is on the near cube's top face, which the ray meets first.
        EXPECT_NEAR(pick->LocalGrabPoint()[1], 0.5f, 0.01f);
        EXPECT_LT(pick->PickParam(), 1.0f);
        (void)eye;
        pick->Release();
        NewtonDestroyBody(world, nearBody);
        NewtonDestroyBody(world, farBody);
        pick->MouseMove(0, 0); // forget the hover before the next round
    }
}

TEST_F(MousePickTest, GrabDragsTheIconTowardsThePointerWithoutLiftingIt) {
    struct Case {
        const char* name;
        int dx, dy;           // pointer move in pixels, y down the screen
        TVec3 expectedMotion; // sign of the motion on each axis (0: little)
    };
    const Case cases[] = {
        {"right", 150, 0, {1, 0, 0}},
        {"up the screen: away from the viewer", 0, -120, {0, 0, -1}},
        {"down the screen: towards the viewer", 0, 120, {0, 0, 1}},
        {"left and up", -150, -80, {-1, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icons.clear();
        const Icon icon = AddIcon(false, 1.0f, {0, 0.2f, 0});
        RunSeconds(1.0f);
        const TVec3 start = Position(icon.body);
        const float restY = start[1];

        const Pixel press = PixelOf(Vec3Add(start, {0, 0.05f, 0}));
        pick->Pick(press.x, press.y);
        ASSERT_EQ(pick->PickedBody(), icon.body);
        EXPECT_EQ(NewtonBodyGetAutoFreeze(icon.body), 0);
        EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body),
                  &TNewtonMousePick::DragForceCallback);

        const Pixel target = {press.x + c.dx, press.y + c.dy};
        for (int frame = 0; frame < 150; ++frame) {
            PointerFrame(target);
            EXPECT_EQ(pick->DragDelta()[1], 0.0f);
            ASSERT_LT(Position(icon.body)[1], restY + 0.03f) << "lifted at frame " << frame;
        }
        const TVec3 motion = Vec3Sub(Position(icon.body), start);
        for (int axis : {0, 2}) {
            if (c.expectedMotion[axis] == 0)
                EXPECT_LT(std::fabs(motion[axis]), 0.3f) << "axis " << axis;
            else
                EXPECT_GT(motion[axis] * c.expectedMotion[axis], 1.0f) << "axis " << axis;
        }
        // The spring has pulled the icon to where the pointer holds it.
        EXPECT_LT(Length(pick->DragDelta()), 0.1f);
        EXPECT_NEAR(Position(icon.body)[1], restY, 0.03f);
        pick->Release();
        NewtonDestroyBody(world, icon.body);
    }
}

// The spring only pulls sideways; the icon's own force (gravity) still acts while it is held.
TEST_F(MousePickTest, GrabbedIconStillFallsUnderItsOwnForce) {
    const Icon icon = AddIcon(true, 1.0f, {0, 8, 0});
    const Pixel press = PixelOf({0, 8.5f, 0});
    pick->Pick(press.x, press.y);
    ASSERT_EQ(pick->PickedBody(), icon.body);
    for (int frame = 0; frame < 90; ++frame)
        PointerFrame(press);
    // Down on the floor (held by its top face and pulled along, it may lean on an edge); without
    // its gravity it would still float at 8.
    EXPECT_LT(Position(icon.body)[1], 1.5f);
    EXPECT_EQ(NewtonBodyGetSleepingState(icon.body), 0) << "never asleep while held";
}

TEST_F(MousePickTest, OffCentreGrabTurnsTheIconTowardsTheDrag) {
    struct Case {
        TVec3 grabOffset; // from the tile's centre, on its top face
        bool turns;
    };
    for (const Case c : {Case{{0, 0, 0}, false}, Case{{0.8f, 0, 0.8f}, true}}) {
        SCOPED_TRACE(c.turns ? "corner grab" : "centre grab");
        icons.clear();
        const Icon icon = AddIcon(false, 2.0f, {0, 0.2f, 0});
        RunSeconds(1.0f);
        const float yaw = Yaw(icon.body);
        const TVec3 grab = Vec3Add(Position(icon.body), Vec3Add(c.grabOffset, {0, 0.05f, 0}));
        const Pixel press = PixelOf(grab);
        pick->Pick(press.x, press.y);
        ASSERT_EQ(pick->PickedBody(), icon.body);
        for (int frame = 0; frame < 60; ++frame)
            PointerFrame({press.x - 200, press.y});
        const float turned = std::fabs(Yaw(icon.body) - yaw);
        if (c.turns)
            EXPECT_GT(turned, 20.0f);
        else
            EXPECT_LT(turned, 5.0f);
        pick->Release();
        NewtonDestroyBody(world, icon.body);
    }
}

TEST_F(MousePickTest, ReleaseKeepsTheVelocityAndTheIconLaterSleepsAsBefore) {
    for (int autoFreeze : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "auto-freeze before the grab " << autoFreeze);
        icons.clear();
        const Icon icon = AddIcon(false, 1.0f, {0, 0.2f, 0});
        NewtonBodySetAutoFreeze(icon.body, autoFreeze);
        RunSeconds(1.0f);
        const Pixel press = PixelOf(Vec3Add(Position(icon.body), {0, 0.05f, 0}));
        pick->Pick(press.x, press.y);
        ASSERT_EQ(pick->PickedBody(), icon.body);
        // A quick flick to the right.
        for (int frame = 0; frame < 8; ++frame)
            PointerFrame({press.x + 40 * frame, press.y});
        const TVec3 velocity = Velocity(icon.body);
        ASSERT_GT(velocity[0], 3.0f);

        pick->Release();
        EXPECT_EQ(pick->PickedBody(), nullptr);
        const TVec3 after = Velocity(icon.body);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(after[i], velocity[i]);
        EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
        EXPECT_EQ(NewtonBodyGetAutoFreeze(icon.body), autoFreeze);

        // It slides on, then settles.
        const float x = Position(icon.body)[0];
        RunSeconds(0.1f);
        EXPECT_GT(Position(icon.body)[0], x + 0.1f);
        RunSeconds(8.0f);
        EXPECT_EQ(NewtonBodyGetSleepingState(icon.body), autoFreeze)
            << "at " << Position(icon.body)[0] << ", " << Position(icon.body)[1] << ", "
            << Position(icon.body)[2] << " moving " << Length(Velocity(icon.body)) << " turning "
            << Length(Omega(icon.body));
        NewtonDestroyBody(world, icon.body);
        pick->MouseMove(0, 0);
        events.clear();
    }
}

TEST_F(MousePickTest, HoverRaisesLeaveBeforeEnterOnlyOnAChange) {
    const Icon a = AddIcon(true, 1.0f, {-2, 0.55f, 0});
    const Icon b = AddIcon(true, 1.0f, {2, 0.55f, 0});
    (void)a;
    (void)b;
    const Pixel overA = PixelOf({-2, 1.05f, 0});
    const Pixel overB = PixelOf({2, 1.05f, 0});
    const Pixel empty = PixelOf({0, 0.05f, 5});
    struct Path {
        const char* name;
        std::vector<Pixel> moves;
        std::vector<std::string> events;
    };
    const Path paths[] = {
        {"onto A", {overA}, {"enter A"}},
        {"A straight onto B", {overA, overB}, {"enter A", "leave A", "enter B"}},
        {"A onto empty space", {overA, empty}, {"enter A", "leave A"}},
        {"staying over A", {overA, overA, overA}, {"enter A"}},
        {"empty space only", {empty, empty}, {}},
        {"A, away and back", {overA, empty, overA}, {"enter A", "leave A", "enter A"}},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        pick->MouseMove(empty.x, empty.y);
        events.clear();
        for (const Pixel& move : path.moves)
            pick->MouseMove(move.x, move.y);
        EXPECT_EQ(events, path.events);
    }
}

TEST_F(MousePickTest, NoHoverEventsWhileAnIconIsGrabbed) {
    const Icon a = AddIcon(true, 1.0f, {-2, 0.55f, 0});
    const Icon b = AddIcon(true, 1.0f, {2, 0.55f, 0});
    (void)b;
    const Pixel overA = PixelOf({-2, 1.05f, 0});
    const Pixel overB = PixelOf({2, 1.05f, 0});
    pick->MouseMove(overA.x, overA.y);
    pick->Pick(overA.x, overA.y);
    ASSERT_EQ(pick->PickedBody(), a.body);
    pick->MouseMove(overB.x, overB.y);
    pick->MouseMove(overB.x + 300, overB.y);
    EXPECT_EQ((std::vector<std::string>{"enter A"}), events);
    EXPECT_EQ(pick->HoverBody(), a.body);
    pick->Release();
    pick->MouseMove(overB.x, overB.y);
    EXPECT_EQ((std::vector<std::string>{"enter A", "leave A", "enter B"}), events);
}

TEST_F(MousePickTest, OnlyTheFirstPickObjectIsRegisteredAndCanDrag) {
    const Icon icon = AddIcon(false, 1.0f, {0, 0.1f, 0});
    const Pixel over = PixelOf({0, 0.15f, 0});
    EXPECT_EQ(TNewtonMousePick::Registered(), pick.get());
    {
        TNewtonMousePick second(view, world);
        EXPECT_EQ(TNewtonMousePick::Registered(), pick.get());
        second.Pick(over.x, over.y);
        EXPECT_EQ(second.PickedBody(), nullptr);
        EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
    }
    EXPECT_EQ(TNewtonMousePick::Registered(), pick.get());

    // Destroyed while grabbing, the registered one gives the body back first.
    pick->Pick(over.x, over.y);
    ASSERT_EQ(pick->PickedBody(), icon.body);
    pick.reset();
    EXPECT_EQ(TNewtonMousePick::Registered(), nullptr);
    EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
    EXPECT_EQ(NewtonBodyGetAutoFreeze(icon.body), 1);

    TNewtonMousePick next(view, world);
    EXPECT_EQ(TNewtonMousePick::Registered(), &next);
}

TEST_F(MousePickTest, ForgottenBodiesAreNeitherHoveredNorGrabbed) {
    const Icon a = AddIcon(true, 1.0f, {-2, 0.55f, 0});
    const Icon b = AddIcon(true, 1.0f, {2, 0.55f, 0});
    const Pixel overA = PixelOf({-2, 1.05f, 0});
    const Pixel overB = PixelOf({2, 1.05f, 0});

    pick->MouseMove(overA.x, overA.y);
    pick->ForgetBody(a.body);
    EXPECT_EQ((std::vector<std::string>{"enter A", "leave A"}), events);
    EXPECT_EQ(pick->HoverBody(), nullptr);

    pick->Pick(overB.x, overB.y);
    ASSERT_EQ(pick->PickedBody(), b.body);
    pick->ForgetBody(b.body);
    NewtonDestroyBody(world, b.body);
    icons.pop_back();
    EXPECT_EQ(pick->PickedBody(), nullptr);
    pick->Release(); // must not touch the destroyed body
    RunSeconds(0.2f);
    EXPECT_EQ(NewtonWorldGetBodyCount(world), 7);
}

// A new press lets go of the body still held before it casts: the old body gets its own force
// callback and auto-freeze back whatever the new press catches, and pressing the same body
// again saves its own callback, not the drag's (which would drag it for good and, calling
// itself, never end).
TEST_F(MousePickTest, ANewPickReleasesTheOldBodyFirst) {
    const Icon a = AddIcon(true, 1.0f, {-2, 0.55f, 0});
    const Icon b = AddIcon(true, 1.0f, {2, 0.55f, 0});
    const Pixel overA = PixelOf({-2, 1.05f, 0});
    const Pixel overB = PixelOf({2, 1.05f, 0});
    const Pixel empty = PixelOf({0, 0.05f, 6});
    struct Case {
        const char* name;
        Pixel second;
        NewtonBody* grabbed;
    };
    for (const Case& c : {Case{"then B", overB, b.body}, Case{"then empty floor", empty, nullptr},
                          Case{"then A again", overA, a.body}}) {
        SCOPED_TRACE(c.name);
        pick->Pick(overA.x, overA.y);
        ASSERT_EQ(pick->PickedBody(), a.body);
        pick->Pick(c.second.x, c.second.y);
        EXPECT_EQ(pick->PickedBody(), c.grabbed);
        if (c.grabbed != a.body) {
            EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(a.body), &IconForceCallback);
            EXPECT_EQ(NewtonBodyGetAutoFreeze(a.body), 1);
        }
        if (c.grabbed) {
            EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(c.grabbed),
                      &TNewtonMousePick::DragForceCallback);
            EXPECT_EQ(NewtonBodyGetAutoFreeze(c.grabbed), 0);
            // Held, the body still gets its own force (the saved callback): it stays down on
            // the floor rather than losing its weight.
            for (int frame = 0; frame < 30; ++frame)
                PointerFrame(c.second);
            EXPECT_LT(Position(c.grabbed)[1], 0.7f);
        }
        pick->Release();
        for (const Icon& icon : {a, b}) {
            EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
            EXPECT_EQ(NewtonBodyGetAutoFreeze(icon.body), 1);
        }
    }
}

// ---- The spring, pinned ------------------------------------------------------------------

// A view whose rays are known exactly: parallel rays straight down from y = 20 + 0.01 wy to
// y = 0.01 wy, at x = 0.01 wx and z = 0, for window point (wx, wy) (wy from the bottom). A
// pointer move of 100 pixels to the right moves the ray 1 unit along x; 100 pixels up raises
// every point of it by 1.
class KnownRaysView : public TPickView {
public:
    static constexpr int Height = 600;
    int ViewHeight() const override { return Height; }
    TVec3 Unproject(float x, float y, float depth) const override {
        return {0.01f * x, 20.0f + 0.01f * y - 20.0f * depth, 0.0f};
    }
};

class DragSpringTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        pick = std::make_unique<TNewtonMousePick>(view, world);
    }
    void TearDown() override {
        pick.reset();
        RoomFixture::TearDown();
    }

    KnownRaysView view;
    std::unique_ptr<TNewtonMousePick> pick;
};

// The pull: where the pointer's ray stands at the grab's depth, less where the grabbed point
// is, with the rise folded into depth (up the screen 0.8 of it away from the viewer, down 0.2
// of it nearer) and never a lift.
TEST_F(DragSpringTest, RiseFoldsIntoDepthByItsOwnFactors) {
    // A cube in the air whose top face (y = 10.5) the ray at x = 0 meets off its centre.
    const Icon cube = AddIcon(true, 1.0f, {-0.2f, 10.0f, 0.3f});
    // Window (0, 300): the ray runs from y = 23 down to y = 3, through the top face.
    const int pressX = 0;
    const int pressY = KnownRaysView::Height - 300;
    struct Case {
        int right, up; // pointer move in pixels
        TVec3 pull;
    };
    const Case cases[] = {
        {100, 0, {1.0f, 0, 0}},     {-50, 0, {-0.5f, 0, 0}},
        {0, 100, {0, 0, -0.8f}}, // rise 1: 0.8 away
        {0, -100, {0, 0, 0.2f}}, // fall 1: 0.2 nearer
        {50, 50, {0.5f, 0, -0.4f}}, {-30, -200, {-0.3f, 0, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "right " << c.right << ", up " << c.up);
        pick->Pick(pressX, pressY);
        ASSERT_EQ(pick->PickedBody(), cube.body);
        // The grab: the ray's point on the top face, fraction (23 - 10.5) / 20 of the way.
        EXPECT_NEAR(pick->PickParam(), 0.625f, 1e-3f);
        EXPECT_NEAR(pick->LocalGrabPoint()[0], 0.2f, 1e-3f);
        EXPECT_NEAR(pick->LocalGrabPoint()[1], 0.5f, 1e-3f);
        EXPECT_NEAR(pick->LocalGrabPoint()[2], -0.3f, 1e-3f);
        pick->MouseMove(pressX + c.right, pressY - c.up);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(pick->DragDelta()[axis], c.pull[axis], 1e-3f) << "axis " << axis;
        EXPECT_EQ(pick->DragDelta()[1], 0.0f);
        pick->Release();
    }
}

// One step of the spring on a cube in the air, grabbed off its centre and turned a quarter
// about y: force 100 m * pull - 10 m * velocity (m = 10) on top of the body's own weight,
// applied at the grabbed point. A cube's inertia values are its extents (1, 1, 1), so the
// step's change of spin is the torque times the step.
TEST_F(DragSpringTest, ForceAndTorqueOfOneStep) {
    const Icon cube = AddIcon(true, 1.0f, {-0.2f, 10.0f, 0.3f}, RotationY(90.0f));
    pick->Pick(0, KnownRaysView::Height - 300);
    ASSERT_EQ(pick->PickedBody(), cube.body);
    pick->MouseMove(50, KnownRaysView::Height - 350); // pull (0.5, 0, -0.4)
    const TVec3 v0 = {1.0f, 0.0f, -2.0f};
    NewtonBodySetVelocity(cube.body, v0.data());

    const float step = 1.0f / 120.0f; // one internal step
    NewtonUpdate(world, step);

    // F = 100 * 10 * (0.5, 0, -0.4) - 10 * 10 * (1, 0, -2) = (400, 0, -200); with the weight
    // (0, -500, 0): v1 = v0 + step * (40, -50, -20).
    const TVec3 v1 = Velocity(cube.body);
    const TVec3 expectedV = {1.0f + 40.0f * step, -50.0f * step, -2.0f - 20.0f * step};
    // The grabbed point lies at (0.2, 0.5, -0.3) from the centre in world axes whatever the
    // turn: torque = (0.2, 0.5, -0.3) x (400, 0, -200) = (-100, -80, -200).
    const TVec3 w1 = Omega(cube.body);
    const TVec3 expectedW = {-100.0f * step, -80.0f * step, -200.0f * step};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(v1[axis], expectedV[axis], 1e-3f) << "velocity axis " << axis;
        EXPECT_NEAR(w1[axis], expectedW[axis], 1e-3f) << "spin axis " << axis;
    }
    pick->Release();
}

} // namespace
