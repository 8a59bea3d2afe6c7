// Arranging the room's items from its menu, on the real form over a desktop folder in a
// temporary home: type and size for the items the menu names, rows on the floor, piles, undo.
#include "DesktopItemsFixture.h"

#include "physics/unitNewtonImport.h"
#include "scene/unitLayout.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <cmath>

namespace {

using lumiroom::test::UprightLayoutAt;
using lumiroom::test::WaitFor;

struct TPosition {
    float x, y, z;
};

TPosition PositionOf(const TMatrix4& m) {
    return {m[12], m[13], m[14]};
}

class IconArrangeTest : public lumiroom::test::DesktopItemsTest {
protected:
    // Files named a0.txt, b0.txt, ... and the Trash (the first item of the list) resting side by
    // side on the floor, of one type and size.
    void StartWith(int count, std::uint8_t type = 0, float size = 1.1f) {
        std::vector<TLayoutEntry> entries;
        entries.push_back({QByteArray("trash:///"),
                           UprightLayoutAt(7.0f, (type == 1 ? size : 0.1f) / 2, 7.0f, type, size)});
        for (int i = 0; i < count; ++i) {
            const QString name = Name(i);
            Touch(name);
            const float height = type == 1 ? size : 0.1f;
            entries.push_back({LayoutKey(desktop + "/" + name),
                               UprightLayoutAt(-8.0f + 1.6f * (i % 10), height / 2,
                                               -6.0f + 1.6f * (i / 10), type, size)});
        }
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "Items.xml", entries).Ok);
        Start();
        ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == count + 1; }));
    }
    static QString Name(int i) {
        return QString(QChar('a' + i % 26)) + QString::number(i / 26) + ".txt";
    }
    TIconItem* Item(int i) const { return ItemNamed(Name(i)); }
    // Steps the room's world as its frame loop does, 60 frames a second, whatever the machine's
    // load: the loop's own frames come on top and change nothing that is at rest.
    void RunFrames(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            form->GLCadencerProgress(1.0 / 60.0, 0.0);
    }
    // The items' names that have the size, in list order.
    QStringList NamesOfSize(float size) const {
        QStringList names;
        for (int i = 0; i < form->IconItems->Count(); ++i)
            if (const TIconItem* item = form->IconItems->GetItem(i); item->IconSize == size)
                names << (item->PIDL->IsTrash() ? QStringLiteral("Trash")
                                                : item->Path.section('/', -1));
        return names;
    }
    std::vector<TItemLayout> Layouts() const {
        std::vector<TItemLayout> layouts;
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            const TIconItem* item = form->IconItems->GetItem(i);
            layouts.push_back({item->IconType, item->IconSize, item->GetMatrix()});
        }
        return layouts;
    }
};

void ExpectNear(const TPosition& actual, const TPosition& expected, float tolerance,
                const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(IconArrangeTest, TypeAndSizeActOnTheSelectionElseTheItemUnderTheMenuElseEveryItem) {
    StartWith(4);
    struct TCase {
        const char* what;
        std::vector<int> selected;
        int under; // -1: empty space
        QStringList resized;
    };
    const TCase cases[] = {
        {"over empty space, nothing selected",
         {},
         -1,
         {"Trash", "a0.txt", "b0.txt", "c0.txt", "d0.txt"}},
        {"over an item, nothing selected", {}, 2, {"c0.txt"}},
        {"over empty space with a selection", {1, 3}, -1, {"b0.txt", "d0.txt"}},
        {"over an unselected item with a selection", {0}, 2, {"a0.txt"}},
    };
    float size = 0.4f;
    for (const TCase& c : cases) {
        std::vector<TIconItem*> selected;
        for (int i : c.selected)
            selected.push_back(Item(i));
        Select(selected);
        MenuOver(c.under >= 0 ? Item(c.under) : nullptr);
        // Each case takes the next size, so that it changes only what it names.
        QAction* entry = nullptr;
        for (QAction* candidate : form->mnIconSize->actions())
            if (std::abs(candidate->data().toInt() / 100.0f - size) < 1e-6f)
                entry = candidate;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_EQ(NamesOfSize(entry->data().toInt() / 100.0f), c.resized) << c.what;
        size = size == 0.4f ? 0.6f : size == 0.6f ? 2.0f : 3.0f;
    }

    // The type: the same rule.
    Select({});
    MenuOver(Item(1));
    Entry("mnIconType_Cube")->trigger();
    EXPECT_EQ(Item(1)->IconType, 1);
    EXPECT_EQ(Item(0)->IconType, 0);
    EXPECT_FLOAT_EQ(Item(1)->GLObject->CubeHeight, Item(1)->IconSize);
}

TEST_F(IconArrangeTest, AnItemGoneSinceTheMenuOpenedLeavesEveryOtherAlone) {
    StartWith(3);
    MenuOver(Item(1));
    const QString gone = Item(1)->Path;
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == 3; }));
    Entry("mnIconSize_256")->trigger();
    EXPECT_EQ(NamesOfSize(3.0f), QStringList());
}

TEST_F(IconArrangeTest, TheSizeAnItemAlreadyHasKeepsItsBodyAndItsMotion) {
    StartWith(2);
    TIconItem* item = Item(0);
    const NewtonBody* body = item->Body.get();
    const float velocity[3] = {0, 0, 3};
    NewtonBodySetVelocity(item->Body, velocity);
    MenuOver(item);
    Entry("mnIconSize_64")->trigger(); // 1.1, the size it has
    EXPECT_EQ(item->Body.get(), body);
    float now[3];
    NewtonBodyGetVelocity(item->Body, now);
    EXPECT_GT(now[2], 1.0f) << "the item stopped";
    Entry("mnIconType_Rectangle")->trigger();
    EXPECT_EQ(item->Body.get(), body);
    EXPECT_FALSE(form->Room().CanUndoArrangement()) << "nothing changed, so nothing to undo";
}

TEST(IconArrangePlaces, RowsRunFromTheBackWallInSlotsOfTheSizeAndAGap) {
    // 23 items of 0.6: 22 fill the first row, the 23rd starts the next, 1.5 along x.
    const std::vector<TMatrix4> places =
        TRoom::AutoArrangePlaces(std::vector<std::pair<float, float>>(23, {0.6f, 0.1f}));
    ASSERT_EQ(places.size(), 23u);
    for (int i = 0; i < 22; ++i) {
        EXPECT_FLOAT_EQ(places[i][12], -9.0f) << i;
        EXPECT_NEAR(places[i][14], -9.0f + 0.8f * i + 0.6f, 1e-4f) << i;
        EXPECT_FLOAT_EQ(places[i][13], 0.05f) << i;
    }
    EXPECT_FLOAT_EQ(places[22][12], -7.5f);
    EXPECT_NEAR(places[22][14], -8.4f, 1e-5f);
    // Upright and unturned.
    EXPECT_EQ(places[3][0], 1.0f);
    EXPECT_EQ(places[3][5], 1.0f);
    EXPECT_EQ(places[3][10], 1.0f);
    EXPECT_EQ(places[3][1], 0.0f);

    // Large items: a cube stands on the floor at half its height; the centre lies one size past
    // the slot's start, so five of 3.0 make a row and the sixth starts the next. The room holds
    // the centre of an item of 3.0 within 10 - 3.0 / 1.5 = 8 of the middle (less a margin of
    // 0.01 to rest clear of it), so the first row lies at -7.99, and the next one 3.0 + 0.2 on.
    std::vector<std::pair<float, float>> large(6, {3.0f, 0.1f});
    large[0].second = 3.0f;
    const std::vector<TMatrix4> mixed = TRoom::AutoArrangePlaces(large);
    EXPECT_FLOAT_EQ(mixed[0][13], 1.5f);
    EXPECT_FLOAT_EQ(mixed[0][14], -6.0f);
    EXPECT_NEAR(mixed[1][14], -2.8f, 1e-5f);
    EXPECT_NEAR(mixed[4][14], 6.8f, 1e-5f);
    EXPECT_FLOAT_EQ(mixed[4][12], -7.99f);
    EXPECT_NEAR(mixed[5][12], -4.79f, 1e-5f);
    EXPECT_FLOAT_EQ(mixed[5][14], -6.0f);
}

TEST(IconArrangePlaces, RowsThatRunOutStartALayerOnTopOfTheFirst) {
    // Tiles of 3.0 (0.1 high): five to a row, five rows to a layer (x from -7.99 by 3.2 up to
    // 4.81; 8.01 would pass 7.99). The 26th starts the second layer over the first, resting on
    // it: 0.1 up less the 0.01 a pile sinks in, at its half height.
    const std::vector<TMatrix4> places =
        TRoom::AutoArrangePlaces(std::vector<std::pair<float, float>>(60, {3.0f, 0.1f}));
    ASSERT_EQ(places.size(), 60u);
    EXPECT_NEAR(places[24][12], 4.81f, 1e-4f);
    EXPECT_NEAR(places[24][13], 0.05f, 1e-6f);
    for (const int i : {25, 49}) {
        EXPECT_NEAR(places[i][12], places[i - 25][12], 1e-6f) << i;
        EXPECT_NEAR(places[i][14], places[i - 25][14], 1e-6f) << i;
        EXPECT_NEAR(places[i][13], places[i - 25][13] + 0.09f, 1e-5f) << i;
    }
    EXPECT_NEAR(places[59][13], 0.05f + 2 * 0.09f, 1e-5f);
    // Every place of a layer is one of its own.
    for (size_t a = 0; a < 25; ++a)
        for (size_t b = a + 1; b < 25; ++b)
            EXPECT_TRUE(std::fabs(places[a][12] - places[b][12]) >= 3.2f - 1e-4f ||
                        std::fabs(places[a][14] - places[b][14]) >= 3.2f - 1e-4f)
                << a << " and " << b;
}

TEST_F(IconArrangeTest, AutoArrangeWithOneItemSelectedArrangesEveryItemAndSavesThePlaces) {
    StartWith(5, 0, 0.6f);
    Select({Item(3)});
    MenuOver(nullptr);
    const QByteArray before = ItemsXml();
    Entry("mnAutoArrange")->trigger();
    for (int i = 0; i < form->IconItems->Count(); ++i)
        ExpectNear(PositionOf(form->IconItems->GetItem(i)->GetMatrix()),
                   {-9.0f, 0.05f, -9.0f + 0.8f * i + 0.6f}, 1e-3f, "in list order");
    EXPECT_TRUE(Item(3)->Selected) << "the selection stays";

    // The new places reach "Items.xml" with the next save.
    ASSERT_TRUE(WaitFor([&] { return ItemsXml() != before; }, 10000));
    TLayoutDocument saved;
    ASSERT_TRUE(saved.FromBytes(ItemsXml()));
    const TItemLayout last = saved.ReadLayout(LayoutKey(Item(4)->Path), {}, [](int) { return 0; });
    const int index = form->IconItems->IndexOf(Item(4));
    EXPECT_NEAR(last.Matrix[14], -9.0f + 0.8f * index + 0.6f, 1e-2f);
    EXPECT_NEAR(last.Matrix[12], -9.0f, 1e-2f);

    // With two selected, only those, in the selection's order.
    Select({Item(4), Item(0)});
    Entry("mnAutoArrange")->trigger();
    EXPECT_NEAR(Item(4)->GetMatrix()[14], -8.4f, 1e-3f);
    EXPECT_NEAR(Item(0)->GetMatrix()[14], -7.6f, 1e-3f);
    const int second = form->IconItems->IndexOf(Item(1));
    EXPECT_NEAR(Item(1)->GetMatrix()[14], -9.0f + 0.8f * second + 0.6f, 0.05f)
        << "not selected: stays";
}

TEST_F(IconArrangeTest, StackNeedsTwoSelectedAndPilesThemAtTheBasePlace) {
    StartWith(4, 1, 1.1f);
    // One selected: nothing happens, the entry is greyed.
    Select({Item(2)});
    MenuOver(nullptr);
    EXPECT_FALSE(Entry("mnStackIcons")->isEnabled());
    const NewtonBody* body = Item(2)->Body.get();
    form->mnStackIconsExecute();
    EXPECT_EQ(Item(2)->Body.get(), body);

    // Over empty space: at the first item of the list (the Trash), which is not selected and
    // steps aside, along one axis only, to stand clear of the pile.
    Select({Item(2), Item(3)});
    MenuOver(nullptr);
    EXPECT_TRUE(Entry("mnStackIcons")->isEnabled());
    TIconItem* first = form->IconItems->GetItem(0);
    const TPosition base = PositionOf(first->GetMatrix());
    Entry("mnStackIcons")->trigger();
    // On the floor's top (0.05), the next a hair (0.002) above the first.
    ExpectNear(PositionOf(Item(2)->GetMatrix()), {base.x, 0.60f, base.z}, 1e-3f, "bottom");
    ExpectNear(PositionOf(Item(3)->GetMatrix()), {base.x, 1.702f, base.z}, 1e-3f, "top");
    const TPosition aside = PositionOf(first->GetMatrix());
    EXPECT_NEAR(aside.y, base.y, 1e-3f) << "the base";
    EXPECT_TRUE(std::fabs(aside.x - base.x) < 1e-3f || std::fabs(aside.z - base.z) < 1e-3f)
        << "the base moved along one axis";
    // Half the pile's footprint, half the Trash's diagonal and two gaps apart.
    EXPECT_GE(std::hypot(aside.x - base.x, aside.z - base.z), 0.55f + 0.5f * 1.1f * 1.41f + 0.4f)
        << "the base still under the pile";
}

TEST_F(IconArrangeTest, ThreeCubesPileUpAndStillStandTwoSecondsLater) {
    StartWith(4, 1, 1.1f);
    Select({Item(0), Item(1), Item(3)});
    MenuOver(Item(3));
    const TPosition base = PositionOf(Item(3)->GetMatrix());
    Entry("mnStackIcons")->trigger();
    // The item the menu opened on goes first: it is the bottom of the pile.
    ASSERT_EQ(form->Room().Pointer->SelectList(),
              (std::vector<TIconItem*>{Item(3), Item(0), Item(1)}));
    const float heights[] = {0.60f, 1.702f, 2.804f};
    for (int i = 0; i < 3; ++i)
        ExpectNear(PositionOf(form->Room().Pointer->SelectList()[i]->GetMatrix()),
                   {base.x, heights[i], base.z}, 1e-3f, "placed");

    // Two seconds of the world, frame by frame: the pile stands where it was put.
    EXPECT_TRUE(form->Rendering());
    RunFrames(2.0);
    const float settled[] = {0.60f, 1.70f, 2.80f};
    for (int i = 0; i < 3; ++i)
        ExpectNear(PositionOf(form->Room().Pointer->SelectList()[i]->GetMatrix()),
                   {base.x, settled[i], base.z}, 0.03f, "settled");
}

TEST_F(IconArrangeTest, AResizedBottomLetsThePileAboveItSettleOnIt) {
    StartWith(3, 1, 1.1f);
    Select({Item(0), Item(1)});
    MenuOver(Item(0));
    Entry("mnStackIcons")->trigger();
    RunFrames(1.5);
    // The bottom shrinks: the one on it must come down, not hang where it was.
    Select({});
    MenuOver(Item(0));
    Entry("mnIconSize_32")->trigger();
    RunFrames(2.0);
    EXPECT_LT(Item(1)->GetMatrix()[13], 1.2f) << "the top hangs where it was";
}

TEST_F(IconArrangeTest, UndoPutsEveryItemBackOnceAndRefreshForgetsIt) {
    StartWith(6, 0, 1.1f);
    const std::vector<TItemLayout> start = Layouts();
    MenuOver(nullptr);
    EXPECT_FALSE(Entry("Undo1")->isVisible());

    // Auto arrange, then undo: every matrix back.
    Entry("mnAutoArrange")->trigger();
    MenuOver(nullptr);
    EXPECT_TRUE(Entry("Undo1")->isVisible());
    form->acUndo->trigger();
    std::vector<TItemLayout> now = Layouts();
    for (std::size_t i = 0; i < start.size(); ++i) {
        ExpectNear(PositionOf(now[i].Matrix), PositionOf(start[i].Matrix), 1e-3f, "undone");
        EXPECT_EQ(now[i].IconSize, start[i].IconSize);
    }
    EXPECT_FALSE(form->Room().CanUndoArrangement()) << "one level";

    // Type and size of a selection, then undo: both back, the others untouched.
    Select({Item(1), Item(2)});
    MenuOver(nullptr);
    Entry("mnIconType_Cube")->trigger();
    Entry("mnIconSize_128")->trigger(); // the newer command is the one undone
    form->acUndo->trigger();
    EXPECT_EQ(Item(1)->IconSize, 1.1f);
    EXPECT_EQ(Item(1)->IconType, 1) << "the older command stays";

    // A refresh forgets it.
    Entry("mnIconSize_16")->trigger();
    form->acRefreshExecute();
    EXPECT_FALSE(form->Room().CanUndoArrangement());
}

TEST_F(IconArrangeTest, TheEntriesCheckTheTypeAndSizeTheCommandsItemsShare) {
    StartWith(3, 0, 1.1f);
    const auto checked = [this](QMenu* menu) {
        QStringList names;
        for (QAction* entry : menu->actions())
            if (entry->isChecked())
                names << entry->objectName();
        return names;
    };
    MenuOver(nullptr);
    EXPECT_EQ(checked(form->mnIconType), QStringList{"mnIconType_Rectangle"});
    EXPECT_EQ(checked(form->mnIconSize), QStringList{"mnIconSize_64"});

    MenuOver(Item(2));
    Entry("mnIconType_Cube")->trigger();
    MenuOver(nullptr);
    EXPECT_EQ(checked(form->mnIconType), QStringList()) << "mixed types";
    MenuOver(Item(2));
    EXPECT_EQ(checked(form->mnIconType), QStringList{"mnIconType_Cube"});
}

} // namespace
