// The room's commands on its items, on the real form over a desktop folder and a Trash in a
// temporary home: the context menu's entries for what lies under the pointer, the commands
// the entries and the keyboard run, rename, refresh and drops.
#include "DesktopItemsFixture.h"

#include "platform/RecycleBin.h"
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"
#include "platform/TrashWatch.h"
#include "render/GLViewer.h"
#include "scene/frmCopyProgress.h"
#include "scene/unitLayout.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

using lumiroom::test::UprightLayoutAt;
using lumiroom::test::WaitFor;

class CommandTest : public lumiroom::test::DesktopItemsTest {
protected:
    // The desktop's files, each resting at its own place, and the Trash.
    void StartWith(const QStringList& files) {
        std::vector<TLayoutEntry> entries;
        float x = -6;
        for (const QString& name : files) {
            if (name.endsWith('/'))
                QDir().mkpath(desktop + "/" + name);
            else
                Touch(name);
            entries.push_back({LayoutKey(desktop + "/" + QString(name).remove('/')),
                               UprightLayoutAt(x, 0.1f, 0)});
            x += 2.5f;
        }
        entries.push_back({QByteArray("trash:///"), UprightLayoutAt(7, 0.1f, 6)});
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "Items.xml", entries).Ok);
        Start();
        ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == files.size() + 1; }));
        form->AskName = [this](const QString& caption, const QString& base) {
            asked << caption << base;
            return answer;
        };
        builtInConfirm = form->Confirm;
        form->Confirm = [this](const QString&) {
            return confirm;
        };
    }
    TIconItem* Trash() const {
        for (int i = 0; i < form->IconItems->Count(); ++i)
            if (form->IconItems->GetItem(i)->PIDL->IsTrash())
                return form->IconItems->GetItem(i);
        return nullptr;
    }
    // The entries shown, with a "-" after those that are disabled.
    QStringList Shown() const {
        QStringList shown;
        for (QAction* entry : form->PopupMenu->actions())
            if (!entry->isSeparator() && entry->isVisible())
                shown << entry->objectName().remove("mn") + (entry->isEnabled() ? "" : "-");
        return shown;
    }
    QStringList TrashedNames() const {
        return QDir(QString(HomeTrashFolder()) + "/files")
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
    QStringList TrashInfos() const {
        return QDir(QString(HomeTrashFolder()) + "/info").entryList(QDir::Files);
    }
    QStringList DesktopNames() const {
        return QDir(desktop).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System,
                                       QDir::Name);
    }

    QStringList asked;
    std::optional<QString> answer;
    bool confirm = true;
    std::function<bool(const QString&)> builtInConfirm;
};

TEST_F(CommandTest, TheMenuShowsWhatFitsWhereItOpened) {
    StartWith({"a.txt", "b.txt"});
    MenuOver(ItemNamed("a.txt"));
    EXPECT_EQ(Shown(),
              QStringList({"Open", "OpenWith", "IconSize", "IconType", "ArrangeIcons", "ShowNames",
                           "Cut1", "Copy1", "Delete1", "Rename1", "Property"}));

    // Over the Trash: no cut, copy, delete or rename; emptying only when there is something.
    MenuOver(Trash());
    EXPECT_EQ(Shown(), QStringList({"Open", "EmptyRecycleBin-", "IconSize", "IconType",
                                    "ArrangeIcons", "ShowNames", "Property"}));
    QFile gone(desktop + "/../empty-file");
    ASSERT_TRUE(gone.open(QIODevice::WriteOnly));
    gone.close();
    ASSERT_EQ(TrashItems({ShellItemIdFromPath(QFile::encodeName(gone.fileName()))}).Done, 1);
    MenuOver(Trash());
    EXPECT_TRUE(Entry("mnEmptyRecycleBin")->isEnabled())
        << "a Trash holding an empty file is not empty";
    ASSERT_TRUE(EmptyTrashFolders()); // the next test of this process starts with an empty Trash

    // With exactly one item selected, that item decides wherever the menu opens.
    Select({Trash()});
    MenuOver(ItemNamed("a.txt"));
    EXPECT_TRUE(Entry("mnEmptyRecycleBin")->isVisible());
    EXPECT_FALSE(Entry("Delete1")->isVisible());
    Select({ItemNamed("a.txt")});
    MenuOver(Trash());
    EXPECT_FALSE(Entry("mnEmptyRecycleBin")->isVisible());
    EXPECT_TRUE(Entry("Delete1")->isVisible());
    Select({});

    // Over empty space: paste is enabled by files on the clipboard, not by text.
    QGuiApplication::clipboard()->setText("just text");
    MenuOver(nullptr);
    EXPECT_EQ(Shown(), QStringList({"IconSize", "IconType", "ArrangeIcons", "ShowNames", "Refresh",
                                    "NewFolder", "NewDocument", "Paste1-", "Property"}));
    ASSERT_TRUE(SetClipboardItems({ItemNamed("b.txt")->PIDL}, false));
    MenuOver(nullptr);
    EXPECT_TRUE(Entry("Paste1")->isEnabled());
}

TEST_F(CommandTest, DeleteTrashesExactlyTheSelectionWhereverTheMenuOpened) {
    StartWith({"one.txt", "two.txt", "three.txt", "four.txt"});
    Select({ItemNamed("one.txt"), ItemNamed("two.txt"), ItemNamed("three.txt")});
    MenuOver(ItemNamed("four.txt"));
    Entry("Delete1")->trigger();
    EXPECT_EQ(DesktopNames(), QStringList({"four.txt"}));
    QStringList trashed = TrashedNames();
    trashed.sort();
    EXPECT_EQ(trashed, QStringList({"one.txt", "three.txt", "two.txt"}));
    EXPECT_EQ(TrashInfos().size(), 3) << "each trashed file has its .trashinfo";
    EXPECT_TRUE(WaitFor([&] { return form->IconItems->Count() == 2; }))
        << "the trashed items leave the room";

    // Without a selection the item the menu opened on is the one; emptying asks first.
    MenuOver(ItemNamed("four.txt"));
    form->acDelete->trigger();
    EXPECT_TRUE(DesktopNames().isEmpty());
    confirm = false;
    MenuOver(Trash());
    Entry("mnEmptyRecycleBin")->trigger();
    EXPECT_EQ(TrashedNames().size(), 4) << "the user said no";
    confirm = true;
    Entry("mnEmptyRecycleBin")->trigger();
    EXPECT_TRUE(TrashedNames().isEmpty());
    EXPECT_FALSE(TrashHasItems());
}

TEST_F(CommandTest, CopyThenPasteGivesATakenNameANumberAndCutPasteMovesNothingInPlace) {
    StartWith({"a.txt", "notes/"});
    MenuOver(ItemNamed("a.txt"));
    form->acCopy->trigger();
    MenuOver(nullptr);
    form->acPaste->trigger();
    // The paste runs on a worker; its window goes when the job has ended.
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TCopyProgressForm*>() == nullptr; }));
    EXPECT_EQ(DesktopNames(), QStringList({"a (2).txt", "a.txt", "notes"}));
    EXPECT_TRUE(WaitFor([&] { return ItemNamed("a (2).txt") != nullptr; }))
        << "the pasted copy comes into the room";

    // Cut and pasted into the folder it is in, an item stays where it is.
    MenuOver(ItemNamed("notes"));
    form->acCut->trigger();
    MenuOver(nullptr);
    form->acPaste->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TCopyProgressForm*>() == nullptr; }));
    EXPECT_EQ(DesktopNames(), QStringList({"a (2).txt", "a.txt", "notes"}));
}

TEST_F(CommandTest, RenameKeepsTheExtensionTheBytesAndThePlace) {
    StartWith({"report.final.txt", "a.b/", "taken.txt", "plain"});
    struct Case {
        const char* item;
        std::optional<QString> answer;
        const char* offered;  // the text the box starts with
        const char* expected; // the name afterwards ("" : unchanged)
        bool error;
    };
    const Case cases[] = {
        {"report.final.txt", "summary", "report.final", "summary.txt", false},
        {"a.b", "c", "a", "c.b", false},
        {"plain", "other", "plain", "other", false},
        {"summary.txt", "taken", "summary", "", true},
        {"summary.txt", "x/y", "summary", "", true},
        {"summary.txt", "", "summary", "", true},
        {"summary.txt", "final report", "summary", "final report.txt", false},
        {"c.b", std::nullopt, "c", "", false},
        {"final report.txt", "final report", "final report", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item + std::string(" -> ") + c.answer.value_or("(cancel)").toStdString());
        TIconItem* item = ItemNamed(c.item);
        ASSERT_NE(item, nullptr);
        const std::array<float, 16> place = item->GetMatrix();
        errors.clear();
        asked.clear();
        answer = c.answer;
        Select({item});
        form->acRename->trigger();
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0], QString("Rename - ") + c.offered);
        EXPECT_EQ(asked[1], QString(c.offered));
        EXPECT_EQ(errors.size(), c.error ? 1 : 0) << errors.join("; ").toStdString();
        if (*c.expected == '\0') {
            EXPECT_TRUE(QFileInfo::exists(desktop + "/" + c.item)) << "nothing changed";
            continue;
        }
        EXPECT_FALSE(QFileInfo::exists(desktop + "/" + c.item));
        EXPECT_TRUE(QFileInfo::exists(desktop + "/" + c.expected));
        ASSERT_TRUE(WaitFor([&] { return ItemNamed(c.expected) != nullptr; }));
        const std::array<float, 16> now = ItemNamed(c.expected)->GetMatrix();
        EXPECT_NEAR(now[12], place[12], 0.05f);
        EXPECT_NEAR(now[14], place[14], 0.05f);
    }
    EXPECT_TRUE(QFileInfo::exists(desktop + "/taken.txt")) << "never overwritten";

    // The Trash has no name to change.
    asked.clear();
    Select({Trash()});
    form->acRename->trigger();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CommandTest, ShortcutsReachTheCommandsWhenTheRoomHasTheKeyboard) {
    StartWith({"a.txt", "b.txt"});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->setFocus();
    Select({ItemNamed("a.txt")});
    QTest::keyClick(form.get(), Qt::Key_Delete);
    EXPECT_EQ(DesktopNames(), QStringList({"b.txt"}));

    answer = "c";
    Select({ItemNamed("b.txt")});
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(DesktopNames(), QStringList({"c.txt"}));

    ASSERT_TRUE(WaitFor([&] { return ItemNamed("c.txt") != nullptr; }));
    Select({ItemNamed("c.txt")});
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    const TClipboardFiles copied = ReadClipboardFiles();
    ASSERT_EQ(copied.Paths.size(), 1u);
    EXPECT_TRUE(copied.Paths.front().endsWith("/c.txt"));
    Select({});
    form->Room().Pointer->ContextBody = nullptr;
    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TCopyProgressForm*>() == nullptr; }));
    EXPECT_EQ(DesktopNames(), QStringList({"c (2).txt", "c.txt"}));

    // Ctrl+A selects every item, the Trash too; Escape empties the selection.
    ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == 3; }));
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Room().Pointer->SelectList().size(), 3u);
    for (int i = 0; i < form->IconItems->Count(); ++i)
        EXPECT_TRUE(form->IconItems->GetItem(i)->Selected);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());
}

TEST_F(CommandTest, RefreshKeepsEveryPlaceAndDropsTheSelection) {
    StartWith({"a.txt", "b.txt", "c.txt"});
    std::map<QString, std::array<float, 16>> places;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        places[name] = ItemNamed(name)->GetMatrix();
    Select({ItemNamed("a.txt"), ItemNamed("c.txt")});
    form->acRefresh->trigger();
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());
    ASSERT_EQ(form->IconItems->Count(), 4);
    for (const auto& [name, place] : places) {
        const std::array<float, 16> now = ItemNamed(name)->GetMatrix();
        for (int cell : {12, 13, 14})
            EXPECT_NEAR(now[cell], place[cell], 1e-3f) << name.toStdString() << " " << cell;
        EXPECT_FALSE(ItemNamed(name)->Selected);
    }
}

TEST_F(CommandTest, ADropMakesShortcutsAndMovesNothing) {
    StartWith({"here.txt"});
    const QString elsewhere = lumiroom::test::CurrentHome()->Root() + "/elsewhere";
    QDir().mkpath(elsewhere + "/Photos");
    QFile song(elsewhere + "/song.ogg");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    // A file manager offers a move: the room takes it as a link, so the source keeps its files.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(elsewhere + "/Photos"), QUrl::fromLocalFile(song.fileName()),
                   QUrl::fromLocalFile(desktop + "/here.txt"), QUrl("https://example.org/")});
    const QPoint middle = form->rect().center();
    QDragEnterEvent enter(middle, Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
    QDropEvent drop(middle, Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.get(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::LinkAction);
    EXPECT_TRUE(QFileInfo(elsewhere + "/Photos").isDir());
    EXPECT_TRUE(QFileInfo::exists(song.fileName()));
    const QStringList names = DesktopNames();
    EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();
    for (const QString& name : names) {
        if (name == "here.txt")
            continue;
        EXPECT_TRUE(QFileInfo(desktop + "/" + name).isSymLink()) << name.toStdString();
    }

    // A move alone is refused: accepting it would let the source delete what it dragged.
    QDragEnterEvent moveOnly(middle, Qt::MoveAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.get(), &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    delete data;
}

// A key press acts on the selection, else on what is under the pointer now; the menu's item is
// the menu's entries' business only, and follows its item when the item's body is made again.
TEST_F(CommandTest, KeysActOnTheItemUnderThePointerNeverOnAnOldMenusItem) {
    StartWith({"menu.txt", "pointed.txt"});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->setFocus();
    TIconItem* menuItem = ItemNamed("menu.txt");
    // The menu opened over menu.txt and was closed; the pointer has gone to empty floor.
    MenuOver(menuItem);
    form->Room().Pointer->EnteredBody = nullptr;
    QGuiApplication::clipboard()->setText("left alone");
    answer = "renamed";
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Delete, {}},
                {Qt::Key_F2, {}},
                {Qt::Key_X, Qt::ControlModifier},
                {Qt::Key_C, Qt::ControlModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        QTest::keyClick(form.get(), k.key, k.modifiers);
        EXPECT_EQ(DesktopNames(), QStringList({"menu.txt", "pointed.txt"}));
        EXPECT_TRUE(asked.isEmpty()) << "a rename was offered";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("left alone"));
    }

    // Over another item, that item is the one.
    form->Room().Pointer->EnteredBody = ItemNamed("pointed.txt")->Body.get();
    QTest::keyClick(form.get(), Qt::Key_Delete);
    EXPECT_EQ(DesktopNames(), QStringList({"menu.txt"}));

    // The menu's own entries still act on the menu's item, also after a command of the menu
    // made its body again (a new body may take the old one's address).
    ASSERT_TRUE(WaitFor([&] { return ItemNamed("pointed.txt") == nullptr; }));
    MenuOver(menuItem);
    form->Room().Pointer->EnteredBody = nullptr;
    form->mnIconSize->findChild<QAction*>("mnIconSize_128")->trigger();
    EXPECT_EQ(form->Room().Pointer->ContextBody, menuItem->Body.get())
        << "the menu's item is forgotten or refers to a freed body";
    Entry("Delete1")->trigger();
    EXPECT_TRUE(DesktopNames().isEmpty());
}

// Enter and Escape never empty the Trash; a box shows a file's name as it is, not as markup.
TEST_F(CommandTest, TheTrashQuestionDefaultsToNoAndNamesAreShownAsText) {
    StartWith({"<img src=x>.txt"});
    form->Confirm = builtInConfirm;
    QFile gone(desktop + "/../to-trash.txt");
    ASSERT_TRUE(gone.open(QIODevice::WriteOnly));
    gone.close();
    ASSERT_EQ(TrashItems({ShellItemIdFromPath(QFile::encodeName(gone.fileName()))}).Done, 1);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        bool shown = false;
        QTimer::singleShot(50, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    shown = true;
                    QTest::keyClick(box, key);
                }
        });
        MenuOver(Trash());
        Entry("mnEmptyRecycleBin")->trigger();
        EXPECT_TRUE(shown) << "emptying asks first";
        EXPECT_TRUE(TrashHasItems()) << "the key emptied the Trash";
    }

    // The room's own message box, with a name that looks like markup: the rename is refused
    // and the box shows the name's characters.
    form->Room().ShowError = builtInShowError;
    Select({ItemNamed("<img src=x>.txt")});
    answer = "<i>a/b</i>";
    form->acRename->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible())
                box = shown;
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().contains("<i>a/b</i>")) << box->text().toStdString();
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a name is read as markup";
    box->close();
    EXPECT_TRUE(EmptyTrashFolders()); // the next test of this process starts with an empty Trash
}

// The Trash item shows whether the Trash holds anything within a moment, whoever changed it: a
// delete or an emptying in the room, or another program trashing a file.
TEST_F(CommandTest, TheTrashItemFollowsTheTrashWhoeverChangesIt) {
    StartWith({"a.txt"});
    ASSERT_FALSE(TrashHasItems());
    const auto picture = [this] {
        return Trash()->GLObject->IconMaterial.Texture.Serial();
    };
    // Whether the picture is made again, showing the Trash full (or empty), after the change.
    const auto changesTo = [&](bool full, const std::function<void()>& change) {
        const std::uint64_t before = picture();
        change();
        return WaitFor(
            [&] { return picture() != before && form->Room().TrashWatch->Full() == full; }, 5000);
    };

    EXPECT_TRUE(changesTo(true, [&] {
        Select({ItemNamed("a.txt")});
        form->acDelete->trigger();
    })) << "a delete in the room";

    EXPECT_TRUE(changesTo(false, [&] {
        MenuOver(Trash());
        Entry("mnEmptyRecycleBin")->trigger();
    })) << "emptying in the room";

    const QString outside = lumiroom::test::CurrentHome()->Root() + "/by-another-program.txt";
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(changesTo(true, [&] {
        ASSERT_EQ(QProcess::execute("gio", {"trash", outside}), 0);
    })) << "gio trash from another process";
}

TEST_F(CommandTest, ShowNamesInTheMenuHangsEveryNameUnderItsItemAndFollowsTheOptions) {
    StartWith({"alpha.txt", "beta.txt"});
    QAction* entry = Entry("mnShowNames");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isCheckable());
    auto menuOpens = [&] {
        QMetaObject::invokeMethod(form->PopupMenu, "aboutToShow");
    };
    auto namesShown = [&] {
        int shown = 0;
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            const TIconItem* item = form->IconItems->GetItem(i);
            shown += item->GLObject->NamePicture() != nullptr &&
                     item->GLObject->NameText() == item->DisplayName;
        }
        return shown;
    };
    menuOpens();
    EXPECT_FALSE(entry->isChecked()) << "off by default";
    EXPECT_EQ(namesShown(), 0);

    form->SetRendering(false);
    entry->trigger();
    EXPECT_TRUE(form->Config.ShowNames);
    EXPECT_EQ(namesShown(), form->IconItems->Count()) << "every item, the Trash too, at once";
    EXPECT_TRUE(form->Rendering()) << "the room wakes to show them";

    // The options dialog turns them off: the next opening of the menu shows it, and the next
    // frame takes the names away.
    form->Config.ShowNames = false;
    menuOpens();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(WaitFor([&] { return namesShown() == 0; }));
    entry->trigger();
    EXPECT_TRUE(form->Config.ShowNames);
    EXPECT_EQ(namesShown(), form->IconItems->Count());
}

} // namespace
