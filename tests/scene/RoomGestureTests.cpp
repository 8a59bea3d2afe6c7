// The room's own gestures, through the room without a window and its world stepped frame by
// frame: items tossed at the Trash and at folders, piles that stand again when woken, go along
// when dragged by their bottom item, and are leafed through with the wheel.
#include "RoomFixture.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/RoomPiles.h"
#include "physics/RoomStacks.h"
#include "physics/unitNewtonImport.h"
#include "scene/unitRoomPileGestures.h"
#include "scene/unitRoomToss.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

using lumiroom::test::RoomTest;
using lumiroom::test::UprightLayoutAt;

// Items lie flat on the floor: a tile's centre is half its height over the floor's top.
constexpr float TileY = RoomFloorTop + RectangleIconHeight / 2;

class RoomGestureTest : public RoomTest {
protected:
    // The room's clock is the test's: presses count as no double-click's second press.
    RoomGestureTest() { now = 1000.0; }

    // A desktop of "a.txt", "b.txt" and the folder "Box", with the Trash, each where the test
    // puts it; the Trash in the middle of the floor unless said otherwise.
    void StartRoom(const std::vector<std::pair<QString, TItemLayout>>& places) {
        Touch(QStringLiteral("a.txt"));
        Touch(QStringLiteral("b.txt"));
        ASSERT_TRUE(QDir(desktop).mkpath(QStringLiteral("Box")));
        WriteLayout(places);
        Start();
        room->Toss->AskMoveInto = [this](const QString& question) {
            questions << question;
            return answer;
        };
        RunFrames(1.0);
    }
    TIconItem* Trash() const {
        for (TIconItem* item : room->AllItems())
            if (item->PIDL && item->PIDL->IsTrash())
                return item;
        return nullptr;
    }
    // The item leaves the hand at this velocity (units a second), as the pointer throws it.
    void Throw(TIconItem* item, TVec3 velocity) {
        NewtonBodySetVelocity(item->Body, velocity.data());
        room->Toss->Released(item->Body);
    }
    // Frames, and the drops they decided, which run from the event loop.
    void Fly(double seconds) {
        RunFrames(seconds);
        QCoreApplication::processEvents();
    }
    QString InBox(const QString& name) const { return desktop + QStringLiteral("/Box/") + name; }
    QString TrashFiles() const {
        return lumiroom::test::CurrentHome()->DataHome() + QStringLiteral("/Trash/files");
    }

    QStringList questions;
    bool answer = true;
};

// A throw at the target lying in the middle, from the left (the item starts at x = -6).
struct TossCase {
    const char* name;
    float z;     // the thrown item's line across the floor
    float x;     // where it starts
    float speed; // along +x, units a second
    bool acts;
};

const TossCase TossCases[] = {
    // Straight at it as a mouse throw gives it (see the pointer's throws below).
    {"fast and direct", 0.0f, -6.0f, 20.0f, true},
    // Along its side, touching it on the way, and on to the right wall.
    {"brushing past", 1.12f, -6.0f, 20.0f, false},
    // Slid gently from close by; it stops against it.
    {"slow, resting against it", 0.0f, -1.6f, 3.0f, true},
    // Too slow to get there.
    {"slow, stopping short", 0.0f, -6.0f, 1.0f, false},
};

TEST_F(RoomGestureTest, AThrowAtTheTrashActsWhenItHitsOrRestsOnItNeverWhenItBrushesPast) {
    for (const TossCase& c : TossCases) {
        SCOPED_TRACE(c.name);
        room.reset();
        QFile::remove(desktop + QStringLiteral("/a.txt"));
        QDir(lumiroom::test::CurrentHome()->DataHome() + QStringLiteral("/Trash"))
            .removeRecursively();
        StartRoom({{"trash", UprightLayoutAt(0, TileY, 0)},
                   {"a.txt", UprightLayoutAt(c.x, TileY, c.z)},
                   {"b.txt", UprightLayoutAt(-6, TileY, 6)},
                   {"Box", UprightLayoutAt(6, TileY, -6)}});
        ASSERT_TRUE(Trash() && ItemNamed("a.txt"));
        Throw(ItemNamed("a.txt"), {c.speed, 0, 0});
        Fly(4.0);
        EXPECT_EQ(!QFile::exists(desktop + QStringLiteral("/a.txt")), c.acts);
        EXPECT_EQ(QFile::exists(TrashFiles() + QStringLiteral("/a.txt")), c.acts)
            << QDir(TrashFiles()).entryList().join(' ').toStdString();
        EXPECT_EQ(ItemNamed("a.txt") == nullptr, c.acts) << "the item leaves the room with it";
        EXPECT_FLOAT_EQ(Trash()->GLObject->PictureBrightness(), 1.0f) << "the Trash stays lit";
        EXPECT_TRUE(questions.isEmpty()) << "the Trash takes items without asking";
    }
}

TEST_F(RoomGestureTest, AThrowAtAFolderAsksNamingBothAndMovesTheItemWhenItActs) {
    for (const TossCase& c : TossCases) {
        SCOPED_TRACE(c.name);
        room.reset();
        questions.clear();
        QDir(desktop + QStringLiteral("/Box")).removeRecursively();
        Touch(QStringLiteral("a.txt"));
        StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
                   {"a.txt", UprightLayoutAt(c.x, TileY, c.z)},
                   {"b.txt", UprightLayoutAt(-6, TileY, 6)},
                   {"trash", UprightLayoutAt(6, TileY, -6)}});
        Throw(ItemNamed("a.txt"), {c.speed, 0, 0});
        Fly(4.0);
        ASSERT_EQ(questions.size(), c.acts ? 1 : 0);
        if (c.acts) {
            EXPECT_TRUE(questions.front().contains(QStringLiteral("\"a.txt\"")));
            EXPECT_TRUE(questions.front().contains(QStringLiteral("\"Box\"")));
        }
        EXPECT_EQ(QFile::exists(InBox(QStringLiteral("a.txt"))), c.acts);
        EXPECT_EQ(QFile::exists(desktop + QStringLiteral("/a.txt")), !c.acts);
    }
}

TEST_F(RoomGestureTest, CancellingTheFolderQuestionLeavesEverythingWhereItCameToRest) {
    answer = false;
    StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-1.6f, TileY, 0)},
               {"trash", UprightLayoutAt(6, TileY, -6)}});
    Throw(ItemNamed("a.txt"), {3.0f, 0, 0});
    RunFrames(4.0);
    const QVector3D rested = PositionOf(ItemNamed("a.txt"));
    QCoreApplication::processEvents();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QDir(desktop + QStringLiteral("/Box")).isEmpty());
    ASSERT_NE(ItemNamed("a.txt"), nullptr);
    RunFrames(1.0);
    EXPECT_LT((PositionOf(ItemNamed("a.txt")) - rested).length(), 1e-3f)
        << "the item stays where it came to rest";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RoomGestureTest, ATakenNameInTheFolderIsNumberedNeverOverwritten) {
    QDir().mkpath(desktop + QStringLiteral("/Box"));
    QFile old(desktop + QStringLiteral("/Box/a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-6, TileY, 0)},
               {"trash", UprightLayoutAt(6, TileY, -6)}});
    Throw(ItemNamed("a.txt"), {20.0f, 0, 0});
    Fly(3.0);
    ASSERT_EQ(questions.size(), 1);
    QFile kept(InBox(QStringLiteral("a.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    QFile moved(InBox(QStringLiteral("a (2).txt")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("x"));
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/a.txt")));
}

TEST_F(RoomGestureTest, SelectedItemsThrownTogetherActTogetherAfterOneQuestion) {
    StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-6, TileY, 0)},
               {"b.txt", UprightLayoutAt(-6, TileY, 6)},
               {"trash", UprightLayoutAt(6, TileY, -6)}});
    Select({ItemNamed("a.txt"), ItemNamed("b.txt")});
    // Grabbed out of the selection with the mouse (the press empties the selection) and flicked
    // at the folder.
    const QPoint at = ScreenOf(PositionOf(ItemNamed("a.txt")));
    const QPoint to = ScreenOf(PositionOf(ItemNamed("Box")));
    *now += 1.0;
    double t = *now;
    room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), t);
    room->Step(1.0 / 60);
    for (int step = 1; step <= 6; ++step) {
        t += 0.012;
        room->Pointer->MouseMove(Qt::LeftButton, Qt::NoModifier,
                                 at.x() + (to.x() - at.x()) * step / 12, at.y(), t);
    }
    room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, at.x() + (to.x() - at.x()) / 2, at.y(),
                           t);
    Fly(3.0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().contains(QStringLiteral("\"b.txt\"")));
    EXPECT_TRUE(QFile::exists(InBox(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFile::exists(InBox(QStringLiteral("b.txt"))));
}

TEST_F(RoomGestureTest, TheTrashOrAFolderThrownWithItsTargetDoesNothing) {
    struct Case {
        const char* name;
        const char* thrown;
        std::vector<const char*> selected;
    };
    const Case cases[] = {
        {"the Trash at a folder", "trash", {}},
        {"a folder with the item it hits", "a.txt", {"a.txt", "Box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room.reset();
        questions.clear();
        StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
                   {"trash", UprightLayoutAt(-6, TileY, 0)},
                   {"a.txt", UprightLayoutAt(-6, TileY, 0.0f + 4)},
                   {"b.txt", UprightLayoutAt(6, TileY, 6)}});
        TIconItem* thrown = QString(c.thrown) == "trash" ? Trash() : ItemNamed(c.thrown);
        std::vector<TIconItem*> selection;
        for (const char* name : c.selected)
            selection.push_back(ItemNamed(name));
        Select(selection);
        // Straight at the folder, whichever row it starts on.
        const QVector3D from = PositionOf(thrown);
        const QVector3D to = PositionOf(ItemNamed("Box"));
        const QVector3D along = (to - from).normalized() * 20.0f;
        Throw(thrown, {along.x(), 0, along.z()});
        Fly(3.0);
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_TRUE(QDir(desktop + QStringLiteral("/Box")).isEmpty());
        EXPECT_EQ(room->IconItems->Count(), 4);
    }
}

TEST_F(RoomGestureTest, ATossedDeleteIsUndoneThroughTheTrash) {
    StartRoom({{"trash", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-6, TileY, 0)},
               {"Box", UprightLayoutAt(6, TileY, -6)}});
    const TItemLayout before = ItemNamed("a.txt")->GetLayout();
    Throw(ItemNamed("a.txt"), {20.0f, 0, 0});
    Fly(3.0);
    // The item leaves the room when the folder's watch reports the file gone, which may take
    // more than one pass of the event loop on a busy machine.
    lumiroom::test::WaitFor([&] { return ItemNamed("a.txt") == nullptr; });
    ASSERT_EQ(ItemNamed("a.txt"), nullptr);
    ASSERT_TRUE(room->CanUndo());
    room->Undo();
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFile::exists(TrashFiles() + QStringLiteral("/a.txt")));
    ASSERT_NE(ItemNamed("a.txt"), nullptr);
    // Back on the line it was thrown along: the undo keeps the place the item had when the
    // delete ran. That runs from the event loop after the hit, so the item may have slid a
    // little further meanwhile (more in a slow build), never off its line by a tile.
    const TMatrix4 back = ItemNamed("a.txt")->GetMatrix();
    EXPECT_NEAR(back[14], before.Matrix[14], 1.0f);
}

TEST_F(RoomGestureTest, TheTargetLightsUpWhileAnItemFliesAtItAndGoesOutAfter) {
    StartRoom({{"Box", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-6, TileY, 0)},
               {"trash", UprightLayoutAt(6, TileY, -6)}});
    answer = false;
    TIconItem* box = ItemNamed("Box");
    Throw(ItemNamed("a.txt"), {20.0f, 0, 0});
    bool lit = false;
    for (int frame = 0; frame < 30 && !lit; ++frame) {
        room->Step(1.0 / 60.0);
        lit = box->GLObject->PictureBrightness() > 1.0f;
    }
    EXPECT_TRUE(lit) << "the folder never showed that it takes the item";
    Fly(3.0);
    EXPECT_FLOAT_EQ(box->GLObject->PictureBrightness(), 1.0f);
}

TEST_F(RoomGestureTest, AClickOnAnItemLyingAgainstTheTrashLeavesItAlone) {
    StartRoom({{"trash", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-1.1f, TileY, 0)},
               {"Box", UprightLayoutAt(6, TileY, -6)}});
    const QPoint at = ScreenOf(PositionOf(ItemNamed("a.txt")) + QVector3D(-0.3f, 0, 0));
    *now += 1.0;
    room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), *now);
    ASSERT_EQ(room->MousePick->PickedBody(), ItemNamed("a.txt")->Body.get());
    room->Step(1.0 / 60.0);
    room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), *now + 0.1);
    Fly(2.0);
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/a.txt")));
    ASSERT_NE(ItemNamed("a.txt"), nullptr);
    EXPECT_TRUE(ItemNamed("a.txt")->Selected) << "a click selects, as ever";
}

TEST_F(RoomGestureTest, AnItemPushedAgainstTheTrashByHandAndLetGoThereGoesToTheTrash) {
    StartRoom({{"trash", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-3, TileY, 0)},
               {"Box", UprightLayoutAt(6, TileY, -6)}});
    TIconItem* trash = Trash();
    const QPoint at = ScreenOf(PositionOf(ItemNamed("a.txt")));
    const QPoint past = ScreenOf(PositionOf(trash));
    *now += 1.0;
    room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), *now);
    bool lit = false;
    for (int step = 1; step <= 90; ++step) {
        *now += 1.0 / 60;
        const int x = at.x() + (past.x() - at.x()) * std::min(step, 60) / 60;
        room->Pointer->MouseMove(Qt::LeftButton, Qt::NoModifier, x, at.y(), *now);
        room->Step(1.0 / 60);
        lit = lit || trash->GLObject->PictureBrightness() > 1.0f;
    }
    EXPECT_TRUE(lit) << "the Trash never showed that it takes the item";
    room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, past.x(), at.y(), *now);
    Fly(3.0);
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/a.txt")));
}

TEST_F(RoomGestureTest, AMouseFlickAtTheTrashSendsTheItemThereAtTenFramesASecond) {
    StartRoom({{"trash", UprightLayoutAt(0, TileY, 0)},
               {"a.txt", UprightLayoutAt(-4, TileY, 2)},
               {"Box", UprightLayoutAt(6, TileY, -6)}});
    const QPoint at = ScreenOf(PositionOf(ItemNamed("a.txt")));
    const QPoint to = ScreenOf(PositionOf(Trash()));
    *now += 1.0;
    double t = *now;
    room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), t);
    room->Step(1.0 / 60);
    for (int step = 1; step <= 6; ++step) {
        t += 0.012;
        room->Pointer->MouseMove(Qt::LeftButton, Qt::NoModifier,
                                 at.x() + (to.x() - at.x()) * step / 12,
                                 at.y() + (to.y() - at.y()) * step / 12, t);
    }
    room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, at.x() + (to.x() - at.x()) / 2,
                           at.y() + (to.y() - at.y()) / 2, t);
    // Ten frames a second, as a busy machine draws them: the item meets the Trash and bounces
    // off it between two frames.
    for (int frame = 0; frame < 30; ++frame) {
        room->Step(0.1);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/a.txt")));
}

// Mouse throws through the room's pointer in its own 640 x 480 view: how fast they leave the
// hand, measured against the speed that counts as a hit.
TEST_F(RoomGestureTest, AFlickOfTheMouseThrowsFasterThanAHitAndAPushStaysUnder) {
    StartRoom({{"a.txt", UprightLayoutAt(-6, TileY, 0)},
               {"trash", UprightLayoutAt(6, TileY, -6)},
               {"Box", UprightLayoutAt(6, TileY, 6)}});
    struct Move {
        const char* name;
        int pixels;     // to the right
        double seconds; // over this time, in ten steps
        bool hit;
    };
    const Move moves[] = {
        {"a flick: 150 pixels in a tenth of a second", 150, 0.1, true},
        {"a brisk throw: 300 pixels in a quarter second", 300, 0.25, true},
        {"a push: 40 pixels in half a second", 40, 0.5, false},
    };
    now = 1000.0;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        TIconItem* item = ItemNamed("a.txt");
        const float zero[3] = {0, 0, 0};
        TMatrix4 home = MatrixAt({-6, TileY, 0});
        NewtonBodySetMatrix(item->Body, home.data());
        NewtonBodySetVelocity(item->Body, zero);
        RunFrames(0.5);
        const QPoint at = ScreenOf(PositionOf(item));
        *now += 1.0;
        double t = *now;
        room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), t);
        ASSERT_EQ(room->MousePick->PickedBody(), item->Body.get());
        for (int step = 1; step <= 10; ++step) {
            t += m.seconds / 10;
            room->Pointer->MouseMove(Qt::LeftButton, Qt::NoModifier, at.x() + m.pixels * step / 10,
                                     at.y(), t);
        }
        room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, at.x() + m.pixels, at.y(), t);
        TVec3 v;
        NewtonBodyGetVelocity(item->Body, v.data());
        const float across = std::hypot(v[0], v[2]);
        std::printf("%s: %.1f units a second\n", m.name, across);
        EXPECT_EQ(across >= TRoomToss::TossHitSpeed, m.hit) << across;
        Fly(3.0);
    }
}

class RoomPileGestureTest : public RoomTest {
protected:
    RoomPileGestureTest() { now = 1000.0; }

    // A desktop of `count` files "p00.txt" ... stacked into one pile of tiles at the middle.
    std::vector<TIconItem*> StartPile(int count, std::uint8_t type = 0, float size = 1.1f) {
        std::vector<std::pair<QString, TItemLayout>> places{
            {"trash", UprightLayoutAt(8, TileY, 8)}};
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("p%1.txt").arg(i, 2, 10, QChar('0'));
            Touch(name);
            places.push_back({name, UprightLayoutAt(-8.0f + 0.8f * float(i % 10) * 2,
                                                    TileY + (type ? size / 2 : 0),
                                                    -6.0f + 2.0f * float(i / 10), type, size)});
        }
        WriteLayout(places);
        Start();
        RunFrames(2.0);
        std::vector<TIconItem*> pile;
        for (int i = 0; i < count; ++i)
            pile.push_back(ItemNamed(QStringLiteral("p%1.txt").arg(i, 2, 10, QChar('0'))));
        Select(pile);
        room->Pointer->ContextBody = nullptr;
        room->StackIcons();
        Select({});
        RunFrames(1.0);
        return pile;
    }
    int AwakeCount() const {
        int awake = 0;
        for (TIconItem* item : room->AllItems())
            awake += NewtonBodyGetSleepingState(item->Body) ? 0 : 1;
        return awake;
    }
    // How far the pile's items stand off its bottom item's axis, at most.
    static float OffAxis(const std::vector<TIconItem*>& pile) {
        const TMatrix4 base = pile.front()->GetMatrix();
        float off = 0;
        for (TIconItem* item : pile) {
            const TMatrix4 m = item->GetMatrix();
            off = std::max(off, std::hypot(m[12] - base[12], m[14] - base[14]));
        }
        return off;
    }
};

TEST_F(RoomPileGestureTest, AWokenPileOfTwentyStandsAgainAndTheRoomSleeps) {
    const std::vector<TIconItem*> pile = StartPile(20);
    // Bottom first, as StackIcons laid it.
    std::vector<TIconItem*> order = pile;
    std::sort(order.begin(), order.end(),
              [](TIconItem* a, TIconItem* b) { return a->GetMatrix()[13] < b->GetMatrix()[13]; });
    ASSERT_LT(OffAxis(order), 0.01f);
    struct Wake {
        const char* name;
        TVec3 push; // given to the item at `index` of the pile, bottom first
        int index;
    };
    const Wake wakes[] = {
        {"every item woken, no push", {0, 0, 0}, 0},
        {"a nudge of the bottom item", {1.5f, 0, 0}, 0},
        {"a knock halfway up", {0.8f, 0, 0.4f}, 10},
    };
    for (const Wake& w : wakes) {
        SCOPED_TRACE(w.name);
        for (TIconItem* item : order)
            NewtonWorldUnfreezeBody(room->World.get(), item->Body);
        if (w.push != TVec3{0, 0, 0})
            NewtonBodySetVelocity(order[std::size_t(w.index)]->Body, w.push.data());
        RunFrames(10.0);
        EXPECT_LT(OffAxis(order), 0.05f * 1.1f) << "the pile swayed over";
        EXPECT_EQ(AwakeCount(), 0) << "the pile never came to rest";
        const TMatrix4 top = order.back()->GetMatrix();
        EXPECT_GT(top[5], std::cos(2.0f * 3.14159265f / 180.0f)) << "the top item tilts";
    }
    now = 1000.0;
    room->LastActivity = *now - 100;
    EXPECT_TRUE(room->SleepDue(true));
}

TEST_F(RoomPileGestureTest, ThePileGrabbedByItsBottomItemMovesAsOne) {
    // Cubes, so that the bottom item shows a face to grab below the others.
    const std::vector<TIconItem*> pile = StartPile(4, 1, 1.1f);
    std::vector<TIconItem*> order = pile;
    std::sort(order.begin(), order.end(),
              [](TIconItem* a, TIconItem* b) { return a->GetMatrix()[13] < b->GetMatrix()[13]; });
    std::vector<QVector3D> before;
    for (TIconItem* item : order)
        before.push_back(PositionOf(item));
    // The middle of the bottom cube's side that faces the camera (at x = 0, z = 9) most.
    const QVector3D toCamera =
        QVector3D(0, 0, 9) - QVector3D(before.front().x(), 0, before.front().z());
    const QVector3D side = std::fabs(toCamera.x()) > std::fabs(toCamera.z())
                               ? QVector3D(toCamera.x() > 0 ? 0.54f : -0.54f, 0, 0)
                               : QVector3D(0, 0, toCamera.z() > 0 ? 0.54f : -0.54f);
    const QPoint at = ScreenOf(before.front() + side);
    *now += 1.0;
    room->Pointer->MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y(), *now);
    ASSERT_EQ(room->MousePick->PickedBody(), order.front()->Body.get());
    // Slowly to the right, and let go without a throw.
    for (int step = 1; step <= 60; ++step) {
        *now += 1.0 / 60;
        room->Pointer->MouseMove(Qt::LeftButton, Qt::NoModifier, at.x() + step * 2, at.y(), *now);
        room->Step(1.0 / 60.0);
    }
    for (int step = 0; step < 30; ++step) {
        *now += 1.0 / 60;
        room->Step(1.0 / 60.0);
    }
    room->Pointer->MouseUp(Qt::LeftButton, Qt::NoModifier, at.x() + 120, at.y(), *now);
    RunFrames(5.0);
    const QVector3D moved = PositionOf(order.front()) - before.front();
    EXPECT_GT(moved.length(), 1.0f) << "the pile was not dragged";
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        const QVector3D shift = PositionOf(order[i]) - before[i];
        EXPECT_LT(
            (QVector3D(shift.x(), 0, shift.z()) - QVector3D(moved.x(), 0, moved.z())).length(),
            0.1f)
            << "an item stayed behind or slid off";
        EXPECT_NEAR(shift.y(), 0.0f, 0.05f) << "an item fell off the pile";
    }
    EXPECT_EQ(AwakeCount(), 0);
}

TEST_F(RoomPileGestureTest, TheWheelLiftsAPileOfFiveOneByOneNamingEachAndPutsItBackInOrder) {
    const std::vector<TIconItem*> pile = StartPile(5);
    std::vector<TIconItem*> order = pile;
    std::sort(order.begin(), order.end(),
              [](TIconItem* a, TIconItem* b) { return a->GetMatrix()[13] < b->GetMatrix()[13]; });
    std::vector<TMatrix4> before;
    for (TIconItem* item : order)
        before.push_back(item->GetMatrix());
    const QPoint at = ScreenOf(PositionOf(order.back()));
    now = 1000.0;
    room->Pointer->MouseMove(Qt::NoButton, Qt::NoModifier, at.x(), at.y(), *now);
    room->Step(1.0 / 60.0);
    const auto lifted = [&] {
        std::vector<int> up;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i]->GetMatrix()[13] > before[i][13] + 0.5f)
                up.push_back(int(i));
        return up;
    };
    // Each notch lifts the next item from the top; the one uncovered says its name.
    for (int notch = 1; notch <= 4; ++notch) {
        SCOPED_TRACE(notch);
        *now += 0.3;
        ASSERT_TRUE(room->PileGestures->Wheel(1, at));
        room->Step(1.0 / 60.0);
        std::vector<int> expected;
        for (int i = 5 - notch; i < 5; ++i)
            expected.push_back(i);
        EXPECT_EQ(lifted(), expected);
        EXPECT_EQ(room->TitleText, order[std::size_t(4 - notch)]->DisplayName);
    }
    // The bottom item never lifts; the wheel the other way puts the last lifted back.
    *now += 0.3;
    room->PileGestures->Wheel(1, at);
    EXPECT_EQ(lifted().size(), 4u);
    *now += 0.3;
    room->PileGestures->Wheel(-1, at);
    room->Step(1.0 / 60.0);
    EXPECT_EQ(lifted(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(room->TitleText, order[1]->DisplayName);
    // A pause puts everything back, in order, at rest.
    for (int frame = 0; frame < 4 * 60; ++frame) {
        *now += 1.0 / 60;
        room->Step(1.0 / 60.0);
    }
    EXPECT_FALSE(room->PileGestures->Leafing());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TMatrix4 m = order[i]->GetMatrix();
        EXPECT_NEAR(m[12], before[i][12], 1e-3f);
        EXPECT_NEAR(m[13], before[i][13], 1e-3f);
        EXPECT_NEAR(m[14], before[i][14], 1e-3f);
    }
    EXPECT_EQ(AwakeCount(), 0);
}

TEST_F(RoomPileGestureTest, LeavingThePileWhileLeafingPutsItBack) {
    const std::vector<TIconItem*> pile = StartPile(3);
    const QPoint at = ScreenOf(PositionOf(pile.back()));
    now = 1000.0;
    room->Pointer->MouseMove(Qt::NoButton, Qt::NoModifier, at.x(), at.y(), *now);
    room->Step(1.0 / 60.0);
    ASSERT_TRUE(room->PileGestures->Wheel(2, at));
    EXPECT_EQ(room->PileGestures->Lifted(), 2);
    room->Pointer->MouseMove(Qt::NoButton, Qt::NoModifier, at.x() + 200, at.y(), *now);
    room->Step(1.0 / 60.0);
    EXPECT_FALSE(room->PileGestures->Leafing());
}

TEST(RoomStacks, FindsItemsLyingLevelAndCentredOnEachOther) {
    const auto tile = [](float x, float y, float z, float tiltDegrees = 0) {
        const float a = tiltDegrees * 3.14159265f / 180;
        TStackBody body;
        body.Matrix = {1, 0, 0, 0, 0, std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a),
                       0, x, y, z, 1};
        body.Size = 1.0f;
        body.Height = 0.1f;
        return body;
    };
    struct Case {
        const char* name;
        std::vector<TStackBody> bodies;
        std::vector<std::vector<int>> stacks;
    };
    const float y0 = RoomFloorTop + 0.05f;
    const Case cases[] = {
        {"three in a pile, listed top first",
         {tile(0, y0 + 0.2f, 0), tile(0, y0 + 0.1f, 0), tile(0, y0, 0)},
         {{2, 1, 0}}},
        {"side by side on the floor", {tile(0, y0, 0), tile(1.2f, y0, 0)}, {}},
        {"off the axis by more than a third", {tile(0, y0, 0), tile(0.35f, y0 + 0.1f, 0)}, {}},
        {"a tilted one on top", {tile(0, y0, 0), tile(0, y0 + 0.1f, 0, 30)}, {}},
        {"hovering above", {tile(0, y0, 0), tile(0, y0 + 0.5f, 0)}, {}},
        {"two on one base: the better centred",
         {tile(0, y0, 0), tile(0.2f, y0 + 0.1f, 0), tile(-0.05f, y0 + 0.1f, 0)},
         {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindStacks(c.bodies), c.stacks);
    }
}

} // namespace
