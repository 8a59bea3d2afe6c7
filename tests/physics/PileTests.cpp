// Piles of items: placed by PilePlaces, then left to the world frame by frame. A pile must come
// to rest square and level where it was put, and the room must fall asleep.

#include "RoomFixture.h"

#include "physics/RoomPiles.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

constexpr float Pi = 3.14159265f;

// The angle in degrees between a body's axis (a row of its matrix) and the world's.
float AxisAngle(const TMatrix4& m, int axis) {
    const float along = std::clamp(m[static_cast<std::size_t>(4 * axis + axis)], -1.0f, 1.0f);
    return std::acos(along) * 180.0f / Pi;
}

struct PileCase {
    int count;
    bool cubes;
    float size; // 0.6 is the menu's 32 x 32, 2.0 its 128 x 128
};

std::string CaseName(const ::testing::TestParamInfo<PileCase>& info) {
    std::ostringstream name;
    name << info.param.count << (info.param.cubes ? "Cubes" : "Tiles") << "Of"
         << static_cast<int>(std::lround(info.param.size * 100));
    return name.str();
}

void PrintTo(const PileCase& c, std::ostream* out) {
    *out << c.count << (c.cubes ? " cubes" : " tiles") << " of " << c.size;
}

class PileTest : public RoomFixture, public ::testing::WithParamInterface<PileCase> {
protected:
    // Places the case's items with PilePlaces, off the room's centre as a user's first selected
    // item would be, and makes their bodies.
    void Pile() {
        const PileCase& c = GetParam();
        height = c.cubes ? c.size : RectangleIconHeight;
        const std::vector<TPileItem> items(static_cast<std::size_t>(c.count), {c.size, height});
        places = PilePlaces(items, 3.0f, -4.0f);
        ASSERT_EQ(places.size(), items.size());
        for (const TMatrix4& place : places)
            AddIcon(c.cubes, c.size, MatrixPosition(place));
    }

    std::vector<NewtonBody*> Bodies() const {
        std::vector<NewtonBody*> bodies;
        for (const Icon& icon : icons)
            bodies.push_back(icon.body);
        return bodies;
    }

    // Every item stands on the axis of its pile, level and square to the room, at the height it
    // was given (give or take the settling of the contacts) and above the one below; every pile
    // keeps under the ceiling and inside the walls, next to another; every body sleeps.
    void ExpectPilesStand(float spreadLimit, float angleLimit) {
        const PileCase& c = GetParam();
        std::map<std::pair<float, float>, std::vector<std::size_t>> piles;
        for (std::size_t i = 0; i < places.size(); ++i)
            piles[{places[i][12], places[i][14]}].push_back(i);
        const float limit = 10.0f - c.size / 1.5f;
        float worstSpread = 0.0f;
        float worstTilt = 0.0f;
        float worstTurn = 0.0f;
        float worstDrop = 0.0f;
        int awake = 0;
        for (const auto& [axis, members] : piles) {
            EXPECT_LE(std::fabs(axis.first), limit + 1e-4f) << "a pile outside the walls";
            EXPECT_LE(std::fabs(axis.second), limit + 1e-4f) << "a pile outside the walls";
            float below = 0.0f;
            for (std::size_t i : members) {
                const TMatrix4 m = Matrix(icons[i].body);
                worstSpread =
                    std::max(worstSpread, std::hypot(m[12] - axis.first, m[14] - axis.second));
                worstTilt = std::max(worstTilt, AxisAngle(m, 1));
                worstTurn = std::max({worstTurn, AxisAngle(m, 0), AxisAngle(m, 2)});
                worstDrop = std::max(worstDrop, std::fabs(m[13] - places[i][13]));
                EXPECT_GT(m[13], below) << "item " << i << " is out of order";
                below = m[13];
                EXPECT_LT(m[13] + height / 2.0f, PileTopLimit + 0.1f) << "item " << i;
                awake += NewtonBodyGetSleepingState(icons[i].body) ? 0 : 1;
            }
        }
        if (static_cast<float>(c.count) * height > PileTopLimit) {
            EXPECT_GT(piles.size(), 1u) << "one pile taller than the room";
        }
        // Piles stand side by side: each has a neighbour one footprint and a gap away.
        const float pitch = c.size + PileSpacing;
        for (const auto& [axis, members] : piles) {
            if (piles.size() == 1)
                break;
            float nearest = 1e9f;
            for (const auto& [other, unused] : piles)
                if (other != axis)
                    nearest = std::min(
                        nearest, std::hypot(other.first - axis.first, other.second - axis.second));
            EXPECT_NEAR(nearest, pitch, 1e-3f) << "a pile apart from the others";
        }
        EXPECT_LT(worstSpread, spreadLimit) << "an item slid off its pile's axis";
        EXPECT_LT(worstTilt, angleLimit) << "an item tilted (degrees)";
        EXPECT_LT(worstTurn, angleLimit) << "an item turned (degrees)";
        EXPECT_LT(worstDrop, 0.05f) << "an item sank or rose";
        EXPECT_EQ(awake, 0) << "bodies still awake";
    }

    float height = 0.0f;
    std::vector<TMatrix4> places;
};

// Stacked as the room stacks them: placed, then laid to rest. Ten seconds later every pile
// stands as it was put and the room sleeps.
TEST_P(PileTest, LaidAtRestStandsSquareAndLevel) {
    ASSERT_NO_FATAL_FAILURE(Pile());
    LayPileAtRest(world, Bodies());
    RunSeconds(10.0f);
    ExpectPilesStand(0.05f, 1.0f);
}

// The solver's own part: a pile left awake (as it is when something wakes it without knocking
// it, such as an item resized or deleted next to it) must not slide or fan out either, and falls
// asleep. It may settle a little: within a tenth and two degrees.
using AwakePileTest = PileTest;

TEST_P(AwakePileTest, LeftAwakeSettlesSquareAndLevel) {
    ASSERT_NO_FATAL_FAILURE(Pile());
    for (NewtonBody* body : Bodies())
        NewtonWorldUnfreezeBody(world, body);
    RunSeconds(10.0f);
    ExpectPilesStand(0.1f, 2.0f);
}

std::vector<PileCase> PileCases() {
    std::vector<PileCase> cases;
    for (int count : {2, 12, 50, 250})
        for (bool cubes : {false, true})
            for (float size : {0.6f, 2.0f})
                cases.push_back({count, cubes, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Piles, PileTest, ::testing::ValuesIn(PileCases()), CaseName);
// A tall pile is only asked to stand once laid at rest.
INSTANTIATE_TEST_SUITE_P(Piles, AwakePileTest, ::testing::ValuesIn([] {
                             std::vector<PileCase> cases = PileCases();
                             std::erase_if(cases, [](const PileCase& c) { return c.count > 12; });
                             return cases;
                         }()),
                         CaseName);

} // namespace

namespace {

// The places themselves, without the world: where piles go when the floor or the wall is near.
TEST(PilePlacesTest, PilesKeepWithinTheWallsAndGiveUpOnlyWhenTheFloorIsFull) {
    struct Case {
        const char* name;
        int count;
        float size, height;
        float x, z;         // the base asked for
        std::size_t placed; // items given a place
        std::size_t piles;
        TVec3 first; // the first item's place
    };
    // Tiles of 0.1 with a gap of 0.002: 180 to a pile under 19.0. Cubes of 3.0: six to a pile, and
    // six by six piles 3.2 apart within +-8.
    const Case cases[] = {
        {"one pile where asked", 12, 0.6f, 0.1f, -2.0f, 3.0f, 12, 1, {-2.0f, 0.1f, 3.0f}},
        {"tiles past the ceiling", 250, 0.6f, 0.1f, 0.0f, 0.0f, 250, 2, {0.0f, 0.1f, 0.0f}},
        {"near the right wall", 250, 0.6f, 0.1f, 9.5f, 0.0f, 250, 2, {9.6f - 0.8f, 0.1f, 0.0f}},
        {"in the far corner",
         30,
         2.0f,
         2.0f,
         9.0f,
         -9.0f,
         30,
         4,
         {8.6667f - 2.2f, 1.05f, -8.6667f}},
        {"more large cubes than the floor holds",
         250,
         3.0f,
         3.0f,
         0.0f,
         0.0f,
         216,
         36,
         {-8.0f, 1.55f, -8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TPileItem> items(static_cast<std::size_t>(c.count), {c.size, c.height});
        const std::vector<TMatrix4> places = PilePlaces(items, c.x, c.z);
        ASSERT_EQ(places.size(), c.placed);
        std::map<std::pair<float, float>, int> piles;
        const float limit = 10.0f - c.size / 1.5f;
        for (const TMatrix4& m : places) {
            ++piles[{m[12], m[14]}];
            EXPECT_LE(std::fabs(m[12]), limit + 1e-4f);
            EXPECT_LE(std::fabs(m[14]), limit + 1e-4f);
            EXPECT_LE(m[13] + c.height / 2, PileTopLimit + 1e-4f);
        }
        EXPECT_EQ(piles.size(), c.piles);
        EXPECT_NEAR(places[0][12], c.first[0], 1e-3f);
        EXPECT_NEAR(places[0][13], c.first[1], 1e-3f);
        EXPECT_NEAR(places[0][14], c.first[2], 1e-3f);
    }
}

// An item in the piles' way goes to the nearest side that keeps it within its limit.
TEST(PilePlacesTest, ItemsInTheWayStepOutOfThePilesArea) {
    const TPileArea area{-1.0f, 1.5f, -2.0f, 2.0f};
    struct Case {
        const char* name;
        float x, z, limit;
        TVec3 to;
    };
    const Case cases[] = {
        {"clear of the area stays", 3.0f, 0.0f, 9.0f, {3.0f, 0.0f, 0.0f}},
        {"near the right side", 0.9f, 0.0f, 9.0f, {2.0f, 0.0f, 0.0f}},
        {"near the front", -0.2f, 1.8f, 9.0f, {-0.2f, 0.0f, 2.5f}},
        {"the near side past the limit: the far side", 0.8f, 0.0f, 1.8f, {-1.5f, 0.0f, 0.0f}},
        {"no side within the limit: stays", 0.0f, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVec3 to = OutOfPileArea(area, c.x, c.z, 0.5f, c.limit);
        EXPECT_NEAR(to[0], c.to[0], 1e-4f);
        EXPECT_NEAR(to[2], c.to[2], 1e-4f);
    }
}

} // namespace
