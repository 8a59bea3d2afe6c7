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
                    nearest = std::min(nearest, std::hypot(other.first - axis.first,
                                                           other.second - axis.second));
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
TEST_P(PileTest, LeftAwakeSettlesSquareAndLevel) {
    if (GetParam().count > 12)
        GTEST_SKIP() << "a tall pile is only asked to stand once laid at rest";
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

} // namespace
