// The desktop folder list: what it lists, in which order, and the notifications it raises.
#include "PlatformFixture.h"

#include "platform/RecycleBin.h"
#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// Gives the names in list order, with a marker in place of the Trash, so that a whole listing can
// be compared at once.
std::vector<QByteArray> ListedNames(const TSysListView32& list) {
    std::vector<QByteArray> names;
    for (const TShellListEntry& entry : list.Entries())
        names.push_back(entry.Id->IsTrash() ? QByteArray("<trash>") : entry.Id->FileName());
    return names;
}

// Records the signals as "+name", "-name" and "old>new", and checks that the list already
// reflects each one when it arrives.
struct NotificationSpy {
    // The handlers capture this and the list by reference, so the spy must stay at its address and
    // both must be alive whenever a signal arrives.
    explicit NotificationSpy(TSysListView32& list) {
        QObject::connect(&list, &TSysListView32::ItemRenamed,
                         [this, &list](const ShellItemIdPtr& from, const ShellItemIdPtr& to) {
                             events.push_back(from->FileName() + ">" + to->FileName());
                             // Identity moves with the rename: the old object must be gone from
                             // the list and the new one present by the time the signal is raised.
                             consistent = consistent && list.IndexOfIdentity(from.get()) < 0 &&
                                          list.IndexOfIdentity(to.get()) >= 0;
                         });
        QObject::connect(
            &list, &TSysListView32::ItemAdded, [this, &list](const ShellItemIdPtr& id) {
                events.push_back("+" + id->FileName());
                // Additions go to the end without sorting, so the new entry must sit at Count() -
                // 1.
                consistent = consistent && list.IndexOfIdentity(id.get()) == list.Count() - 1;
            });
        QObject::connect(&list, &TSysListView32::ItemDeleted,
                         [this, &list](const ShellItemIdPtr& id) {
                             events.push_back("-" + id->FileName());
                             consistent = consistent && list.IndexOfIdentity(id.get()) < 0;
                         });
    }
    std::vector<QByteArray> events;
    // Once false it stays false, so a single check at the end of a test covers every signal before
    // it.
    bool consistent = true;
};

} // namespace

// Checks the first listing. Dot files and names ending in a tilde are left out, while a broken
// link and a file without read permission are kept, as listing a name does not require opening it.
TEST(SysListView32, ListsTheTrashThenItemsByName) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "notes.txt", "x"));
    ASSERT_EQ(::mkdir((folder / "Projects").constData(), 0755), 0);
    ASSERT_EQ(::symlink("/nowhere", (folder / "broken link").constData()), 0);
    ASSERT_TRUE(WriteBytes(folder / "app.desktop", "[Desktop Entry]\nType=Application\nName=A\n"));
    ASSERT_TRUE(WriteBytes(folder / "caf\xe9.txt", "latin-1 name"));
    ASSERT_TRUE(WriteBytes(folder / ".hidden", "x"));
    ASSERT_TRUE(WriteBytes(folder / "backup.txt~", "x"));
    ASSERT_TRUE(WriteBytes(folder / "unreadable", "x", 0000));

    TSysListView32 list(nullptr, folder.Path());
    EXPECT_EQ(list.objectName(), QStringLiteral("SysListView32"));
    // The Trash comes first, then the names. Capital P sorts before small a, as in byte order, and
    // the name with the Latin-1 byte keeps it.
    const std::vector<QByteArray> expected = {"<trash>",     "Projects",    "app.desktop",
                                              "broken link", "caf\xe9.txt", "notes.txt",
                                              "unreadable"};
    EXPECT_EQ(ListedNames(list), expected);
    EXPECT_EQ(list.Entry(0)->Id->Uri(), QByteArray("trash:///"));
    // Indexes outside the list give null, at both ends; callers can test the pointer and need no
    // range check of their own.
    EXPECT_EQ(list.Entry(-1), nullptr);
    EXPECT_EQ(list.Entry(list.Count()), nullptr);
    EXPECT_EQ(list.FolderId()->LocalPath(), folder.Path());
    for (const TShellListEntry& entry : list.Entries())
        EXPECT_FALSE(entry.Selected);
}

// Makes one change at a time and waits for its signal, so the recorded order is certain and each
// step can be checked by the count of events so far.
TEST(SysListView32, ReportsCreatedDeletedAndRenamedItems) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "keep.txt", "x"));
    ASSERT_TRUE(WriteBytes(folder / "old name.txt", "x"));
    ASSERT_TRUE(WriteBytes(folder / "doomed.txt", "x"));
    TSysListView32 list(nullptr, folder.Path());
    NotificationSpy spy(list);
    // Looks the entry up by bytes but keeps the list's own object. Holding the pointer also stops
    // its address from being reused, so the identity check at the end means something.
    const ShellItemIdPtr keep =
        list.Entry(list.IndexOfEqual(*ShellItemIdFromPath(folder / "keep.txt")))->Id;

    ASSERT_TRUE(WriteBytes(folder / "new.txt", "x"));
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 1; }, 1000));
    EXPECT_EQ(spy.events.back(), QByteArray("+new.txt"));

    ASSERT_EQ(::unlink((folder / "doomed.txt").constData()), 0);
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 2; }, 1000));
    EXPECT_EQ(spy.events.back(), QByteArray("-doomed.txt"));

    // A rename inside the folder is one event, and the entry keeps its place in the list.
    const int oldIndex = list.IndexOfEqual(*ShellItemIdFromPath(folder / "old name.txt"));
    ASSERT_EQ(
        ::rename((folder / "old name.txt").constData(), (folder / "new name.txt").constData()), 0);
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 3; }, 1000));
    EXPECT_EQ(spy.events[2], QByteArray("old name.txt>new name.txt"));
    // The renamed entry is a new object with other bytes, yet it is found at the index the old one
    // had.
    EXPECT_EQ(list.IndexOfEqual(*ShellItemIdFromPath(folder / "new name.txt")), oldIndex);

    // Moved out of the folder and another file moved in: no rename, a deletion and an addition.
    ScratchFolder elsewhere;
    // Only half of this move is visible in the watched folder, so it must not be joined with the
    // next one into a rename from "new name.txt" to "in.txt".
    ASSERT_EQ(::rename((folder / "new name.txt").constData(), (elsewhere / "out.txt").constData()),
              0);
    ASSERT_TRUE(WriteBytes(elsewhere / "in.txt", "x"));
    ASSERT_EQ(::rename((elsewhere / "in.txt").constData(), (folder / "in.txt").constData()), 0);
    // Both moves are made before waiting, so this waits for two events; the deletion has to be
    // reported first.
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 5; }, 1000));
    EXPECT_EQ(spy.events[3], QByteArray("-new name.txt"));
    EXPECT_EQ(spy.events[4], QByteArray("+in.txt"));

    ASSERT_EQ(::mkdir((folder / "New Folder").constData(), 0755), 0);
    // Made after the folder but expected to stay silent: the count goes from 5 to 6 for both
    // changes together.
    ASSERT_TRUE(WriteBytes(folder / ".hidden-later", "x"));
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 6; }, 1000));
    EXPECT_EQ(spy.events.back(), QByteArray("+New Folder"));

    EXPECT_TRUE(spy.consistent) << "an added entry must be listed last, a deleted one gone";
    // Untouched entries keep their object: items holding it still find it by identity.
    EXPECT_GE(list.IndexOfIdentity(keep.get()), 0);
    // Handles what is still queued, so that a late signal for the hidden file would be counted
    // too.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.events.size(), 6u) << "a hidden file must raise nothing";
}

// A folder that cannot be read is not the same as an empty one. The list must keep its entries
// while the folder is away and compare again once it is back.
TEST(SysListView32, AFolderThatVanishesForAWhileLosesNothing) {
    ScratchFolder parent;
    const QByteArray folder = parent / "Desktop";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(folder + "/a.txt", "x"));
    ASSERT_TRUE(WriteBytes(folder + "/b.txt", "x"));
    TSysListView32 list(nullptr, folder);
    NotificationSpy spy(list);
    const std::vector<QByteArray> before = ListedNames(list);

    const QByteArray away = parent / "Desktop.away";
    ASSERT_EQ(::rename(folder.constData(), away.constData()), 0);
    list.Rescan(); // as a change event would
    // The condition is never true, so this simply lets time pass; the result is not needed. It
    // gives wrong deletions a chance to show up.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(ListedNames(list), before) << "an unreadable folder deletes nothing";
    EXPECT_TRUE(spy.events.empty());

    // Back with one file less and one more: only the differences are reported, and the
    // folder is watched again.
    ASSERT_EQ(::unlink((away + "/b.txt").constData()), 0);
    ASSERT_EQ(::rename(away.constData(), folder.constData()), 0);
    // No Rescan is called this time: the list has to notice the returned folder by itself, hence
    // the longer limit. The unchanged a.txt must raise nothing.
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 1; }, 10000));
    EXPECT_EQ(spy.events[0], QByteArray("-b.txt"));
    // Reported only if watching has resumed, because the earlier event could also come from a
    // single comparison after the return.
    ASSERT_TRUE(WriteBytes(folder + "/c.txt", "x"));
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 2; }, 5000));
    EXPECT_EQ(spy.events[1], QByteArray("+c.txt"));
}

// The file is deleted and made again under the same name. The two entries have equal bytes, so
// only the object tells them apart.
TEST(SysListView32, RecreatedItemGetsANewObject) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "a.txt", "x"));
    TSysListView32 list(nullptr, folder.Path());
    // Index 1 is the first file, as the Trash takes index 0. The pointer is held to the end, so
    // the new entry cannot get the same address by chance.
    const ShellItemIdPtr before = list.Entry(1)->Id;
    ASSERT_EQ(::unlink((folder / "a.txt").constData()), 0);
    // This scan has to run while the file is gone. With only the later one, the list would find
    // the same name as before and see no change.
    list.Rescan();
    ASSERT_TRUE(WriteBytes(folder / "a.txt", "y"));
    list.Rescan();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(SameBytes(before, list.Entry(1)->Id));
    EXPECT_LT(list.IndexOfIdentity(before.get()), 0)
        << "identity must tell a deleted entry from its successor of the same name";
}

// Selection goes by object and not by bytes, so a stale or copied identifier cannot select an
// entry that merely has the same name.
TEST(SysListView32, SelectionByIdentity) {
    ScratchFolder folder;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(WriteBytes(folder / name, "x"));
    TSysListView32 list(nullptr, folder.Path());
    // The Trash and the files a, b and c, so index 2 below is b.
    ASSERT_EQ(list.Count(), 4);
    const ShellItemIdPtr copyOfB = ShellItemIdFromPath(folder / "b");
    EXPECT_FALSE(list.SelectIdentity(copyOfB.get())) << "equal bytes are not the same object";
    EXPECT_TRUE(list.SelectIdentity(list.Entry(2)->Id.get()));
    // Adds to the selection and does not replace it.
    EXPECT_TRUE(list.SelectIdentity(list.Entry(0)->Id.get()));
    const auto selected = list.SelectedIds();
    ASSERT_EQ(selected.size(), 2u);
    // b was selected first, yet the Trash comes first in the result: the order is that of the
    // list, not of the selecting.
    EXPECT_TRUE(selected[0]->IsTrash());
    EXPECT_EQ(selected[1]->FileName(), QByteArray("b"));
    list.ClearSelection();
    EXPECT_TRUE(list.SelectedIds().empty());
}

// Four entries are selected, the Trash and three files; the verb must act on the files and pass
// over the Trash.
TEST(SysListView32, DeleteVerbTrashesSelectedFilesButNeverTheTrash) {
    ScratchFolder folder;
    for (const char* name : {"one.txt", "two.txt", "three.txt", "stay.txt"})
        ASSERT_TRUE(WriteBytes(folder / name, "content"));
    TSysListView32 list(nullptr, folder.Path());
    NotificationSpy spy(list);
    list.ClearSelection();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Entry(i)->Id->FileName() != "stay.txt")
            list.SetSelected(i, true); // the Trash entry included

    const TVerbResult result = list.RunVerb(QStringLiteral("delete"));
    // The Trash counts neither as done nor as failed, so 3 and 0 are expected for four selected
    // entries.
    EXPECT_EQ(result.Done, 3) << result.Message.toStdString();
    EXPECT_EQ(result.Failed, 0);
    EXPECT_FALSE(Exists(folder / "one.txt"));
    EXPECT_TRUE(Exists(folder / "stay.txt"));
    // Relies on the trash holding no other one.txt beforehand, since a second file of that name
    // would be stored under a different one.
    EXPECT_TRUE(Exists(HomeTrashFolder() + "/files/one.txt"));
    // The files are gone at once, but the list is checked only after its three deletion signals
    // have arrived. The Trash and stay.txt then remain.
    ASSERT_TRUE(WaitFor([&] { return spy.events.size() == 3; }, 1000));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Entry(0)->Id->IsTrash());
    // Leaves the shared home trash empty for tests that run later.
    EmptyTrashFolders({HomeTrashFolder()});
}
