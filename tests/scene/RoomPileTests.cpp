// Stack Icons on a full desktop: the room without a window, its items stacked and left to the
// room's own frames. Every pile must stand square and level where it was put, the room must fall
// asleep, and Undo must put everything back.
#include "RoomFixture.h"

#include "physics/NewtonRoom.h"
#include "physics/RoomPiles.h"
#include "physics/unitNewtonImport.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using lumiroom::test::RoomTest;

struct StackCase {
    const char* name;
    int count;         // items stacked, of a desktop of 300
    std::uint8_t type; // 0 tiles, 1 cubes
    float size;        // 0.6 is the menu's 32 x 32, 2.0 its 128 x 128
};

// The angle in degrees between an item's axis and the room's.
float AxisAngle(const TMatrix4& m, int axis) {
    const float along = std::clamp(m[static_cast<std::size_t>(4 * axis + axis)], -1.0f, 1.0f);
    return std::acos(along) * 180.0f / 3.14159265f;
}

class RoomPileTest : public RoomTest {
protected:
    int Awake() const {
        int awake = 0;
        for (const auto& item : room->IconItems->List)
            awake += NewtonBodyGetSleepingState(item->Body) ? 0 : 1;
        return awake;
    }
    // Runs the room's frames until every item rests (at most a minute of the room's time).
    bool Settle() {
        for (int second = 0; second < 60; ++second) {
            if (Awake() == 0)
                return true;
            RunFrames(1.0);
        }
        return Awake() == 0;
    }
};

TEST_F(RoomPileTest, StackedItemsOfAFullDesktopStandAsPilesAndTheRoomSleeps) {
    const StackCase cases[] = {
        {"a dozen tiles", 12, 0, 0.6f},
        {"a dozen cubes", 12, 1, 2.0f},
        {"250 tiles", 250, 0, 0.6f},
        {"250 cubes", 250, 1, 0.6f},
    };
    for (int i = 0; i < 299; ++i)
        Touch(QString("file %1.txt").arg(i, 3, 10, QChar('0')));
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a desktop of its own, in rows as a user keeps it (after the resizing).
        room.reset();
        Start();
        ASSERT_EQ(room->IconItems->Count(), 300);
        // The items of the case, from the end of the list (the Trash, first, is the base).
        std::vector<TIconItem*> chosen;
        for (int i = room->IconItems->Count() - c.count; i < room->IconItems->Count(); ++i)
            chosen.push_back(room->IconItems->GetItem(i));
        Select(chosen);
        room->SetItemsType(c.type);
        room->SetItemsSize(c.size);
        Select({});
        room->AutoArrange();
        Select(chosen);
        ASSERT_TRUE(Settle()) << "the desktop never came to rest";
        std::vector<TMatrix4> before;
        for (const auto& item : room->IconItems->List)
            before.push_back(item->GetMatrix());
        room->StackIcons();
        // The items the command moved: the pile's and those that stepped out of its way.
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (room->IconItems->GetItem(static_cast<int>(i))->GetMatrix() != before[i])
                moved.push_back(i);
        std::map<const TIconItem*, TMatrix4> placed;
        for (TIconItem* item : chosen)
            placed[item] = item->GetMatrix();

        RunFrames(10.0);
        float spread = 0.0f;
        float angle = 0.0f;
        float drop = 0.0f;
        for (TIconItem* item : chosen) {
            const TMatrix4 m = item->GetMatrix();
            const TMatrix4& at = placed[item];
            spread = std::max(spread, std::hypot(m[12] - at[12], m[14] - at[14]));
            drop = std::max(drop, std::fabs(m[13] - at[13]));
            angle = std::max({angle, AxisAngle(m, 0), AxisAngle(m, 1), AxisAngle(m, 2)});
            EXPECT_LT(m[13] + item->ItemHeight() / 2, PileTopLimit + 0.1f);
            EXPECT_LE(std::fabs(m[12]), 10.0f - c.size / 1.5f + 1e-3f);
            EXPECT_LE(std::fabs(m[14]), 10.0f - c.size / 1.5f + 1e-3f);
        }
        EXPECT_LT(spread, 0.05f) << "an item slid off its pile";
        EXPECT_LT(drop, 0.05f) << "an item sank or rose";
        EXPECT_LT(angle, 1.0f) << "an item tilted or turned (degrees)";
        EXPECT_EQ(Awake(), 0) << "items still moving";

        // Undo puts back the pile and every item that stepped out of its way.
        room->UndoArrangement();
        float back = 0.0f;
        for (std::size_t i : moved) {
            const TMatrix4 m = room->IconItems->GetItem(static_cast<int>(i))->GetMatrix();
            back = std::max({back, std::fabs(m[12] - before[i][12]),
                             std::fabs(m[13] - before[i][13]), std::fabs(m[14] - before[i][14])});
        }
        EXPECT_LT(back, 1e-3f) << "an item not put back";
    }
}

} // namespace
