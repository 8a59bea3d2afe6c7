// The keyboard's rules of the room: the arrow keys' choice over projected centres, the names
// typed (accents and case ignored, a pause starts a new word on the room's clock), and the
// found item's hop, after which the room still comes to rest.
#include "RoomFixture.h"

#include "physics/unitNewtonImport.h"
#include "scene/unitRoomFocus.h"

#include <QMatrix4x4>
#include <QSize>

#include <cmath>

namespace {

using lumiroom::test::RoomTest;
using lumiroom::test::UprightLayoutAt;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(FocusRules, TheArrowTakesTheNearestCentreInsideItsCone) {
    // From the origin (index 0), view pixels with y growing downwards. The cone is 60 degrees
    // either side (tan 60 = 1.732), and the score is along + 2 x across.
    struct Case {
        const char* what;
        std::vector<QPointF> centres;
        TFocusDirection direction;
        int expected;
    };
    const Case cases[] = {
        {"straight ahead", {{0, 0}, {100, 0}, {-100, 0}}, TFocusDirection::Right, 1},
        {"the other way", {{0, 0}, {100, 0}, {-100, 0}}, TFocusDirection::Left, 2},
        {"up is towards smaller y", {{0, 0}, {0, 50}, {0, -80}}, TFocusDirection::Up, 2},
        {"59 degrees off is inside", {{0, 0}, {100, 166}}, TFocusDirection::Right, 1},
        {"61 degrees off is outside", {{0, 0}, {100, 181}}, TFocusDirection::Right, -1},
        // 100 + 2 x 60 = 220 against 200 + 2 x 5 = 210: the farther one on the line wins.
        {"off-axis weighs twice", {{0, 0}, {100, 60}, {200, 5}}, TFocusDirection::Right, 2},
        // 100 + 2 x 40 = 180 against 200 + 2 x 5 = 210.
        {"a near one slightly off wins", {{0, 0}, {100, 40}, {200, 5}}, TFocusDirection::Right, 1},
        {"drawn at the very same place", {{0, 0}, {0, 0}}, TFocusDirection::Right, -1},
        {"behind the eye", {{0, 0}, {NaN, NaN}}, TFocusDirection::Right, -1},
        {"nothing that way", {{0, 0}, {-10, 3}}, TFocusDirection::Right, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FocusNeighbour(c.centres, 0, c.direction), c.expected);
    }
    EXPECT_EQ(FocusNeighbour({{0, 0}, {5, 0}}, 7, TFocusDirection::Right), -1)
        << "a focus that is no item moves nowhere";
    EXPECT_EQ(NearestToPoint({{NaN, NaN}, {90, 90}, {40, 60}}, QPointF(50, 50)), 2);
    EXPECT_EQ(NearestToPoint({{NaN, NaN}}, QPointF(50, 50)), -1);
}

TEST(FocusRules, ProjectionPutsTheEyesTargetInTheMiddle) {
    QMatrix4x4 viewProjection;
    viewProjection.perspective(45.0f, 1.0f, 1.0f, 100.0f);
    viewProjection.lookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    const QSize size(200, 100);
    EXPECT_EQ(ProjectToView(0, 0, 0, viewProjection, size), QPointF(100, 50));
    const QPointF up = ProjectToView(0, 1, 0, viewProjection, size);
    EXPECT_LT(up.y(), 50.0) << "up in the world is up on the screen";
    EXPECT_FALSE(IsDrawnPoint(ProjectToView(0, 0, 20, viewProjection, size))) << "behind the eye";
}

TEST(FocusRules, TypedNamesIgnoreAccentsAndCase) {
    EXPECT_EQ(TypeAheadKey(QString::fromUtf8("Éclair Ångström ÇA")),
              QString::fromUtf8("eclair angstrom ca"));
    // Precomposed and decomposed spellings of the same name read alike.
    EXPECT_EQ(TypeAheadKey(QString::fromUtf8("e\u0301te\u0301")), TypeAheadKey("ÉTÉ"));

    const std::vector<QString> names = {"zeta", "Éclair", "eagle", "ecole", "Eclair", "apple"};
    struct Case {
        const char* typed;
        int found;
    };
    // In type-ahead order: apple, eagle, Eclair, Éclair, ecole, zeta.
    for (const Case& c : {Case{"e", 2}, Case{"E", 2}, Case{"ec", 4}, Case{"éc", 4}, Case{"ÉCO", 3},
                          Case{"ecl", 4}, Case{"z", 0}, Case{"q", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(FindTypedName(names, QString::fromUtf8(c.typed)), c.found);
    }
}

TEST(FocusRules, APauseOfOneSecondStartsANewWord) {
    TTypeAhead typed;
    EXPECT_EQ(typed.Type("a", 10.0), "a");
    EXPECT_EQ(typed.Type("b", 10.99), "ab");
    EXPECT_EQ(typed.Type("c", 11.98), "abc") << "the pause counts from the last letter";
    EXPECT_EQ(typed.Type("d", 12.98), "d") << "a whole second";
    EXPECT_EQ(typed.Type("e", 5.0), "e") << "a clock that went back starts again";
}

TEST_F(RoomTest, TypeAheadFocusesTheItemOnTheRoomsClockAndItHopsAndSettles) {
    for (const char* name : {"apple.txt", "Éclair.txt", "eagle.txt", "Banana.txt"})
        Touch(QString::fromUtf8(name));
    WriteLayout({{"apple.txt", UprightLayoutAt(-5, 0.05f, 0)},
                 {QString::fromUtf8("Éclair.txt"), UprightLayoutAt(0, 0.05f, 0)},
                 {"eagle.txt", UprightLayoutAt(5, 0.05f, 0)},
                 {"Banana.txt", UprightLayoutAt(0, 0.05f, 5)},
                 {"trash", UprightLayoutAt(-5, 0.05f, 5)}});
    now = 50.0;
    Start();
    RunFrames(3.0); // every item at rest on the floor
    TIconItem* eclair = ItemNamed(QString::fromUtf8("Éclair.txt"));
    ASSERT_NE(eclair, nullptr);
    ASSERT_EQ(NewtonBodyGetSleepingState(eclair->Body), 1);
    const float restingY = PositionOf(eclair).y();

    struct Case {
        double at; // the room's clock when the text is typed
        const char* text;
        const char* focused;
    };
    const Case cases[] = {
        {100.0, "e", "eagle.txt"},  {100.5, "C", "Éclair.txt"}, // "ec" within the second
        {101.4, "x", "Éclair.txt"},                             // "ecx": no name, the focus stays
        {102.4, "b", "Banana.txt"},                             // a second after "x": a new word
        {102.9, "É", "Banana.txt"},                             // "bé"
        {103.9, "É", "eagle.txt"}, // a new word again: "é" reads as "e"
        {104.3, "c", "Éclair.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.text);
        *now = c.at;
        room->TypeAhead(QString::fromUtf8(c.text));
        const TIconItem* focus = room->Pointer->FocusItem();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(QFileInfo(focus->Path).fileName(), QString::fromUtf8(c.focused));
    }
    EXPECT_TRUE(room->Pointer->SelectList().empty()) << "finding an item selects nothing";

    // The last find made Éclair hop: it rises a little, then lands where it was and the world
    // puts every body to sleep again. (Rising at 5 units a second against gravity of 50 takes
    // it 5^2 / (2 x 50) = 0.25 up.)
    EXPECT_EQ(NewtonBodyGetSleepingState(eclair->Body), 0);
    float highest = restingY;
    for (int i = 0; i < 30; ++i) {
        room->Step(1.0 / 60.0);
        highest = std::max(highest, PositionOf(eclair).y());
    }
    EXPECT_GT(highest, restingY + 0.15f);
    EXPECT_LT(highest, restingY + 0.4f);
    RunFrames(5.0);
    EXPECT_NEAR(PositionOf(eclair).y(), restingY, 0.02f);
    for (const TIconItem* item : room->AllItems())
        EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 1) << item->Path.toStdString();
    // The sleep rule still lets the room sleep once the user has left it alone.
    room->Config.RanderingAutoSleep = 10;
    *now += 11.0;
    EXPECT_TRUE(room->SleepDue(true));
}

TEST_F(RoomTest, AnItemLeavingTheRoomDropsTheFocusAndARenameKeepsIt) {
    Touch("one.txt");
    Touch("two.txt");
    Start();
    TIconItem* one = ItemNamed("one.txt");
    ASSERT_NE(one, nullptr);
    std::vector<const TIconItem*> told;
    room->Pointer->OnFocusChanged = [&](TIconItem* item) {
        told.push_back(item);
    };
    room->Pointer->SetFocusItem(one);
    ASSERT_TRUE(QFile::rename(desktop + "/one.txt", desktop + "/uno.txt"));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ItemNamed("uno.txt") != nullptr; }));
    TIconItem* uno = ItemNamed("uno.txt");
    EXPECT_EQ(room->Pointer->FocusItem(), uno) << "the renamed item keeps the focus";

    ASSERT_TRUE(QFile::remove(desktop + "/uno.txt"));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return room->IconItems->Count() == 2; }));
    EXPECT_EQ(room->Pointer->FocusItem(), nullptr);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), nullptr) << "the change is told";
}

} // namespace
