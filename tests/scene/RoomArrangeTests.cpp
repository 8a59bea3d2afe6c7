// Auto arrange on the room without a window: however large the items, every one gets a place of
// its own inside the room and the room comes to rest.
#include "RoomFixture.h"

#include "physics/unitNewtonImport.h"
#include "scene/unitIconItem.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using lumiroom::test::RoomTest;

// The inner faces of the room's walls and floor (BuildRoomBodies).
constexpr float WallFace = 9.95f;
constexpr float FloorTop = 0.05f;
// Resting contacts overlap by about this much (the physics' contact margin).
constexpr float Contact = 0.02f;

// An item's box in the world: its centre and how far it reaches along each axis, whatever it is
// turned by.
struct TBox {
    std::array<float, 3> Centre{}, Reach{};
};

TBox BoxOf(const TIconItem& item) {
    const TMatrix4 m = item.GetMatrix();
    const std::array<float, 3> half = {item.IconSize / 2, item.ItemHeight() / 2, item.IconSize / 2};
    TBox box;
    for (int axis = 0; axis < 3; ++axis) {
        box.Centre[axis] = m[12 + axis];
        // Rows 0-2 of the matrix are the body's own axes in the world.
        for (int own = 0; own < 3; ++own)
            box.Reach[axis] += std::fabs(m[own * 4 + axis]) * half[own];
    }
    return box;
}

// How far two boxes reach into each other along the axis they overlap least on (0 or less: apart).
float Overlap(const TBox& a, const TBox& b) {
    float least = 1e9f;
    for (int axis = 0; axis < 3; ++axis)
        least = std::min(least, a.Reach[axis] + b.Reach[axis] -
                                    std::fabs(a.Centre[axis] - b.Centre[axis]));
    return least;
}

TEST_F(RoomTest, AutoArrangeGivesEveryItemARestingPlaceOfItsOwnInsideTheRoom) {
    // Large items no longer fit the floor in rows: the rows that run out go on in a layer on top.
    struct TCase {
        const char* what;
        float size; // the menu's sizes: "128 x 128" is 2.0, "256 x 256" 3.0
        std::uint8_t type;
        int items;
    };
    const TCase cases[] = {
        {"60 tiles of 256 x 256", 3.0f, 0, 60},
        {"60 tiles of 128 x 128", 2.0f, 0, 60},
        {"40 cubes of 256 x 256", 3.0f, 1, 40},
        {"300 tiles of 32 x 32", 0.6f, 0, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        room.reset();
        QDir(desktop).removeRecursively();
        QDir().mkpath(desktop);
        for (int i = 0; i < c.items; ++i)
            Touch(QString::asprintf("item-%03d.txt", i));
        Start();
        ASSERT_EQ(room->IconItems->Count(), c.items + 1) << "the files and the Trash";
        room->SetItemsType(c.type);
        room->SetItemsSize(c.size);
        room->AutoArrange();
        RunFrames(10.0);

        std::vector<TBox> boxes;
        for (const TIconItem* item : room->AllItems()) {
            const QString name = item->DisplayName;
            EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 1) << name.toStdString() << " moves";
            const TBox box = BoxOf(*item);
            for (const int axis : {0, 2})
                EXPECT_LE(std::fabs(box.Centre[axis]) + box.Reach[axis], WallFace + Contact)
                    << name.toStdString() << " reaches into a wall along axis " << axis;
            EXPECT_GE(box.Centre[1] - box.Reach[1], FloorTop - Contact)
                << name.toStdString() << " sinks into the floor";
            boxes.push_back(box);
        }
        for (size_t a = 0; a < boxes.size(); ++a)
            for (size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_LE(Overlap(boxes[a], boxes[b]), Contact)
                    << "items " << a << " and " << b << " lie in each other";
    }
}

} // namespace
