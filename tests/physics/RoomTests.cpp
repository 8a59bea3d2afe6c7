// The room: walls, icon bodies, gravity, sleeping and the containment rule.

#include "RoomFixture.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

namespace {

using RoomTest = RoomFixture;

// The fourth argument must point at the vector of body and fraction pairs that the test passes to
// the ray cast. Returning 1 leaves the ray at its full length, so a hit does not hide those behind
// it.
float WallHitLog(NewtonBody* body, const float*, int, void* data, float fraction) {
    static_cast<std::vector<std::pair<NewtonBody*, float>>*>(data)->emplace_back(body, fraction);
    return 1.0f;
}

// Runs before an icon is added, so the six bodies counted are those that SetUp built.
TEST_F(RoomTest, WallsAreSixStaticBoxesWhoseInnerFacesBoundTheRoom) {
    EXPECT_EQ(NewtonWorldGetBodyCount(world), 6);
    struct Ray {
        // The face is a fraction of the whole way from `from` to `to`. Down from y = 10 to -10 is
        // 20 units, and the floor's inner face at 0.05 is met after 9.95 of them. The corner ray
        // moves 20 along all three axes at once, so it meets its three faces at that same
        // fraction.
        TVec3 from, to;
        float face; // fraction where the ray leaves the room through a wall's inner face
    };
    // From the middle of the room outwards, along each axis and into a corner. The inner faces
    // lie 0.05 inside the room's planes.
    const Ray rays[] = {
        {{0, 10, 0}, {0, -10, 0}, 9.95f / 20},  {{0, 10, 0}, {0, 30, 0}, 9.95f / 20},
        {{0, 10, 0}, {20, 10, 0}, 9.95f / 20},  {{0, 10, 0}, {-20, 10, 0}, 9.95f / 20},
        {{0, 10, 0}, {0, 10, 20}, 9.95f / 20},  {{0, 10, 0}, {0, 10, -20}, 9.95f / 20},
        {{0, 10, 0}, {20, 30, 20}, 9.95f / 20},
    };
    for (const Ray& ray : rays) {
        std::vector<std::pair<NewtonBody*, float>> hits;
        NewtonWorldRayCast(world, ray.from.data(), ray.to.data(), WallHitLog, &hits, nullptr);
        ASSERT_FALSE(hits.empty());
        // No order of the hits is relied on: the smallest fraction is the wall met first.
        const auto nearest =
            std::min_element(hits.begin(), hits.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(nearest->second, ray.face, 1e-3f)
            << "towards " << ray.to[0] << ", " << ray.to[1] << ", " << ray.to[2];
        // Mass 0 is how the engine marks a body that never moves. All the bodies the ray met are
        // checked, not just the nearest.
        for (const auto& hit : hits) {
            float mass, ixx, iyy, izz;
            NewtonBodyGetMassMatrix(hit.first, &mass, &ixx, &iyy, &izz);
            EXPECT_EQ(mass, 0.0f);
        }
    }
}

TEST_F(RoomTest, IconBodyHasItsMassInertiaAndGravity) {
    // Dropped from high up so that it is still in free fall when its velocity is read: in 0.2 s at
    // 50 units per second squared it falls about 1 unit.
    const Icon icon = AddIcon(false, 2.0f, {0, 15, 0});
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(icon.body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 10.0f);
    // The extents themselves: 2 x 0.1 x 2.
    EXPECT_EQ(ixx, 2.0f);
    EXPECT_EQ(iyy, 0.1f);
    EXPECT_EQ(izz, 2.0f);
    EXPECT_EQ(NewtonBodyGetForceAndTorqueCallback(icon.body), &IconForceCallback);
    // Twelve frames of 1/60 s. The speed expected after them is 50 * 0.2 = 10 downwards.
    RunSeconds(0.2f);
    // A force of -50 * mass: 50 units per second squared downwards.
    EXPECT_NEAR(Velocity(icon.body)[1], -50.0f * 0.2f, 0.01f);
    EXPECT_NEAR(Velocity(icon.body)[0], 0.0f, 1e-4f);
}

TEST_F(RoomTest, IconsComeToRestOnTheFloorAtHalfTheirHeight) {
    struct Case {
        bool cube;
        float size;
        TVec3 dropFrom;
        float tiltDegrees;
    };
    const Case cases[] = {
        {false, 1.0f, {-6, 3, -5}, 0}, {true, 1.0f, {-6, 5, 5}, 20}, {true, 3.0f, {0, 8, 0}, 45},
        {false, 0.6f, {6, 2, -5}, 10}, {false, 3.0f, {6, 12, 5}, 0},
    };
    // The angle goes to RotationY, which turns the icon about the vertical, so each one starts
    // level whatever its angle.
    for (const Case& c : cases)
        AddIcon(c.cube, c.size, c.dropFrom, RotationY(c.tiltDegrees));
    RunSeconds(8.0f);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "icon " << i);
        const TMatrix4 m = Matrix(icons[i].body);
        // Element 13 is the height of the centre. The cube of 3.0, for example, must rest at 0.05
        // + 1.5 = 1.55.
        EXPECT_NEAR(m[13], FloorTop + icons[i].height / 2.0f, 0.02f);
        // Element 5 is the cosine between the body's own y axis and the world's. The absolute
        // value accepts an icon lying upside down as well.
        EXPECT_NEAR(std::fabs(m[5]), 1.0f, 1e-3f) << "lies flat (one axis upright)";
        EXPECT_EQ(NewtonBodyGetSleepingState(icons[i].body), 1) << "asleep once at rest";
    }
}

// A global, because the force callback is given nothing but the body and has no other place to
// keep a count.
int countedCalls = 0;
// Passes the call on to the real callback, so the counted icon still has its gravity and can fall
// and settle.
void CountingIconForce(NewtonBody* body) {
    ++countedCalls;
    IconForceCallback(body);
}

TEST_F(RoomTest, SleepingIconsGetNoForceAndAnIconWithoutAutoFreezeNeverSleeps) {
    const Icon sleeper = AddIcon(true, 1.0f, {-3, 2, 0});
    const Icon wakeful = AddIcon(true, 1.0f, {3, 2, 0});
    // Only the sleeper is counted. The wakeful icon keeps the plain callback, so its calls cannot
    // blur the count.
    NewtonBodySetForceAndTorqueCallback(sleeper.body, CountingIconForce);
    NewtonBodySetAutoFreeze(wakeful.body, 0);
    EXPECT_EQ(NewtonBodyGetAutoFreeze(wakeful.body), 0);
    EXPECT_EQ(NewtonBodyGetAutoFreeze(sleeper.body), 1);
    RunSeconds(8.0f);
    ASSERT_EQ(NewtonBodyGetSleepingState(sleeper.body), 1);
    EXPECT_EQ(NewtonBodyGetSleepingState(wakeful.body), 0);
    EXPECT_NEAR(Position(wakeful.body)[1], FloorTop + 0.5f, 0.02f);

    // Forgets the calls made while the icon fell and settled. From here a single call would mean
    // that a sleeping body was still given its force.
    countedCalls = 0;
    RunSeconds(1.0f);
    EXPECT_EQ(countedCalls, 0);
    EXPECT_EQ(NewtonBodyGetSleepingState(wakeful.body), 0);

    // Woken, it is stepped again and falls back to sleep by itself.
    NewtonWorldUnfreezeBody(world, sleeper.body);
    // Six frames: enough to see the callback run again, and short of the time given for falling
    // asleep.
    RunSeconds(0.1f);
    EXPECT_GT(countedCalls, 0);
    RunSeconds(5.0f);
    EXPECT_EQ(NewtonBodyGetSleepingState(sleeper.body), 1);
}

struct Throw {
    const char* name;
    bool cube;
    float size;
    // The rows are the body's axes in the room. In the face-first throw at the right wall the
    // second row is (-1, 0, 0), so the thin axis lies along x and the flat face meets the wall.
    TMatrix4 rotation;
    TVec3 velocity;
    TVec3 omega;
};

// The speeds are far beyond a wall's thickness per frame: 400 units per second is about 6.7 units
// in 1/60 s, while a tile is 0.1 thick. ThrownIconsStayInsideTheRoom makes its icons in this order
// and names them by index.
const Throw Throws[] = {
    {"tile edge first at the right wall", false, 1.0f, IdentityMatrix(), {400, 0, 0}, {0, 0, 0}},
    {"tile face first at the right wall",
     false,
     1.0f,
     TMatrix4{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {400, 0, 0},
     {0, 0, 0}},
    {"tile face first at the floor", false, 0.6f, IdentityMatrix(), {0, -500, 0}, {0, 0, 0}},
    {"tile at the ceiling", false, 1.0f, IdentityMatrix(), {0, 500, 0}, {0, 0, 0}},
    {"spinning tile into the back corner",
     false,
     3.0f,
     IdentityMatrix(),
     {-150, 20, -150},
     {0, 60, 40}},
    {"small cube at the front wall", true, 0.6f, IdentityMatrix(), {0, 10, 300}, {30, 0, 0}},
    {"big cube at the left wall", true, 3.0f, IdentityMatrix(), {-300, 0, 50}, {0, 0, 0}},
};

// The centre is on the room's side of the middle of every wall: a body past that would be
// pushed out of the room by the wall's contact.
bool InsideRoom(const TVec3& p) {
    // Every comparison has to hold, so a position that has become NaN counts as outside too.
    return p[0] > -10 && p[0] < 10 && p[1] > 0 && p[1] < 20 && p[2] > -10 && p[2] < 10;
}

// The engine alone, without the containment rule: however long the time of one update, a thrown
// icon's centre stays on the room's side of every wall.
TEST_F(RoomTest, UpdateNeverLetsAThrownIconThroughAWall) {
    for (const Throw& t : Throws) {
        for (float elapsed : {1.0f / 60.0f, 0.1f, NewtonMaxUpdateTime, 3.0f}) {
            SCOPED_TRACE(testing::Message() << t.name << ", updates of " << elapsed << " s");
            TMatrix4 m = t.rotation;
            SetMatrixPosition(m, {0, 6, 0});
            const float height = t.cube ? t.size : RectangleIconHeight;
            // Made directly and not through AddIcon, so the body is not in `icons` and nothing but
            // the engine holds it in the room.
            NewtonBody* body = CreateIconBody(world, t.size, height, t.size, m);
            NewtonBodySetVelocity(body, t.velocity.data());
            NewtonBodySetOmega(body, t.omega.data());
            // The time counted per update is capped at NewtonMaxUpdateTime. Were 3 s counted in
            // full, the loop would end after a single update and hardly test that case.
            for (float time = 0.0f; time < 3.0f; time += std::min(elapsed, NewtonMaxUpdateTime)) {
                NewtonUpdate(world, elapsed);
                const TVec3 p = Position(body);
                ASSERT_TRUE(InsideRoom(p)) << "at " << p[0] << ", " << p[1] << ", " << p[2];
            }
            // Gone before the next throw, so that one starts from the same point in an empty room.
            NewtonDestroyBody(world, body);
        }
    }
}

// The frame loop with the containment rule: thrown icons never leave the room, and a throw at the
// ceiling brings the icon back inside.
TEST_F(RoomTest, ThrownIconsStayInsideTheRoom) {
    // The seven icons start in a row from x = -6 to 6 and fly at the same time, so they can also
    // strike each other.
    float x = -6.0f;
    for (const Throw& t : Throws) {
        TMatrix4 m = t.rotation;
        const Icon icon = AddIcon(t.cube, t.size, {x, 6, 0}, m);
        x += 2.0f;
        NewtonBodySetVelocity(icon.body, t.velocity.data());
        NewtonBodySetOmega(icon.body, t.omega.data());
    }
    // 300 frames are five seconds. The check follows each whole frame, after KeepInRoom has had
    // its turn.
    for (int frame = 0; frame < 300; ++frame) {
        Frame();
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const TVec3 p = Position(icons[i].body);
            ASSERT_TRUE(InsideRoom(p)) << Throws[i].name << " at frame " << frame << ": " << p[0]
                                       << ", " << p[1] << ", " << p[2];
        }
    }
}

// A tile asleep on a cube falls when the cube goes from under it: destroyed (an item deleted or
// rebuilt) or moved away by NewtonBodySetMatrix. Stacks that nothing happens to sleep on.
TEST_F(RoomTest, BodiesAsleepOnABodyThatGoesFall) {
    enum class Change { Destroy, Move, RebuildSmaller, Nothing };
    struct Stack {
        const char* name;
        Change change;
        float x;
        float tileRestsAt; // the tile's centre afterwards
    };
    // Floor top 0.05; the tile is 0.1 high; the smaller cube is 1 high.
    const Stack stacks[] = {
        {"cube destroyed", Change::Destroy, -7.0f, FloorTop + 0.05f},
        {"cube moved away", Change::Move, -2.5f, FloorTop + 0.05f},
        {"cube rebuilt smaller", Change::RebuildSmaller, 2.5f, FloorTop + 1.0f + 0.05f},
        {"nothing happens", Change::Nothing, 7.0f, FloorTop + 2.0f + 0.05f},
    };
    // Indexes and not references, since `icons` may move its elements as it grows. They hold until
    // the erase below.
    std::vector<std::size_t> cubes, tiles;
    for (const Stack& stack : stacks) {
        cubes.push_back(icons.size());
        AddIcon(true, 2.0f, {stack.x, FloorTop + 1.0f, 0});
        tiles.push_back(icons.size());
        // The tile's half height is 0.05, so it starts 0.01 clear of the cube's top and drops onto
        // it without overlapping.
        AddIcon(false, 1.0f, {stack.x, FloorTop + 2.0f + 0.06f, 0});
    }
    RunSeconds(5.0f);
    for (std::size_t i = 0; i < std::size(stacks); ++i) {
        // Both must be asleep before the change. A tile still awake would fall anyway and prove
        // nothing about being woken.
        ASSERT_EQ(NewtonBodyGetSleepingState(icons[cubes[i]].body), 1) << stacks[i].name;
        ASSERT_EQ(NewtonBodyGetSleepingState(icons[tiles[i]].body), 1) << stacks[i].name;
        ASSERT_NEAR(Position(icons[tiles[i]].body)[1], FloorTop + 2.05f, 0.02f) << stacks[i].name;
    }

    for (std::size_t i = 0; i < std::size(stacks); ++i) {
        Icon& cube = icons[cubes[i]];
        const TMatrix4 at = Matrix(cube.body);
        switch (stacks[i].change) {
        case Change::Destroy:
            NewtonDestroyBody(world, cube.body);
            cube.body = nullptr;
            break;
        case Change::Move: {
            // Same x and height but seven units along z, well clear of the tile it held up.
            const TMatrix4 away = MatrixAt({stacks[i].x, FloorTop + 1.0f, 7.0f});
            NewtonBodySetMatrix(cube.body, away.data());
            break;
        }
        case Change::RebuildSmaller:
            NewtonDestroyBody(world, cube.body);
            // Built at the old cube's centre, 1.0 above the floor's top, so a cube of side 1
            // starts with 0.5 of air beneath it. Cube and tile both have to come down.
            cube.body = CreateIconBody(world, 1.0f, 1.0f, 1.0f, at);
            cube.size = cube.height = 1.0f;
            break;
        case Change::Nothing:
            break;
        }
    }
    // No update has run since the changes, so this sees what the calls themselves did to the
    // untouched stack.
    EXPECT_EQ(NewtonBodyGetSleepingState(icons[tiles.back()].body), 1)
        << "waking is for the bodies around a change only";
    // The frame loop hands each icon's body to KeepInRoom, so the destroyed one must go first.
    // This shifts the later icons, and the saved indexes no longer fit.
    std::erase_if(icons, [](const Icon& icon) { return icon.body == nullptr; });
    RunSeconds(4.0f);
    for (const Stack& stack : stacks) {
        SCOPED_TRACE(stack.name);
        // Finds the tile by its shape and place instead. The height tells it from the rebuilt
        // cube, also of size 1, and the stacks stand at least 4.5 apart, so a reach of 1.5 cannot
        // take in a neighbour's tile.
        const auto tile = std::find_if(icons.begin(), icons.end(), [&](const Icon& icon) {
            return icon.size == 1.0f && icon.height == RectangleIconHeight &&
                   std::fabs(Position(icon.body)[0] - stack.x) < 1.5f;
        });
        ASSERT_NE(tile, icons.end());
        EXPECT_NEAR(Position(tile->body)[1], stack.tileRestsAt, 0.03f);
    }
}

// KeepInRoom with a scripted random source.
struct KeepCase {
    const char* name;
    float size;
    float height;
    TVec3 position;
    TVec3 expected;
    // What KeepInRoom must return: whether it had to move the body.
    bool changed;
};

TEST_F(RoomTest, KeepInRoomCorrectsOnlyThePositionOfIconsOutsideTheRoom) {
    const KeepCase cases[] = {
        // The limit is 10 - size / 1.5: 8.0 for size 3.0, 9.6 for size 0.6.
        {"inside", 3.0f, 3.0f, {1, 2, 3}, {1, 2, 3}, false},
        {"big past right", 3.0f, 0.1f, {9.5f, 1, 0}, {8.0f, 1, 0}, true},
        {"big past left", 3.0f, 0.1f, {-9.0f, 1, 0}, {-8.0f, 1, 0}, true},
        {"big past front and back", 3.0f, 0.1f, {0, 1, 8.5f}, {0, 1, 8.0f}, true},
        {"big past back", 3.0f, 0.1f, {0, 1, -12.0f}, {0, 1, -8.0f}, true},
        {"big at its limit", 3.0f, 0.1f, {8.0f, 1, -8.0f}, {8.0f, 1, -8.0f}, false},
        {"small past right", 0.6f, 0.1f, {9.8f, 1, 0}, {9.6f, 1, 0}, true},
        {"small near the wall", 0.6f, 0.1f, {9.5f, 1, -9.5f}, {9.5f, 1, -9.5f}, false},
        {"corner, both axes", 0.6f, 0.1f, {-11, 1, 11}, {-9.6f, 1, 9.6f}, true},
        {"tile below the floor", 1.0f, 0.1f, {2, -1, 2}, {2, 0.05f, 2}, true},
        {"cube below the floor", 2.0f, 2.0f, {2, -0.5f, 2}, {2, 1.0f, 2}, true},
        {"at 19.9 stays", 1.0f, 0.1f, {2, 19.9f, 2}, {2, 19.9f, 2}, false},
        // Random draws 0 then 99: x = (0 - 50) / 10, z = (99 - 50) / 10.
        {"above 19.9", 1.0f, 0.1f, {2, 25, 2}, {-5.0f, 19, 4.9f}, true},
        {"above and past the wall", 1.0f, 0.1f, {50, 30, -50}, {-5.0f, 19, 4.9f}, true},
        // The largest size the room holds, 15, has the limit 0: its centre stays in the
        // middle. A larger size is held as that one, never with a negative limit.
        {"largest size held in the middle", 15.0f, 0.1f, {2, 1, -3}, {0, 1, 0}, true},
        {"larger than the room holds", 30.0f, 0.1f, {2, 1, -3}, {0, 1, 0}, true},
        {"larger, already in the middle", 30.0f, 0.1f, {0, 1, 0}, {0, 1, 0}, false},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned by 30 degrees so that a correction which reset the rotation would show up below.
        TMatrix4 given = RotationY(30.0f);
        SetMatrixPosition(given, c.position);
        NewtonBody* body = CreateIconBody(world, c.size, c.height, c.size, given);
        const TVec3 velocity = {1, 2, 3};
        const TVec3 omega = {0.5f, -0.5f, 0.25f};
        NewtonBodySetVelocity(body, velocity.data());
        NewtonBodySetOmega(body, omega.data());

        // Fresh for each case: the first draw sets x, the second z. A third would read from an
        // empty queue, so no case may ask for more than two.
        std::deque<int> draws = {0, 99};
        std::vector<int> asked;
        TRoomRandom scripted = [&](int n) {
            asked.push_back(n);
            const int value = draws.front();
            draws.pop_front();
            return value;
        };
        TMatrix4 m;
        // The matrix is checked in the unchanged cases too, so it has to be filled in even when
        // the result is false.
        EXPECT_EQ(KeepInRoom(body, c.size, c.height, m, scripted), c.changed);
        EXPECT_NEAR(m[12], c.expected[0], 1e-5f);
        EXPECT_NEAR(m[13], c.expected[1], 1e-5f);
        EXPECT_NEAR(m[14], c.expected[2], 1e-5f);
        // A height of 19 marks the cases put back from above the ceiling. Those alone draw, twice
        // from 100 values; the rest must not touch the random source.
        const std::vector<int> expectedDraws =
            c.expected[1] == 19.0f ? std::vector<int>{100, 100} : std::vector<int>{};
        EXPECT_EQ(asked, expectedDraws);
        // The body stands where the matrix says, turned and moving as before.
        const TMatrix4 placed = Matrix(body);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(placed[i], m[i], 1e-5f) << "element " << i;
            // The first twelve elements hold the axes, and the position starts at element 12.
            if (i < 12) {
                EXPECT_NEAR(placed[i], given[i], 1e-5f) << "rotation element " << i;
            }
        }
        const TVec3 v = Velocity(body);
        const TVec3 w = Omega(body);
        for (int i = 0; i < 3; ++i) {
            // Exact equality, as no update runs between setting the velocities and reading them.
            EXPECT_EQ(v[i], velocity[i]);
            EXPECT_EQ(w[i], omega[i]);
        }
        NewtonDestroyBody(world, body);
    }
}

TEST_F(RoomTest, IconSizesAreKeptToWhatTheRoomHolds) {
    struct Case {
        float given;
        float made;
    };
    // NaN compares false with everything, so a plain pair of limit checks could let it through. It
    // has to come out as the smallest size, 0.1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.1f, 0.1f}, Case{0.6f, 0.6f}, Case{15.0f, 15.0f},
                          Case{15.5f, 15.0f}, Case{200.0f, 15.0f}, Case{0.05f, 0.1f},
                          Case{0.0f, 0.1f}, Case{-3.0f, 0.1f}, Case{nan, 0.1f}})
        EXPECT_EQ(RoomIconSize(c.given), c.made) << c.given;
}

TEST_F(RoomTest, IconThrownAboveTheCeilingReappearsAtRandomPointsInTheMiddle) {
    const Icon icon = AddIcon(false, 1.0f, {0, 5, 0});
    std::set<float> xs;
    for (int i = 0; i < 200; ++i) {
        const TMatrix4 above = MatrixAt({0, 30, 0});
        // Put back above the ceiling each time, since the call below brings the icon down into the
        // room.
        NewtonBodySetMatrix(icon.body, above.data());
        TMatrix4 m;
        // No random source is passed, so this is the one case here that uses the default.
        ASSERT_TRUE(KeepInRoom(icon.body, icon.size, icon.height, m));
        EXPECT_EQ(m[13], 19.0f);
        for (float v : {m[12], m[14]}) {
            // Draws of 0 to 99 give (0 - 50) / 10 = -5.0 up to (99 - 50) / 10 = 4.9.
            EXPECT_GE(v, -5.0f);
            EXPECT_LE(v, 4.9f);
            // A multiple of 0.1.
            EXPECT_NEAR(v * 10.0f, std::round(v * 10.0f), 1e-3f);
        }
        xs.insert(m[12]);
    }
    // There are 100 possible values and 200 draws, so more than 20 different ones is a loose bound
    // that a stuck source would still miss.
    EXPECT_GT(xs.size(), 20u) << "the default random source spreads the icons";
}

TEST_F(RoomTest, RebuiltBodyStartsAtRestAtTheSameMatrix) {
    Icon icon = AddIcon(false, 1.0f, {0, 3, 0}, RotationY(20.0f));
    const TVec3 throwVelocity = {20, 5, -10};
    const TVec3 spin = {0, 15, 3};
    NewtonBodySetVelocity(icon.body, throwVelocity.data());
    NewtonBodySetOmega(icon.body, spin.data());
    RunSeconds(0.1f);
    // Makes sure the icon really is moving, or the zero speeds after the rebuild would mean
    // nothing.
    ASSERT_GT(Length(Velocity(icon.body)), 1.0f);

    // What an item does when its type or size changes.
    const TMatrix4 at = Matrix(icon.body);
    NewtonDestroyBody(world, icon.body);
    // Written to the fixture's list, because `icon` is a copy and still holds the destroyed body.
    // The frame loop below reads the list.
    icons.back().body = CreateIconBody(world, 1.0f, 1.0f, 1.0f, at);
    icons.back().height = 1.0f;
    NewtonBody* rebuilt = icons.back().body;
    const TMatrix4 m = Matrix(rebuilt);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], at[i], 1e-5f) << "element " << i;
    EXPECT_EQ(Length(Velocity(rebuilt)), 0.0f);
    EXPECT_EQ(Length(Omega(rebuilt)), 0.0f);

    RunSeconds(5.0f);
    // A cube rests at the same height on any of its faces, 0.05 + 0.5 = 0.55, so the tilt it took
    // over from the spinning tile does not matter.
    EXPECT_NEAR(Position(rebuilt)[1], FloorTop + 0.5f, 0.02f);
}

} // namespace
