// Delete and its undo through the real Trash of the temporary home, deleting for good, and
// paste on a worker with its progress window, on the real form over a desktop folder.
#include "DesktopItemsFixture.h"

#include "platform/RecycleBin.h"
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"
#include "scene/frmCopyProgress.h"
#include "scene/unitLayout.h"
#include "support/SmallFileSystem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

using lumiroom::test::UprightLayoutAt;
using lumiroom::test::WaitFor;

class TrashAndCopyTest : public lumiroom::test::DesktopItemsTest {
protected:
    // The desktop's files, each resting at its own place, and the Trash.
    void StartWith(const QStringList& files) {
        ASSERT_TRUE(EmptyTrashFolders()); // what tests before left there is no part of this one
        std::vector<TLayoutEntry> entries;
        float x = -6;
        for (const QString& name : files) {
            Write(name, name.toUtf8());
            entries.push_back({LayoutKey(desktop + "/" + name), UprightLayoutAt(x, 0.55f, -2)});
            x += 3.0f;
        }
        entries.push_back({QByteArray("trash:///"), UprightLayoutAt(7, 0.55f, 6)});
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "Items.xml", entries).Ok);
        Start();
        ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == files.size() + 1; }));
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(desktop + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& name) const {
        QFile f(desktop + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every entry of the desktop folder, hidden ones too.
    QStringList DesktopNames() const {
        return QDir(desktop).entryList(
            QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    }
    QStringList TrashInfos() const {
        return QDir(QString(HomeTrashFolder()) + "/info").entryList(QDir::Files);
    }
    QAction* Action(const char* name) const {
        auto* action = form->findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // Answers the next question box with `answer` (a key, or a click on Yes when 0) once it
    // shows; `text` gets its text.
    void AnswerNextBox(int answer, QString* text, bool* defaultIsNo) {
        QTimer::singleShot(50, [=] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    *text = box->text();
                    *defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
                    if (answer)
                        QTest::keyClick(box, Qt::Key(answer));
                    else
                        box->button(QMessageBox::Yes)->click();
                }
        });
    }
    void TearDown() override {
        DesktopItemsTest::TearDown();
        EmptyTrashFolders(); // the next test of this process starts with an empty Trash
    }
};

void ExpectAt(const TIconItem* item, const TItemLayout& before, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_NE(item, nullptr) << "the item did not come back into the room";
    const TItemLayout now = item->GetLayout();
    EXPECT_EQ(now.IconType, before.IconType);
    EXPECT_FLOAT_EQ(now.IconSize, before.IconSize);
    EXPECT_NEAR(now.Matrix[12], before.Matrix[12], 0.05);
    EXPECT_NEAR(now.Matrix[14], before.Matrix[14], 0.05);
}

TEST_F(TrashAndCopyTest, UndoOfADeleteBringsTheItemsBackToTheirFolderAndTheirPlaces) {
    StartWith({"a.txt", "b.txt", "c.txt"});
    // a.txt is made a large cube first: the delete must keep that, not the defaults.
    Select({ItemNamed("a.txt")});
    form->mnIconSize->findChild<QAction*>("mnIconSize_256")->trigger();
    form->mnIconType->findChild<QAction*>("mnIconType_Cube")->trigger();
    const TItemLayout aBefore = ItemNamed("a.txt")->GetLayout();
    const TItemLayout bBefore = ItemNamed("b.txt")->GetLayout();
    ASSERT_EQ(aBefore.IconType, 1);

    Select({ItemNamed("a.txt"), ItemNamed("b.txt")});
    form->acDelete->trigger();
    EXPECT_EQ(DesktopNames(), QStringList({"c.txt"}));
    EXPECT_EQ(TrashInfos().size(), 2) << TrashInfos().join(' ').toStdString();
    EXPECT_EQ(ItemNamed("a.txt"), nullptr) << "the deleted items leave the room at once";
    // Let the layout be saved without them, as it is when the user waits before undoing.
    form->Room().SaveLayout(QStringLiteral("Items"));
    MenuOver(nullptr);
    EXPECT_TRUE(Entry("Undo1")->isVisible());

    form->acUndo->trigger();
    EXPECT_EQ(DesktopNames(), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Read("a.txt"), QByteArray("a.txt"));
    EXPECT_TRUE(TrashInfos().isEmpty()) << "the restored items' records are left in the Trash";
    ExpectAt(ItemNamed("a.txt"), aBefore, "a.txt");
    ExpectAt(ItemNamed("b.txt"), bBefore, "b.txt");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(form->Room().CanUndo())
        << "one undo: the arrangement before the delete was forgotten by it";

    // And the other way round: an arrangement after a delete is what Ctrl+Z undoes.
    Select({ItemNamed("c.txt")});
    form->acDelete->trigger();
    Select({ItemNamed("b.txt")});
    form->mnIconType->findChild<QAction*>("mnIconType_Cube")->trigger();
    form->acUndo->trigger();
    EXPECT_EQ(ItemNamed("b.txt")->IconType, 0) << "the type change was not undone";
    EXPECT_EQ(DesktopNames(), QStringList({"a.txt", "b.txt"})) << "the delete came back too";
    EXPECT_FALSE(form->Room().CanUndo());
}

TEST_F(TrashAndCopyTest, UndoPutsBackTheVeryItemDeletedAndNeverOverATakenName) {
    StartWith({"a.txt", "b.txt"});
    Select({ItemNamed("a.txt"), ItemNamed("b.txt")});
    form->acDelete->trigger();
    ASSERT_EQ(TrashInfos().size(), 2);
    // Meanwhile another program trashes another a.txt, and b.txt's name is taken again.
    Write("a.txt", "another a");
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("gio"), {QStringLiteral("trash"), desktop + "/a.txt"}), 0);
    Write("b.txt", "a new b");

    form->acUndo->trigger();
    EXPECT_EQ(Read("a.txt"), QByteArray("a.txt")) << "the other a.txt came back instead";
    EXPECT_EQ(Read("b.txt"), QByteArray("a new b")) << "the taken name was overwritten";
    EXPECT_EQ(TrashInfos().size(), 2) << "the other a.txt and the room's b.txt stay in the Trash";
    ASSERT_EQ(errors.size(), 1) << "told once: " << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains("b.txt") && errors[0].contains("Trash"))
        << errors[0].toStdString();
    EXPECT_TRUE(WaitFor([&] { return ItemNamed("a.txt") && ItemNamed("b.txt"); }));
}

// Shift+Del asks first, naming the item (or the count); Enter and Escape answer no, and only
// Yes deletes, for good: nothing goes to the Trash.
TEST_F(TrashAndCopyTest, ShiftDelAsksWithNoAsTheDefaultAndYesDeletesForGood) {
    StartWith({"keep.txt", "one.txt", "two.txt"});
    ASSERT_EQ(Action("acDeleteForGood")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    QString text;
    bool defaultIsNo = false;
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        Select({ItemNamed("keep.txt")});
        text.clear();
        AnswerNextBox(key, &text, &defaultIsNo);
        Action("acDeleteForGood")->trigger();
        EXPECT_TRUE(text.contains("keep.txt")) << text.toStdString();
        EXPECT_TRUE(defaultIsNo);
        EXPECT_EQ(Read("keep.txt"), QByteArray("keep.txt")) << "a key deleted the file";
    }

    Select({ItemNamed("one.txt"), ItemNamed("two.txt")});
    AnswerNextBox(0, &text, &defaultIsNo);
    Action("acDeleteForGood")->trigger();
    EXPECT_TRUE(text.contains("2")) << "the question names the count: " << text.toStdString();
    EXPECT_EQ(DesktopNames(), QStringList({"keep.txt"}));
    EXPECT_TRUE(TrashInfos().isEmpty()) << "deleted for good, not trashed";
    EXPECT_EQ(ItemNamed("one.txt"), nullptr);
    EXPECT_FALSE(form->Room().CanUndo()) << "what is deleted for good cannot be undone";
    EXPECT_TRUE(errors.isEmpty());
}

// What cannot be deleted is named, and what is left of it stays: here a folder holding a file
// the file system refuses to delete (the immutable attribute, which even root must clear first).
TEST_F(TrashAndCopyTest, ShiftDelNamesWhatStayed) {
    StartWith({"gone.txt"});
    QDir().mkpath(desktop + "/Box");
    Write("Box/locked.txt", "locked");
    Write("Box/free.txt", "free");
    const QString locked = desktop + "/Box/locked.txt";
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}) != 0) {
        GTEST_SKIP() << "chattr +i is not available here";
    }
    ASSERT_TRUE(WaitFor([&] { return ItemNamed("Box") != nullptr; }));
    Select({ItemNamed("Box"), ItemNamed("gone.txt")});
    QString text;
    bool defaultIsNo = false;
    AnswerNextBox(0, &text, &defaultIsNo);
    Action("acDeleteForGood")->trigger();
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
    EXPECT_EQ(DesktopNames(), QStringList({"Box"}));
    EXPECT_EQ(Read("Box/locked.txt"), QByteArray("locked"));
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains("\"Box\"") && !errors[0].contains("gone.txt"))
        << errors[0].toStdString();
}

// A paste of a 1 GiB file runs on a worker: the progress window shows what is copied, Cancel
// stops it, and nothing of the copy is left under any name.
TEST_F(TrashAndCopyTest, ACancelledPasteShowsProgressAndLeavesNoPartialFile) {
    StartWith({"a.txt"});
    const QString big = lumiroom::test::CurrentHome()->Root() + "/huge.bin";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), qint64(1) << 30), 0);
    ASSERT_TRUE(SetClipboardItems({ShellItemIdFromPath(QFile::encodeName(big))}, false));
    MenuOver(nullptr);
    form->acPaste->trigger();

    QPointer<TCopyProgressForm> window = form->findChild<TCopyProgressForm*>();
    ASSERT_TRUE(window) << "the paste did not go to a worker";
    EXPECT_FALSE(window->isVisible()) << "shown before half a second passed";
    ASSERT_TRUE(WaitFor([&] { return window && window->isVisible(); }, 5000))
        << "no progress window for a long copy";
    ASSERT_TRUE(WaitFor(
        [&] { return window && window->findChild<QLabel*>("lblAmount")->text().contains("of"); }));
    EXPECT_TRUE(window->findChild<QLabel*>("lblWhat")->text().contains("huge.bin"));
    EXPECT_TRUE(window->findChild<QLabel*>("lblAmount")->text().contains("(0 of 1 items)"))
        << window->findChild<QLabel*>("lblAmount")->text().toStdString();

    window->CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 20000)) << "the window stayed";
    EXPECT_EQ(DesktopNames(), QStringList({"a.txt"})) << "a partial copy is left";
    EXPECT_TRUE(errors.isEmpty()) << "a cancel is no error: " << errors.join('\n').toStdString();
}

// A paste that fails (a full or read-only desktop folder) leaves nothing and is told once.
TEST_F(TrashAndCopyTest, AFailedPasteLeavesNothingAndIsToldOnce) {
    lumiroom::test::SmallFileSystem small;
    if (!small.Mount(desktop, 1024 * 1024)) {
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    }
    StartWith({"a.txt"});
    const QString root = lumiroom::test::CurrentHome()->Root();
    QStringList sources;
    for (const char* name : {"big-1.bin", "big-2.bin"}) {
        QFile f(root + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * 1024 * 1024, 'x'));
        sources << f.fileName();
    }
    std::vector<ShellItemIdPtr> ids;
    for (const QString& source : sources)
        ids.push_back(ShellItemIdFromPath(QFile::encodeName(source)));

    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        if (readOnly) {
            ASSERT_TRUE(small.MakeReadOnly());
        }
        errors.clear();
        ASSERT_TRUE(SetClipboardItems(ids, false));
        form->acPaste->trigger();
        QPointer<TCopyProgressForm> window = form->findChild<TCopyProgressForm*>();
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 20000));
        EXPECT_EQ(DesktopNames(), QStringList({"a.txt"}));
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains("big-1.bin")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(readOnly ? "Read-only file system" : "No space left"))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("1 more")) << "the second failure is counted";
    }
}

// A drop of many items makes its shortcuts on the worker as well; a few are made at once.
TEST_F(TrashAndCopyTest, ADropOfManyItemsMakesItsShortcutsOnTheWorker) {
    StartWith({"a.txt"});
    const QString elsewhere = lumiroom::test::CurrentHome()->Root() + "/dropped";
    QDir().mkpath(elsewhere);
    std::vector<ShellItemIdPtr> many;
    for (int i = 0; i < TOpenGLForm::DropsOnWorker + 4; ++i) {
        const QString name = elsewhere + QString::asprintf("/photo-%02d.jpg", i);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        many.push_back(ShellItemIdFromPath(QFile::encodeName(name)));
    }
    EXPECT_EQ(form->DropItems({many[0], many[1]}), 2);
    EXPECT_EQ(form->findChild<TCopyProgressForm*>(), nullptr) << "two shortcuts need no worker";
    EXPECT_TRUE(QFileInfo(desktop + "/photo-00.jpg").isSymLink());

    EXPECT_EQ(form->DropItems(many), int(many.size()));
    QPointer<TCopyProgressForm> window = form->findChild<TCopyProgressForm*>();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    int links = 0;
    for (const QFileInfo& info : QDir(desktop).entryInfoList(QDir::Files | QDir::System))
        links += info.isSymLink() && info.symLinkTarget().startsWith(elsewhere);
    EXPECT_EQ(links, int(many.size()) + 2) << "the first two again, numbered";
    EXPECT_TRUE(QFileInfo::exists(desktop + "/photo-00 (2).jpg"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(WaitFor([&] { return form->IconItems->Count() == int(many.size()) + 4; }))
        << "every shortcut comes into the room";
}

} // namespace
