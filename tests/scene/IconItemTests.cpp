// Icon items: their boxes, bodies and colours, in a world of their own.
#include "RoomFixture.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"
#include "render/GLShadowVolume.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using lumiroom::test::UprightLayoutAt;

// Items in a world of their own, without a window.
class IconItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = NewtonCreate();
        BuildRoomBodies(world);
        items = std::make_unique<TIconItems>(world, &container, &config);
    }
    void TearDown() override {
        items.reset();
        NewtonDestroy(world);
    }
    TIconItem* MakeItem(const char* path, const TItemLayout& layout) {
        TIconItem* item = items->AddNew();
        item->LoadFromShell(ShellItemIdFromPath(path), layout, QImage());
        return item;
    }
    void Step(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60)
            NewtonUpdate(world, 1.0f / 60);
    }

    TConfig config{QString()};
    TGLDummyCube container;
    NewtonWorld* world = nullptr;
    std::unique_ptr<TIconItems> items;
};

TEST_F(IconItemTest, RectanglesAndCubesHaveTheirBoxAndFaces) {
    struct Case {
        std::uint8_t type;
        float height;
        unsigned parts;
    };
    for (const Case& c :
         {Case{0, 0.1f, cpTop | cpBottom}, Case{1, 1.1f, cpAll}, Case{2, 0.1f, cpTop | cpBottom}}) {
        TIconItem* item = MakeItem("/tmp/x", UprightLayoutAt(0, 5, 0, c.type, 1.1f));
        EXPECT_FLOAT_EQ(item->GLObject->CubeWidth, 1.1f);
        EXPECT_FLOAT_EQ(item->GLObject->CubeHeight, c.height) << int(c.type);
        EXPECT_FLOAT_EQ(item->GLObject->CubeDepth, 1.1f);
        EXPECT_EQ(item->GLObject->Parts, c.parts) << int(c.type);
        EXPECT_EQ(item->GLObject->TagObject(), item) << "the scene object leads back to its item";
        ASSERT_NE(item->Body, nullptr);
        float mass = 0, ixx = 0, iyy = 0, izz = 0;
        NewtonBodyGetMassMatrix(item->Body, &mass, &ixx, &iyy, &izz);
        EXPECT_FLOAT_EQ(mass, 10.0f);
        EXPECT_FLOAT_EQ(iyy, c.height) << "inertia values equal the extents";
        items->Clear();
    }
}

TEST_F(IconItemTest, ChangingTypeKeepsCentreAndTurnAndStartsAtRest) {
    // A tile turned a quarter about y, falling.
    TItemLayout layout = UprightLayoutAt(2, 6, -3);
    layout.Matrix = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 6, -3, 1};
    TIconItem* item = MakeItem("/tmp/a", layout);
    Step(0.2);
    const TMatrix4 before = item->GetMatrix();
    item->SetIconType(1);
    const TMatrix4 after = item->GetMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4) << "cell " << i;
    EXPECT_FLOAT_EQ(item->GLObject->CubeHeight, 1.1f);
    float velocity[3] = {1, 1, 1};
    NewtonBodyGetVelocity(item->Body, velocity);
    EXPECT_FLOAT_EQ(velocity[1], 0.0f) << "a rebuilt body starts at rest";

    // The same type again changes nothing, not even the body.
    NewtonBody* body = item->Body;
    item->SetIconType(1);
    EXPECT_EQ(item->Body, body);
    item->SetIconSize(2.0f);
    EXPECT_NE(item->Body, nullptr);
    EXPECT_FLOAT_EQ(item->GLObject->CubeWidth, 2.0f);
}

TEST_F(IconItemTest, FindsItemsByBodyAndByEqualIdentifier) {
    TIconItem* a = MakeItem("/tmp/a", UprightLayoutAt(-3, 5, 0));
    TIconItem* b = MakeItem("/tmp/b", UprightLayoutAt(3, 5, 0));
    EXPECT_EQ(items->FindByBody(b->Body), b);
    EXPECT_EQ(items->FindByBody(nullptr), nullptr);
    // Equal bytes, another object: found.
    EXPECT_EQ(items->FindByPIDL(*ShellItemIdFromPath("/tmp/a")), a);
    EXPECT_EQ(items->FindByPIDL(*ShellItemIdFromPath("/tmp/A")), nullptr);
    EXPECT_EQ(items->GetItem(2), nullptr);
    EXPECT_EQ(items->GetItem(-1), nullptr);
    items->Delete(5);
    EXPECT_EQ(items->Count(), 2);
    items->Delete(0);
    EXPECT_EQ(items->Count(), 1);
    EXPECT_EQ(items->GetItem(0), b);
    EXPECT_EQ(container.Count(), 1) << "a deleted item takes its scene object along";
    EXPECT_EQ(NewtonWorldGetBodyCount(world), 6 + 1) << "and its body";
}

TEST_F(IconItemTest, ColoursFollowSelection) {
    TIconItem* item = MakeItem("/tmp/a", UprightLayoutAt(0, 5, 0));
    const auto colour = [&] {
        return item->GLObject->Material.FrontProperties.Diffuse;
    };
    const TSceneColor rest = config.DefaultIconColor();
    EXPECT_EQ(colour(), QVector4D(rest.Red, rest.Green, rest.Blue, rest.Alpha));
    EXPECT_EQ(item->GLObject->Material.BlendingMode, TGLBlendingMode::Transparency);
    item->SetSelected(true);
    const TSceneColor selected = config.SelectedIconColor;
    EXPECT_EQ(colour(), QVector4D(selected.Red, selected.Green, selected.Blue, selected.Alpha));
    // Deselecting an item that shows another colour (the pointer's) gives the resting one.
    item->SetColor({1, 1, 1, 0.3f});
    item->SetSelected(false);
    EXPECT_EQ(colour(), QVector4D(rest.Red, rest.Green, rest.Blue, rest.Alpha));
}

TEST_F(IconItemTest, ItemsFallAndRestOnTheFloor) {
    TIconItem* tile = MakeItem("/tmp/a", UprightLayoutAt(-3, 10, 0, 0, 0.7f));
    TIconItem* cube = MakeItem("/tmp/b", UprightLayoutAt(3, 11, 0, 1, 1.1f));
    Step(4.0);
    // The floor's surface is 0.05 above its plane; items rest on it at half height.
    EXPECT_NEAR(tile->GetMatrix()[13], 0.05f + 0.05f, 0.02f);
    EXPECT_NEAR(cube->GetMatrix()[13], 0.05f + 0.55f, 0.02f);
}

// Sizes the room cannot hold (a hand-edited layout or default size) are made as the largest
// it holds: the item comes to rest in the middle of the room instead of being thrown from wall
// to wall by the containment rule every frame.
TEST_F(IconItemTest, ItemsTooLargeForTheRoomRestInsideIt) {
    config.DefaultIconSize = 40.0f; // "DefaultIconSize" 4000
    TIconItem* fromSettings = items->AddNew();
    EXPECT_EQ(fromSettings->IconSize, LargestIconSize);
    items->Clear();

    struct Case {
        std::uint8_t type;
        float size;
    };
    for (const Case& c : {Case{0, 18.0f}, Case{1, 16.0f}, Case{0, 1000.0f}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", size " << c.size);
        TIconItem* item = MakeItem("/tmp/huge", UprightLayoutAt(3, 9, -2, c.type, c.size));
        EXPECT_EQ(item->IconSize, LargestIconSize);
        EXPECT_EQ(item->GLObject->CubeWidth, LargestIconSize);
        // The frame loop: step, then keep the item in the room.
        TMatrix4 m;
        for (int frame = 0; frame < 6 * 60; ++frame) {
            NewtonUpdate(world, 1.0f / 60);
            KeepInRoom(item->Body, item->IconSize, item->ItemHeight(), m);
        }
        EXPECT_NEAR(m[12], 0.0f, 1e-3f);
        EXPECT_NEAR(m[14], 0.0f, 1e-3f);
        // On the floor's surface (0.05) at half its height.
        EXPECT_NEAR(m[13], 0.05f + item->ItemHeight() / 2, 0.02f);
        EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 1) << "at rest";
        // Reshaped to another size too large, it stays as it is.
        NewtonBody* body = item->Body;
        item->SetIconSize(50.0f);
        EXPECT_EQ(item->Body, body);
        EXPECT_EQ(item->GetLayout().IconSize, LargestIconSize);
        items->Clear();
    }
}

} // namespace
