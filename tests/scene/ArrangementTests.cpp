// The arrangement survives what happens around the program: an end before the
// first frame, a damaged or unreadable layout file, files renamed by other
// programs, a desktop folder that vanishes for a while, saves that fail.
#include "DesktopItemsFixture.h"
#include "physics/unitNewtonImport.h"
#include "scene/unitLayout.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using lumiroom::test::DesktopItemsTest;
using lumiroom::test::UprightLayoutAt;
using lumiroom::test::WaitFor;

// Records below place tiles (0.1 high) resting on the floor, whose surface is 0.05 up: their
// centres are at 0.1; a cube of 0.9 rests with its centre at 0.5.
class ArrangementTest : public DesktopItemsTest {
protected:
    QByteArray Key(const QString& name) const { return LayoutKey(desktop + "/" + name); }

    // Writes "Items.xml" with a record per name at the given place. The Trash rests in the far
    // corner unless a record places it: an item new to the layout falls from high up onto a
    // random spot in the middle, where it may knock aside the items whose places are checked.
    void WriteItemsXml(const std::vector<std::pair<QString, TItemLayout>>& records) {
        std::vector<TLayoutEntry> entries;
        bool trashPlaced = false;
        for (const auto& [name, layout] : records) {
            trashPlaced = trashPlaced || name == "trash:///";
            entries.push_back({name == "trash:///" ? QByteArray("trash:///") : Key(name), layout});
        }
        if (!trashPlaced)
            entries.push_back({"trash:///", UprightLayoutAt(8, 0.1f, 8)});
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "Items.xml", entries).Ok);
    }

    // "Items.xml" as it is on disk now.
    TLayoutDocument SavedLayout() const {
        TLayoutDocument doc;
        EXPECT_TRUE(doc.FromBytes(ItemsXml())) << "Items.xml must be a whole layout file";
        return doc;
    }

    // tolerance: exact up to float printing for places that were only read and written;
    // a millimetre-scale settle for items that rested under running physics meanwhile (a
    // lost place would be one of the random ones, units away).
    static void ExpectSamePlace(const std::array<float, 16>& seen,
                                const std::array<float, 16>& expected, const char* what,
                                float tolerance = 1e-4f) {
        for (size_t cell = 0; cell < 16; ++cell)
            EXPECT_NEAR(seen[cell], expected[cell], tolerance) << what << ", cell " << cell;
    }
    static constexpr float Settled = 1e-2f;

    static int Unused(int) { return 0; }
};

TEST_F(ArrangementTest, ASaveBeforeTheFirstFrameWritesThePlacesRead) {
    // Places in mid-air: any frame would move them, and a save that wrote the scene
    // objects before their first frame would write the origin.
    std::vector<std::pair<QString, TItemLayout>> records;
    for (int i = 0; i < 5; ++i) {
        const QString name = QString("early-%1.txt").arg(i);
        Touch(name);
        records.push_back(
            {name, UprightLayoutAt(-6.0f + 3.0f * float(i), 4.0f + float(i), -2.0f, 0, 0.8f)});
    }
    WriteItemsXml(records);
    form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
    form->Room().ShowError = [this](const QString& message) {
        errors << message;
    };
    form->resize(640, 400);
    form->show(); // activation loads the layout at once; no event has been handled yet
    ASSERT_TRUE(form->Activated());
    form.reset(); // the end (a logout) before the first frame

    const TLayoutDocument saved = SavedLayout();
    for (const auto& [name, layout] : records)
        ExpectSamePlace(saved.ReadLayout(Key(name), {}, Unused).Matrix, layout.Matrix,
                        name.toUtf8().constData());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A warm start: items read at the places where they rested come up asleep, so the room's
// first picture is its last until someone touches it; one saved in mid-air (the program ended
// during a throw) still falls, and so does a file new to the layout.
TEST_F(ArrangementTest, AWarmStartComesUpAtRestAndAnItemSavedInTheAirStillFalls) {
    std::vector<std::pair<QString, TItemLayout>> records = {
        {"trash:///", UprightLayoutAt(6.0f, 0.1f, 6.0f)}};
    // The resting items stand clear of where a new item may land (within 5.5 of the middle).
    for (int i = 0; i < 3; ++i) {
        const QString name = QString("resting-%1.txt").arg(i);
        Touch(name);
        records.push_back({name, UprightLayoutAt(-6.0f + 3.0f * float(i), 0.1f, 7.5f)});
    }
    Touch("thrown.txt");
    records.push_back({"thrown.txt", UprightLayoutAt(0.0f, 6.0f, -5.0f)});
    WriteItemsXml(records);
    Touch("new.txt"); // no place in the layout

    form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
    form->resize(640, 400);
    form->Prepare();
    ASSERT_EQ(form->IconItems->Count(), 6);
    const TIconItem* fresh = ItemNamed("new.txt");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(NewtonBodyGetSleepingState(fresh->Body), 0) << "a new item falls";
    EXPECT_GE(fresh->GLObject->Matrix()[13], 10.0f) << "from high up, where the user sees it";
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Rendering()) << "nothing runs before the room shows";
    for (const auto& [name, layout] : records) {
        const TIconItem* item = name == "trash:///" ? form->IconItems->GetItem(0) : ItemNamed(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        if (name == "thrown.txt") {
            EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 0) << "in the air: falls on";
            ExpectSamePlace(item->GLObject->Matrix(), layout.Matrix, "falls from its saved place");
            continue;
        }
        EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 1) << name.toStdString();
        ExpectSamePlace(item->GLObject->Matrix(), layout.Matrix, "a resting item");
    }

    form->show();
    ASSERT_TRUE(form->Activated());
    EXPECT_TRUE(form->Rendering());
    const TIconItem* thrown = ItemNamed("thrown.txt");
    EXPECT_TRUE(WaitFor([&] { return thrown->GLObject->Matrix()[13] < 0.2f; }))
        << "the thrown item lands, at " << thrown->GLObject->Matrix()[13];
    EXPECT_TRUE(WaitFor([&] { return fresh->GLObject->Matrix()[13] < 0.5f; }))
        << "the new item lands, at " << fresh->GLObject->Matrix()[13];
    for (int i = 0; i < 3; ++i) {
        const TIconItem* item = ItemNamed(QString("resting-%1.txt").arg(i));
        EXPECT_EQ(NewtonBodyGetSleepingState(item->Body), 1) << "untouched items stay asleep";
    }
}

// A place that overlaps the floor or another item (saved while a pile slid, edited by hand) is
// no place to sleep: such items wake and the world separates them; clear ones sleep as saved.
TEST_F(ArrangementTest, AWarmStartLeavesItemsSavedInsideSomethingAwakeToSeparate) {
    // A cube of 2 whose centre is 0.05 up stands half under the floor (its surface at 0.05); two
    // tiles saved at one spot lie inside each other.
    const std::vector<std::pair<QString, TItemLayout>> records = {
        {"sunk.txt", UprightLayoutAt(-5.0f, 0.05f, 0.0f, 1, 2.0f)},
        {"first.txt", UprightLayoutAt(3.0f, 0.1f, 0.0f)},
        {"second.txt", UprightLayoutAt(3.0f, 0.12f, 0.0f)},
        {"clear.txt", UprightLayoutAt(-5.0f, 0.1f, 6.0f)},
    };
    for (const auto& [name, layout] : records)
        Touch(name);
    WriteItemsXml(records);
    form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
    form->resize(640, 400);
    form->Prepare();
    for (const char* name : {"sunk.txt", "first.txt", "second.txt"})
        EXPECT_EQ(NewtonBodyGetSleepingState(ItemNamed(name)->Body), 0)
            << name << " was put to sleep inside something";
    EXPECT_EQ(NewtonBodyGetSleepingState(ItemNamed("clear.txt")->Body), 1);
    ExpectSamePlace(ItemNamed("clear.txt")->GLObject->Matrix(), records[3].second.Matrix,
                    "a clear item rests where it was saved");

    form->show();
    ASSERT_TRUE(form->Activated());
    // The cube comes up to rest on the floor: its centre one half size above the surface.
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(ItemNamed("sunk.txt")->GLObject->Matrix()[13] - 1.05f) < 0.05f;
    })) << "the sunk cube is at "
        << ItemNamed("sunk.txt")->GLObject->Matrix()[13];
    const auto apart = [&] {
        const auto a = ItemNamed("first.txt")->GLObject->Matrix();
        const auto b = ItemNamed("second.txt")->GLObject->Matrix();
        // Tiles 0.1 high no longer inside each other: one on the other, or side by side.
        return std::abs(a[13] - b[13]) > 0.09f || std::hypot(a[12] - b[12], a[14] - b[14]) > 1.0f;
    };
    EXPECT_TRUE(WaitFor(apart)) << "the tiles stay inside each other";
}

// A pile rests only as a whole: made again at its saved places, its items would shift a little
// at every start, and an arrangement started often would creep. Starts ended at once (the
// session ends during the splash) keep every place of a pile exactly.
TEST_F(ArrangementTest, StartsEndedAtOnceKeepAPileExactlyWhereItRested) {
    std::vector<std::pair<QString, TItemLayout>> records;
    for (int i = 0; i < 10; ++i) {
        const QString name = QString("pile-%1.txt").arg(i);
        Touch(name);
        // Tiles and cubes dropped onto one another, each a little aside, so that they lean.
        records.push_back({name, UprightLayoutAt(0.25f * float(i % 3), 1.0f + 1.2f * float(i),
                                                 0.2f * float(i % 2), std::uint8_t(i % 2), 1.1f)});
    }
    WriteItemsXml(records);
    Start();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int k = 0; k < form->IconItems->Count(); ++k)
                if (NewtonBodyGetSleepingState(form->IconItems->GetItem(k)->Body) != 1)
                    return false;
            return true;
        },
        30000))
        << "the pile must come to rest";
    form.reset();
    const TLayoutDocument rested = SavedLayout();

    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start + 1);
        form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
        form->resize(640, 400);
        form->Prepare();
        form.reset();
        const TLayoutDocument saved = SavedLayout();
        for (const auto& [name, layout] : records)
            ExpectSamePlace(saved.ReadLayout(Key(name), {}, Unused).Matrix,
                            rested.ReadLayout(Key(name), {}, Unused).Matrix,
                            name.toUtf8().constData());
    }
}

TEST_F(ArrangementTest, AFileRenamedByAnotherProgramKeepsItsPlaceAndSelection) {
    Touch("report.txt");
    Touch("other.txt");
    WriteItemsXml({{"report.txt", UprightLayoutAt(-4, 0.1f, 3, 0, 1.1f)},
                   {"other.txt", UprightLayoutAt(4, 0.5f, -3, 1, 0.9f)}});
    Start();
    TIconItem* item = ItemNamed("report.txt");
    ASSERT_NE(item, nullptr);
    item->SetSelected(true);
    form->Room().Pointer->AddToSelection(item);
    QTest::qWait(300); // a few frames: the items rest where they are
    const TItemLayout before = ItemNamed("report.txt")->GetLayout();
    const int count = form->IconItems->Count();

    for (const auto& [from, to] : {std::pair<QString, QString>{"report.txt", "report-final.txt"},
                                   {"report-final.txt", "report.md"}}) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_EQ(QProcess::execute("mv", {desktop + "/" + from, desktop + "/" + to}), 0);
        ASSERT_TRUE(WaitFor([&] { return ItemNamed(to) != nullptr; }));
        EXPECT_EQ(ItemNamed(from), nullptr);
        EXPECT_EQ(form->IconItems->Count(), count) << "a rename is not a new item";
        TIconItem* renamed = ItemNamed(to);
        EXPECT_EQ(renamed->DisplayName, to);
        EXPECT_EQ(renamed->IconType, before.IconType);
        EXPECT_FLOAT_EQ(renamed->IconSize, before.IconSize);
        ExpectSamePlace(renamed->GetMatrix(), before.Matrix, "the renamed item's body", Settled);
        EXPECT_TRUE(renamed->Selected);
        ASSERT_EQ(form->Room().Pointer->SelectList().size(), 1u);
        EXPECT_EQ(form->Room().Pointer->SelectList()[0], renamed);
        EXPECT_EQ(form->JvSimpleXML1.LayoutIndexOf(Key(from)), -1);
        EXPECT_GE(form->JvSimpleXML1.LayoutIndexOf(Key(to)), 0);
    }
    form.reset();
    ExpectSamePlace(SavedLayout().ReadLayout(Key("report.md"), {}, Unused).Matrix, before.Matrix,
                    "saved under the new name", Settled);
}

TEST_F(ArrangementTest, ADesktopFolderAwayForAWhileKeepsEveryPlace) {
    Touch("a.txt");
    Touch("b.txt");
    // Clear of where the new file below falls (within 5.5 of the middle).
    WriteItemsXml(
        {{"a.txt", UprightLayoutAt(-7, 0.1f, 0)}, {"b.txt", UprightLayoutAt(7, 0.1f, 0)}});
    Start();
    QTest::qWait(300);
    const TItemLayout a = ItemNamed("a.txt")->GetLayout();
    const int count = form->IconItems->Count();

    const QString away = desktop + ".away";
    ASSERT_EQ(QProcess::execute("mv", {desktop, away}), 0);
    QTest::qWait(3000); // long enough for any rescan and a retry of the missing folder
    EXPECT_EQ(form->IconItems->Count(), count) << "a vanished folder deletes nothing";
    EXPECT_GE(form->JvSimpleXML1.LayoutIndexOf(Key("a.txt")), 0);

    ASSERT_EQ(QProcess::execute("mv", {away, desktop}), 0);
    // Watched again once it is back: a new file shows up.
    Touch("c.txt");
    ASSERT_TRUE(WaitFor([&] { return ItemNamed("c.txt") != nullptr; }, 15000));
    ASSERT_NE(ItemNamed("a.txt"), nullptr);
    ExpectSamePlace(ItemNamed("a.txt")->GetMatrix(), a.Matrix, "a.txt after the folder came back",
                    Settled);
    form.reset();
    ExpectSamePlace(SavedLayout().ReadLayout(Key("a.txt"), {}, Unused).Matrix, a.Matrix,
                    "a.txt saved", Settled);
}

TEST_F(ArrangementTest, ALayoutFileThatCannotBeReadIsNeverSavedOver) {
    Touch("a.txt");
    // A folder where "Items.xml" should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(appDir + "Items.xml/kept"));
    Start();
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains("could not be read")) << errors[0].toStdString();
    EXPECT_EQ(form->IconItems->Count(), 2) << "the room comes up all the same";

    EXPECT_FALSE(form->SaveLayout("Items"));
    EXPECT_FALSE(form->SaveLayout("Items"));
    EXPECT_EQ(errors.size(), 2) << "the refused save is told once";
    form.reset();
    EXPECT_TRUE(QFileInfo(appDir + "Items.xml/kept").isDir());
    EXPECT_FALSE(QFileInfo::exists(appDir + "Items.xml.unreadable"));
}

TEST_F(ArrangementTest, ADamagedLayoutKeepsItsWholeRecordsAndSaysWhatWasLost) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Touch(name);
    WriteItemsXml({{"trash:///", UprightLayoutAt(8, 0.1f, 8)},
                   {"a.txt", UprightLayoutAt(-3, 0.1f, 1)},
                   {"b.txt", UprightLayoutAt(3, 0.1f, 1)},
                   {"c.txt", UprightLayoutAt(0, 0.1f, -4)}});
    // Cut off inside the last record, as a crash in the middle of a write leaves it.
    QByteArray bytes = ItemsXml();
    bytes.truncate(bytes.indexOf(Key("c.txt")) + 5);
    QFile file(appDir + "Items.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    Start();
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains("3 places could be read")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("1 item had no place")) << errors[0].toStdString();
    EXPECT_EQ(QFile(appDir + "Items.xml.unreadable").size(), bytes.size()) << "kept aside";
    ExpectSamePlace(ItemNamed("a.txt")->GetMatrix(), UprightLayoutAt(-3, 0.1f, 1).Matrix, "a.txt",
                    Settled);
    ExpectSamePlace(ItemNamed("b.txt")->GetMatrix(), UprightLayoutAt(3, 0.1f, 1).Matrix, "b.txt",
                    Settled);
}

TEST_F(ArrangementTest, ALayoutThatFailsToLoadLeavesTheRoomAsItIs) {
    Touch("a.txt");
    WriteItemsXml({{"a.txt", UprightLayoutAt(-2, 0.1f, 2)}});
    Start();
    QTest::qWait(200);
    TIconItem* before = ItemNamed("a.txt");
    const TItemLayout place = before->GetLayout();
    QDir().mkpath(appDir + "Profile");
    QFile bad(appDir + "Profile/Bad.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<Lumiroom_Items><Item Path=");
    bad.close();

    EXPECT_FALSE(form->LoadLayout(appDir + "Profile/Bad"));
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains("Bad.xml")) << errors[0].toStdString();
    EXPECT_EQ(ItemNamed("a.txt"), before) << "no item was made again";
    ExpectSamePlace(before->GetMatrix(), place.Matrix, "a.txt stays", Settled);
    EXPECT_GE(form->JvSimpleXML1.LayoutIndexOf(Key("a.txt")), 0)
        << "the open document is still the current arrangement";
}

TEST_F(ArrangementTest, TheArrangementIsSavedWhenTheRoomFallsAsleep) {
    Touch("a.txt");
    WriteItemsXml({{"a.txt", UprightLayoutAt(-2, 0.1f, 2)}});
    Start();
    QTest::qWait(200);
    // The item is carried to another place (as a drag would), then the room sleeps.
    TIconItem* item = ItemNamed("a.txt");
    const TItemLayout moved = UprightLayoutAt(5, 0.1f, -5);
    NewtonBodySetMatrix(item->Body, moved.Matrix.data());
    QTest::qWait(200);
    form->SetRendering(false);
    ASSERT_TRUE(WaitFor(
        [&] {
            TLayoutDocument doc;
            return doc.FromBytes(ItemsXml()) &&
                   std::abs(doc.ReadLayout(Key("a.txt"), {}, Unused).Matrix[12] - 5.0f) < 1e-3f;
        },
        TRoom::LayoutSaveDelayMs + 5000))
        << "the new place must reach Items.xml while the program runs";
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(ArrangementTest, AFailingSaveIsShownOnceWhileTheProgramRuns) {
    Touch("a.txt");
    // The program's folder is gone: nothing can be written there.
    appDir = lumiroom::test::CurrentHome()->Root() + "/no-such-program-folder/";
    Start();
    errors.clear(); // the layout file could not be made at the start
    for (int round = 0; round < 2; ++round) {
        NewtonBodySetMatrix(ItemNamed("a.txt")->Body,
                            UprightLayoutAt(-5.0f + float(round) * 2, 0.05f, 0).Matrix.data());
        QTest::qWait(100);
        EXPECT_FALSE(form->SaveLayout("Items"));
    }
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains("could not be written")) << errors[0].toStdString();
}

} // namespace
