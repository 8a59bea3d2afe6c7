// The room without a window: its items as the desktop folder changes, the layout file, the sleep
// rule with the test's clock, and the pointer through the room's own recorded view.
#include "RoomFixture.h"

#include "physics/NewtonMousePick.h"
#include "physics/unitNewtonImport.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "scene/unitSharedPictures.h"
#include "support/QtPrinters.h"

#include <QDir>

#include <cmath>

#include <QFile>
#include <gtest/gtest.h>

namespace {

using lumiroom::test::RoomTest;
using lumiroom::test::UprightLayoutAt;

TEST_F(RoomTest, EveryEntryGetsAnItemThatComesAndGoesWithIt) {
    Touch("a.txt");
    Touch("b.txt");
    QDir(desktop).mkdir("folder");
    Start();
    // The Trash and the three entries of the folder.
    EXPECT_EQ(room->IconItems->Count(), 4);
    ASSERT_NE(ItemNamed("a.txt"), nullptr);
    EXPECT_EQ(ItemNamed("a.txt")->DisplayName, "a.txt");
    EXPECT_TRUE(errors.isEmpty());

    // A new file appears as an item with a record in the open layout; a deleted
    // one goes with its record.
    Touch("c.txt");
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ItemNamed("c.txt") != nullptr; }));
    const QByteArray key = QFile::encodeName(desktop + "/c.txt");
    EXPECT_GE(room->JvSimpleXML1.LayoutIndexOf(key), 0);
    ASSERT_TRUE(QFile::remove(desktop + "/c.txt"));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ItemNamed("c.txt") == nullptr; }));
    EXPECT_EQ(room->JvSimpleXML1.LayoutIndexOf(key), -1);
    EXPECT_NE(ItemNamed("a.txt"), nullptr) << "the other items stay";
    EXPECT_NE(ItemNamed("b.txt"), nullptr);
    EXPECT_EQ(room->IconItems->Count(), 4);
}

TEST_F(RoomTest, PlacesComeFromTheLayoutFileAndAreSavedAtTheEnd) {
    Touch("a.txt");
    Touch("b.txt");
    // "a.txt" has a record: a cube of size 2 resting at (8, 1.05, -8), out of
    // reach of "b.txt", which has none and starts at a random place with x and
    // z in -5 .. 4.9, 10 to 12 units up. The Trash rests in another corner, where
    // "b.txt" cannot land on it.
    const QByteArray path = QFile::encodeName(desktop + "/a.txt");
    QFile file(appDir + "Items.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Anything>\r\n  <Item Path=\"" +
               path +
               "\" IconType=\"1\" IconSize=\"20\" Front_0=\"1\" Up_1=\"1\" Right_2=\"1\" "
               "Position_0=\"8\" Position_1=\"1.05\" Position_2=\"-8\" Position_3=\"1\"/>\r\n"
               "  <Item Path=\"trash:///\" IconType=\"0\" IconSize=\"10\" Front_0=\"1\" "
               "Up_1=\"1\" Right_2=\"1\" Position_0=\"-8\" Position_1=\"0.1\" "
               "Position_2=\"8\" Position_3=\"1\"/>\r\n"
               "</Anything>\r\n");
    file.close();
    Start();
    TIconItem* a = ItemNamed("a.txt");
    TIconItem* b = ItemNamed("b.txt");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->IconType, 1);
    EXPECT_FLOAT_EQ(a->IconSize, 2.0f);
    const TMatrix4 m = a->GetMatrix();
    EXPECT_NEAR(m[12], 8.0f, 1e-4);
    EXPECT_NEAR(m[14], -8.0f, 1e-4);
    const TMatrix4 n = b->GetMatrix();
    EXPECT_GE(n[13], 10.0f);
    EXPECT_LT(n[13], 12.0f);
    EXPECT_FLOAT_EQ(b->IconSize, room->Config.DefaultIconSize);

    // Frames copy bodies to scene objects; after the drop everything rests.
    for (int i = 0; i < 240; ++i)
        room->Step(1.0 / 60);
    EXPECT_NEAR(b->GLObject->Matrix()[13], 0.1f, 0.03f) << "the tile rests on the floor";
    EXPECT_NEAR(a->GLObject->Matrix()[12], 8.0f, 0.05f);

    room.reset(); // the room's end saves the layout
    const QByteArray xml = ItemsXml();
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Lumiroom_Items>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("Path=\"" + path + "\" IconType=\"1\" IconSize=\"20\""));
    EXPECT_TRUE(xml.contains(QFile::encodeName(desktop + "/b.txt")));
}

TEST_F(RoomTest, ItemsCastShadowsOnlyWhenShadowsWereOnAtTheirCreation) {
    Touch("a.txt");
    Start();
    const auto casts = [&](const TIconItem* item) {
        for (const TGLShadowOccluder& o : room->GL_Shadow->Occluders())
            if (o.Caster == item->GLObject)
                return true;
        return false;
    };
    ASSERT_TRUE(room->GL_Shadow->Active);
    EXPECT_TRUE(casts(ItemNamed("a.txt")));
    room->Config.SetLightingShadow(false);
    Touch("b.txt");
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ItemNamed("b.txt") != nullptr; }));
    room->Config.SetLightingShadow(true);
    EXPECT_FALSE(casts(ItemNamed("b.txt")));
    EXPECT_TRUE(casts(ItemNamed("a.txt")));
}

TEST_F(RoomTest, AnUnreadableLayoutFileIsKeptAndReportedOnce) {
    Touch("a.txt");
    QFile file(appDir + "Items.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Lumiroom_Items><Item Path=\"x\"</Lumiroom_Items>");
    file.close();
    Start();
    EXPECT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(room->IconItems->Count(), 2) << "the program starts all the same";
    EXPECT_TRUE(QFile::exists(appDir + "Items.xml.unreadable"));
}

TEST_F(RoomTest, LoadingAProfileLeavesItemsXmlAsTheOpenDocument) {
    Touch("a.txt");
    Start();
    // "Items.xml" knows nothing of a.txt yet; a profile places it at x = -7.
    room->SaveLayout("Items");
    TIconItem* a = ItemNamed("a.txt");
    ASSERT_NE(a, nullptr);
    const QByteArray key = QFile::encodeName(desktop + "/a.txt");
    QFile items(appDir + "Items.xml");
    ASSERT_TRUE(items.open(QIODevice::ReadOnly));
    const QByteArray before = items.readAll();
    items.close();
    TLayoutDocument profile;
    TItemLayout placed = UprightLayoutAt(-7, 0.1f, 7, 1, 2.0f);
    profile.Rebuild({{key, placed}});
    QDir().mkpath(appDir + "Profile");
    ASSERT_TRUE(profile.SaveToFile(appDir + "Profile/Home.xml").Ok);

    room->LoadLayout(appDir + "Profile/Home");
    a = ItemNamed("a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->IconType, 1);
    EXPECT_NEAR(a->GetMatrix()[12], -7.0f, 1e-4);
    // The open document is the current arrangement again, unchanged on disk.
    ASSERT_TRUE(items.open(QIODevice::ReadOnly));
    EXPECT_EQ(items.readAll(), before);
    EXPECT_EQ(room->JvSimpleXML1.ToBytes(), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(RoomTest, ARoomThatNeverLoadedLeavesTheArrangementAlone) {
    Touch("a.txt");
    QFile file(appDir + "Items.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray saved =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Lumiroom_Items>\r\n"
        "  <Item Path=\"" +
        QFile::encodeName(desktop + "/a.txt") +
        "\" IconType=\"1\" IconSize=\"20\"/>\r\n</Lumiroom_Items>\r\n";
    file.write(saved);
    file.close();
    Make();
    room.reset(); // never loaded
    EXPECT_EQ(ItemsXml(), saved);
}

// The rule alone, ticked with the test's clock: asleep once quiet past the limit (a negative
// limit reads as 0) and a picture was shown since the wake; never while the user holds something.
TEST_F(RoomTest, TheSleepRuleFollowsTheClockItWasGiven) {
    now = 1000.0;
    Start();
    struct Case {
        int limit;
        double quiet;
        bool pictureShown;
        bool due;
    };
    for (const Case& c :
         {Case{90, 89.0, true, false}, Case{90, 91.0, true, true}, Case{90, 91.0, false, false},
          Case{0, 0.05, true, true}, Case{-5, 0.05, true, true}, Case{-5, 0.0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", quiet " << c.quiet);
        room->Config.RanderingAutoSleep = c.limit;
        *now = 1000.0;
        room->Touch();
        *now += c.quiet;
        EXPECT_EQ(room->SleepDue(c.pictureShown), c.due);
    }

    // A band held still past the limit keeps the room awake, and counts as activity.
    room->Config.RanderingAutoSleep = 10;
    *now = 2000.0;
    room->Touch();
    const QPoint wall(5, 5); // the back wall's top corner: nothing to grab
    room->Pointer->MouseDown(Qt::LeftButton, {}, wall.x(), wall.y());
    ASSERT_TRUE(room->Pointer->Holding());
    *now += 60.0;
    EXPECT_FALSE(room->SleepDue(true)) << "nothing the user holds is put to sleep";
    EXPECT_DOUBLE_EQ(room->LastActivity, *now);
    room->Pointer->MouseUp(Qt::LeftButton, {}, wall.x(), wall.y());
    *now += 11.0;
    EXPECT_TRUE(room->SleepDue(true));
}

// Without a window the room picks through frames it records itself: an item is grabbed where
// the picture shows it, follows the pointer and is thrown with the pointer's speed.
TEST_F(RoomTest, AnItemIsGrabbedAndThrownThroughTheRoomsOwnView) {
    Touch("a.txt");
    WriteLayout({{"a.txt", UprightLayoutAt(-4.0f, 0.05f, 0.0f, 0, 2.0f)},
                 {"trash", UprightLayoutAt(-8.0f, 0.05f, 8.0f, 0, 1.0f)}});
    now = 100.0; // a press this soon after the pointer was made would be a double-click's
    Start();
    RunFrames(0.5);
    TIconItem* a = ItemNamed("a.txt");
    ASSERT_NE(a, nullptr);
    const QVector3D start = PositionOf(a);
    const QPoint from = ScreenOf(start);
    *now += 1.0;
    room->Pointer->MouseDown(Qt::LeftButton, {}, from.x(), from.y(), *now);
    ASSERT_EQ(room->MousePick->PickedBody(), a->Body.get())
        << "pressed at " << from.x() << ", " << from.y();
    // A flick to the right: 200 pixels in a tenth of a second, then let go.
    for (int i = 1; i <= 5; ++i) {
        *now += 0.02;
        room->Pointer->MouseMove(Qt::LeftButton, {}, from.x() + 40 * i, from.y(), *now);
        room->Step(1.0 / 60.0);
    }
    room->Pointer->MouseUp(Qt::LeftButton, {}, from.x() + 200, from.y(), *now);
    EXPECT_EQ(room->MousePick->PickedBody(), nullptr);
    RunFrames(3.0);
    const QVector3D end = PositionOf(a);
    EXPECT_GT(end.x(), start.x() + 3.0f) << "thrown to the right, as the pointer went";
    EXPECT_LT(end.y(), 1.0f) << "it lands on the floor";
}

// The band selects what the room's own picture shows inside it, nearest first; hovering an item
// shows its name in the caption, kept inside the view.
TEST_F(RoomTest, TheBandAndTheCaptionWorkWithoutAWindow) {
    Touch("near.txt");
    Touch("far.txt");
    Touch("out.txt");
    WriteLayout({{"near.txt", UprightLayoutAt(4.0f, 0.05f, 3.0f, 0, 1.5f)},
                 {"far.txt", UprightLayoutAt(4.0f, 0.05f, -3.0f, 0, 1.5f)},
                 {"out.txt", UprightLayoutAt(-5.0f, 0.05f, 0.0f, 0, 1.5f)},
                 {"trash", UprightLayoutAt(-8.0f, 0.05f, 8.0f, 0, 1.0f)}});
    now = 100.0;
    Start();
    RunFrames(0.5);
    *now += 1.0;
    const QPoint corner1 = ScreenOf(QVector3D(2.0f, 0.0f, -5.0f));
    const QPoint corner2 = ScreenOf(QVector3D(6.5f, 0.0f, 5.0f));
    room->Pointer->MouseDown(Qt::LeftButton, {}, corner1.x(), corner1.y());
    ASSERT_TRUE(room->Pointer->SelectBoxActive) << "the press must land on bare floor";
    room->Pointer->MouseMove(Qt::LeftButton, {}, corner2.x(), corner2.y());
    room->Pointer->MouseUp(Qt::LeftButton, {}, corner2.x(), corner2.y());
    ASSERT_EQ(room->Pointer->SelectList().size(), 2u);
    EXPECT_EQ(room->Pointer->SelectList()[0], ItemNamed("near.txt")) << "nearest first";
    EXPECT_EQ(room->Pointer->SelectList()[1], ItemNamed("far.txt"));
    EXPECT_FALSE(ItemNamed("out.txt")->Selected);

    // Hover: the frame's hover test finds the item under the pointer.
    room->SetOwnViewSize(QSize(640, 400));
    const QPoint over = ScreenOf(PositionOf(ItemNamed("out.txt")));
    room->Pointer->MouseMove(Qt::NoButton, {}, over.x(), over.y());
    room->Step(1.0 / 60.0);
    EXPECT_EQ(room->Pointer->EnteredBody, ItemNamed("out.txt")->Body.get());
    EXPECT_EQ(room->TitleText, "out.txt");
    ASSERT_TRUE(room->GL_TitleSprite->Visible());
    const float half = room->GL_TitleSprite->Width / 2;
    EXPECT_GE(room->GL_TitleSprite->Position().x(), half);
    EXPECT_LE(room->GL_TitleSprite->Position().x(), 640 - half);
}

// A room whose items all rest is not stepped, yet anything that wakes a body moves on as before,
// and the hover test still runs on the resting room.
TEST_F(RoomTest, ARestingRoomSkipsTheWorldStepButWokenItemsMoveOn) {
    Touch("a.txt");
    Touch("b.txt");
    WriteLayout({{"a.txt", UprightLayoutAt(-4.0f, 0.05f, 0.0f, 0, 1.5f)},
                 {"b.txt", UprightLayoutAt(4.0f, 0.05f, 0.0f, 0, 1.5f)},
                 {"trash", UprightLayoutAt(-8.0f, 0.05f, 8.0f, 0, 1.0f)}});
    now = 100.0;
    Start();
    RunFrames(6.0);
    ASSERT_FALSE(room->AnyBodyAwake()) << "the items must have come to rest";
    TIconItem* a = ItemNamed("a.txt");
    TIconItem* b = ItemNamed("b.txt");
    const QVector3D rested = PositionOf(b);

    // Lifted into the air while everything sleeps: it wakes and falls back to the floor.
    float matrix[16];
    NewtonBodyGetMatrix(a->Body.get(), matrix);
    matrix[13] = 6.0f;
    NewtonBodySetMatrix(a->Body.get(), matrix);
    EXPECT_TRUE(room->AnyBodyAwake());
    room->Step(1.0 / 60.0);
    EXPECT_GT(PositionOf(a).y(), 4.0f) << "the scene object follows the lifted body";
    RunFrames(3.0);
    EXPECT_LT(PositionOf(a).y(), 1.0f) << "it falls although the room was at rest";
    EXPECT_LT((PositionOf(b) - rested).length(), 1e-3f) << "the other item stays where it was";

    // Held: the held item follows the pointer over a room at rest.
    RunFrames(6.0);
    ASSERT_FALSE(room->AnyBodyAwake());
    *now += 1.0;
    const QPoint from = ScreenOf(PositionOf(b));
    room->Pointer->MouseDown(Qt::LeftButton, {}, from.x(), from.y(), *now);
    ASSERT_EQ(room->MousePick->PickedBody(), b->Body.get());
    for (int i = 1; i <= 20; ++i) {
        *now += 0.02;
        room->Pointer->MouseMove(Qt::LeftButton, {}, from.x(), from.y() - 10 * i, *now);
        room->Step(1.0 / 60.0);
    }
    EXPECT_GT((PositionOf(b) - rested).length(), 1.0f) << "the held item follows the pointer";
    room->Pointer->MouseUp(Qt::LeftButton, {}, from.x(), from.y() - 200, *now);
    RunFrames(6.0);

    // Hovering the resting room still finds the item under the pointer.
    ASSERT_FALSE(room->AnyBodyAwake());
    const QPoint over = ScreenOf(PositionOf(a));
    room->Pointer->MouseMove(Qt::NoButton, {}, over.x(), over.y());
    room->Step(1.0 / 60.0);
    EXPECT_EQ(room->Pointer->EnteredBody, a->Body.get());
    EXPECT_EQ(room->TitleText, "a.txt");
}

// Items whose pictures have the same pixels share one picture (one layer on the GPU); a picture
// whose pixels went to the GPU is still found by them, and one nobody holds is made anew.
TEST_F(RoomTest, ItemsOfTheSamePictureShareIt) {
    Touch("a.txt");
    Touch("b.txt");
    ASSERT_TRUE(QDir(desktop).mkdir("folder"));
    Start();
    const TIconItem* a = ItemNamed("a.txt");
    const TIconItem* b = ItemNamed("b.txt");
    const TIconItem* folder = ItemNamed("folder");
    ASSERT_TRUE(a && b && folder);
    const auto& shared = a->GLObject->IconMaterial.Texture.Picture();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, b->GLObject->IconMaterial.Texture.Picture());
    EXPECT_NE(shared, folder->GLObject->IconMaterial.Texture.Picture());

    TSharedPictures pictures;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue = red.copy();
    blue.setPixelColor(3, 3, Qt::blue);
    auto held = pictures.Share(red);
    EXPECT_EQ(pictures.Share(red.copy()), held) << "equal pixels, another image";
    EXPECT_NE(pictures.Share(blue), held) << "one pixel differs";
    held->Uploaded(); // the pixels are on the GPU alone now
    ASSERT_TRUE(held->Image().isNull());
    EXPECT_EQ(pictures.Share(red.copy()), held);
    EXPECT_EQ(pictures.Share(QImage()), nullptr);
    const std::uint64_t serial = held->Serial();
    held.reset();
    const auto again = pictures.Share(red);
    EXPECT_NE(again->Serial(), serial) << "nobody held it: a new picture";
    EXPECT_FALSE(again->Image().isNull());
}

// Escape (TRoomPointer::Cancel) ends what the pointer holds: a band ends without selecting what
// it covered, a held item is let go without a throw, and the selection empties.
TEST_F(RoomTest, CancelEndsTheBandAndTheGrabAndEmptiesTheSelection) {
    Touch("a.txt");
    Touch("b.txt");
    WriteLayout({{"a.txt", UprightLayoutAt(-4.0f, 0.05f, 0.0f, 0, 2.0f)},
                 {"b.txt", UprightLayoutAt(4.0f, 0.05f, 0.0f, 0, 2.0f)},
                 {"trash", UprightLayoutAt(-8.0f, 0.05f, 8.0f, 0, 1.0f)}});
    now = 100.0;
    Start();
    RunFrames(0.5);
    *now += 1.0;
    room->SelectAll();
    EXPECT_EQ(room->Pointer->SelectList().size(), 3u);

    // A band over b.txt, cancelled before the release: nothing is selected.
    const QPoint from = ScreenOf(QVector3D(2.0f, 0.0f, -2.5f));
    const QPoint to = ScreenOf(QVector3D(6.0f, 0.0f, 2.5f));
    room->Pointer->MouseDown(Qt::LeftButton, {}, from.x(), from.y());
    ASSERT_TRUE(room->Pointer->SelectBoxActive);
    room->Pointer->MouseMove(Qt::LeftButton, {}, to.x(), to.y());
    room->Pointer->Cancel();
    EXPECT_FALSE(room->Pointer->SelectBoxActive);
    room->Pointer->MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    EXPECT_TRUE(room->Pointer->SelectList().empty());

    // A grab of a.txt, cancelled mid-flick: the release throws nothing.
    TIconItem* a = ItemNamed("a.txt");
    const QVector3D start = PositionOf(a);
    const QPoint at = ScreenOf(start);
    *now += 1.0;
    room->Pointer->MouseDown(Qt::LeftButton, {}, at.x(), at.y(), *now);
    ASSERT_EQ(room->MousePick->PickedBody(), a->Body.get());
    room->SelectAll();
    room->Pointer->Cancel();
    EXPECT_EQ(room->MousePick->PickedBody(), nullptr);
    EXPECT_TRUE(room->Pointer->SelectList().empty());
    *now += 0.02;
    room->Pointer->MouseMove(Qt::LeftButton, {}, at.x() + 200, at.y(), *now);
    room->Pointer->MouseUp(Qt::LeftButton, {}, at.x() + 200, at.y(), *now);
    RunFrames(2.0);
    const QVector3D end = PositionOf(a);
    EXPECT_LT(std::hypot(end.x() - start.x(), end.z() - start.z()), 0.1f) << "it was thrown";
}

} // namespace
