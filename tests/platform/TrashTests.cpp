// The Trash: moving items there, its size, emptying it. Only the temporary home's trash is
// emptied here; the volumes' trash folders of the machine are never touched.
#include "PlatformFixture.h"

#include "platform/FileOps.h"
#include "platform/RecycleBin.h"
#include "platform/ShellVerbs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace platformtest;

namespace {

// Checks the trash functions against real files, first in the temporary home's trash and then in
// trash folders built on a volume of the test's own. The home tests move items with TrashItems,
// read the size back with TrashSize and look into files/ and info/ directly. They share one home
// trash, so the fixture empties it before and after each of them. The volume tests plant links or
// a foreign owner in a trash folder, then check that VolumeTrashFolders leaves it out and that
// EmptyTrashFolders does not reach what lies behind it.
class TrashTest : public ::testing::Test {
protected:
    // An item left over from an earlier test would spoil the exact sizes expected below, so a
    // failed emptying ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(EmptyTrashFolders({HomeTrashFolder()})); }
    void TearDown() override { EmptyTrashFolders({HomeTrashFolder()}); }
    // Asks for the home trash alone, because TrashSize without arguments also covers folders whose
    // content the test does not control. Callers use value_or(-1), so that a size that could not
    // be read is not mistaken for an empty trash.
    std::optional<qint64> HomeSize() { return TrashSize({HomeTrashFolder()}); }
};

} // namespace

TEST_F(TrashTest, SizeIsTheSumOfTrashedFilesAndFolders) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "a.txt", QByteArray(1000, 'a')));
    ASSERT_EQ(::mkdir((folder / "Album").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "Album/2024").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(folder / "Album/p1.jpg", QByteArray(300, 'p')));
    ASSERT_TRUE(WriteBytes(folder / "Album/2024/p2.jpg", QByteArray(20, 'q')));
    // Has to be written before the chmod below takes away the folder's write permission. The
    // file's own mode 0444 does not hinder deletion: unlinking needs write permission on the
    // folder, not on the file.
    ASSERT_TRUE(WriteBytes(folder / "Album/2024/readonly.txt", QByteArray(5, 'r'), 0444));
    ::chmod((folder / "Album/2024").constData(), 0555); // a read-only folder must still empty

    EXPECT_EQ(HomeSize().value_or(-1), 0);
    EXPECT_FALSE(TrashHasItems());

    const TVerbResult result =
        TrashItems({ShellItemIdFromPath(folder / "a.txt"), ShellItemIdFromPath(folder / "Album")});
    // Done counts the items passed in, not the files below them: a.txt and Album make 2, though
    // four files move.
    ASSERT_EQ(result.Done, 2) << result.Message.toStdString();
    EXPECT_FALSE(Exists(folder / "a.txt"));
    EXPECT_FALSE(Exists(folder / "Album"));
    EXPECT_TRUE(TrashHasItems());
    // 1000 + 300 + 20 + 5 bytes of file content; folders themselves count nothing.
    EXPECT_EQ(HomeSize().value_or(-1), 1325);
    // A lower bound only, since other volumes of the machine may hold trash of their own.
    EXPECT_GE(TrashSize().value_or(-1), 1325) << "the full query includes the home trash";

    const std::vector<QByteArray> folders = TrashFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), HomeTrashFolder()), folders.end());

    EXPECT_TRUE(EmptyTrashFolders({HomeTrashFolder()}));
    EXPECT_EQ(HomeSize().value_or(-1), 0);
    // Each trashed item is a pair, the item in files/ and its record of the same name plus
    // .trashinfo in info/, and emptying has to remove both.
    EXPECT_FALSE(Exists(HomeTrashFolder() + "/files/a.txt"));
    EXPECT_FALSE(Exists(HomeTrashFolder() + "/info/a.txt.trashinfo"));
    EXPECT_TRUE(Exists(HomeTrashFolder() + "/files")) << "the trash folders themselves stay";
}

TEST_F(TrashTest, TrashingFailsCleanlyForMissingAndVirtualItems) {
    ScratchFolder folder;
    // Two kinds of refusal in one call: a path with nothing behind it, and the id of the Trash
    // itself, which is no file that could be moved. Both must be counted in Failed.
    const TVerbResult result =
        TrashItems({ShellItemIdFromPath(folder / "never-existed"), TrashItemId()});
    EXPECT_EQ(result.Done, 0);
    EXPECT_EQ(result.Failed, 2);
    EXPECT_FALSE(result.Message.isEmpty());
}

TEST_F(TrashTest, EmptyingAsksFirstAndNoKeepsEverything) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "keep-in-trash.txt", "x"));
    ASSERT_EQ(TrashItems({ShellItemIdFromPath(folder / "keep-in-trash.txt")}).Done, 1);
    bool asked = false;
    // The answer must be scheduled before the call below, because EmptyRecycleBin does not return
    // until the box is closed. The timer then fires inside the box's own event loop and clicks No.
    QTimer::singleShot(100, [&asked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                asked = true;
                box->button(QMessageBox::No)->click();
            }
        }
    });
    EXPECT_FALSE(EmptyRecycleBin(nullptr));
    // Returning false without showing a box would pass the check above, so the question itself is
    // checked too.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Exists(HomeTrashFolder() + "/files/keep-in-trash.txt"));
}

namespace {

// A volume as another local user could prepare it: a real tmpfs mounted on a folder of the
// test's own where the test may mount (as root, in CI), else that folder standing for one. A
// victim's folder lies outside it, and each case plants a trash folder that must not count.
class VolumeTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = scratch / "volume";
        victim = scratch / "victim";
        ASSERT_EQ(::mkdir(top.constData(), 0755), 0);
        ASSERT_EQ(::mkdir(victim.constData(), 0755), 0);
        ASSERT_TRUE(WriteBytes(victim + "/precious.txt", "keep me"));
        // The mount needs the folder made above as its mount point. Without the right to mount,
        // the call fails, mounted stays false and the tests go on in the plain folder.
        mounted = ::mount("tmpfs", top.constData(), "tmpfs", 0, "size=1m,mode=1777") == 0;
    }
    // Runs before the member scratch is destroyed, so the mount is gone by then. MNT_DETACH takes
    // it out of the tree at once, even if something still uses it.
    void TearDown() override {
        if (mounted)
            ::umount2(top.constData(), MNT_DETACH);
    }
    QByteArray Own() const { return top + "/.Trash-" + QByteArray::number(::getuid()); }
    bool VictimWhole() const {
        // Compares the content, so a changed file is noticed as well as a deleted one.
        return ReadBytes(victim + "/precious.txt") == QByteArray("keep me");
    }
    static bool MakeFolder(const QByteArray& path, mode_t mode = 0700) {
        // mkdir applies the umask, chmod does not: with umask 022, a requested 0777 would come out
        // as 0755 without the second call.
        return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0;
    }
    static bool Link(const QByteArray& target, const QByteArray& link) {
        return ::symlink(target.constData(), link.constData()) == 0;
    }

    ScratchFolder scratch;
    QByteArray top;
    QByteArray victim;
    bool mounted = false;
};

} // namespace

TEST_F(VolumeTrashTest, PlantedLinksAreNeitherCountedNorFollowed) {
    SCOPED_TRACE(mounted ? "on a tmpfs" : "on a folder standing for a volume");
    const QByteArray uid = QByteArray::number(::getuid());
    struct Case {
        const char* what;
        std::function<bool()> plant;
        const char* folder; // the trash folder planted, below the volume's top
    };
    const Case cases[] = {
        {"the user's trash folder is a link", [this] { return Link(victim, Own()); }, "own"},
        {"its files/ is a link",
         [this] {
             return MakeFolder(Own()) && Link(victim, Own() + "/files") &&
                    MakeFolder(Own() + "/info");
         },
         "own"},
        {"its info/ is a link",
         [this] {
             return MakeFolder(Own()) && MakeFolder(Own() + "/files") &&
                    Link(victim, Own() + "/info");
         },
         "own"},
        {"the shared .Trash is not sticky",
         [this, uid] {
             // Mode 0777 lacks the sticky bit, so other users could rename or replace the folder
             // of this one.
             return MakeFolder(top + "/.Trash", 0777) && MakeFolder(top + "/.Trash/" + uid) &&
                    Link(victim, top + "/.Trash/" + uid + "/files");
         },
         "shared"},
        {"the shared .Trash is a link to a sticky folder",
         [this, uid] {
             // The link's target does have the sticky bit, so a check that follows the link would
             // be satisfied. The target lies outside the volume, where the cleaning at the start
             // of each round does not reach, so it can be planted only once.
             const QByteArray elsewhere = scratch / "sticky";
             return MakeFolder(elsewhere, 01777) && MakeFolder(elsewhere + "/" + uid) &&
                    MakeFolder(elsewhere + "/" + uid + "/files") &&
                    Link(victim, elsewhere + "/" + uid + "/files/x") &&
                    Link(elsewhere, top + "/.Trash");
         },
         "shared"},
        {"the user's folder in the shared .Trash is a link",
         [this, uid] {
             return MakeFolder(top + "/.Trash", 01777) && Link(victim, top + "/.Trash/" + uid);
         },
         "shared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted. In the first round neither path exists, and
        // RemoveTree has to report success for that too.
        ASSERT_TRUE(RemoveTree(top + "/.Trash") && RemoveTree(Own()));
        ASSERT_TRUE(c.plant());
        const QByteArray planted =
            std::string_view(c.folder) == "own" ? Own() : top + "/.Trash/" + uid;
        EXPECT_TRUE(VolumeTrashFolders({top}).empty()) << "a planted trash folder counts";
        if (planted == Own()) { // checked again as it is read, whoever listed it
            EXPECT_EQ(TrashSize({planted}).value_or(0), 0) << "it must not look full";
        }
        // Hands the planted folder over directly, although VolumeTrashFolders left it out, so
        // emptying has to make its own check. The result is not looked at; what counts is the
        // victim's file.
        EmptyTrashFolders({planted});
        EXPECT_TRUE(VictimWhole()) << "emptying followed the link";
    }
}

TEST_F(VolumeTrashTest, LinksInsideATrashGoAsLinksAndTheRestEmpties) {
    const QByteArray own = Own();
    ASSERT_TRUE(MakeFolder(own) && MakeFolder(own + "/files") && MakeFolder(own + "/info"));
    ASSERT_TRUE(WriteBytes(own + "/files/old.txt", "12345"));
    ASSERT_TRUE(WriteBytes(own + "/info/old.txt.trashinfo", "[Trash Info]\n"));
    ASSERT_TRUE(Link(victim, own + "/files/link-to-victim"));
    ASSERT_TRUE(MakeFolder(own + "/files/album"));
    ASSERT_TRUE(Link(victim, own + "/files/album/deeper-link"));
    ASSERT_TRUE(Link(victim + "/precious.txt", own + "/files/album/file-link"));
    ::chmod((own + "/files/album").constData(), 0500); // a read-only trashed folder

    // The trailing slash must not show up in the result: the path found has to equal own, with a
    // single slash before .Trash-.
    const std::vector<QByteArray> found = VolumeTrashFolders({top + "/"});
    ASSERT_EQ(found, std::vector<QByteArray>({own})) << "the user's own trash counts";
    // 5 bytes of old.txt plus the links themselves, each as long as the path it holds, never
    // what they point to: the victim's path three times and "/precious.txt" (13) once.
    EXPECT_EQ(TrashSize(found).value_or(-1), 5 + 3 * victim.size() + 13);

    EXPECT_TRUE(EmptyTrashFolders(found));
    EXPECT_TRUE(VictimWhole());
    EXPECT_TRUE(Exists(victim));
    EXPECT_FALSE(Exists(own + "/files/old.txt"));
    EXPECT_FALSE(Exists(own + "/files/album"));
    EXPECT_FALSE(Exists(own + "/files/link-to-victim"));
    EXPECT_FALSE(Exists(own + "/info/old.txt.trashinfo"));
    EXPECT_TRUE(Exists(own + "/files")) << "the trash folders themselves stay";
}

TEST_F(VolumeTrashTest, AnotherUsersTrashFolderIsNeitherCountedNorEmptied) {
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QByteArray own = Own();
    ASSERT_TRUE(MakeFolder(own) && MakeFolder(own + "/files") && MakeFolder(own + "/info"));
    ASSERT_TRUE(WriteBytes(own + "/files/theirs.txt", "theirs"));
    // Only the outer folder changes hands. Its name still carries the caller's uid and its content
    // still belongs to root, so the owner of the outer folder alone has to decide.
    ASSERT_EQ(::chown(own.constData(), 65534, 65534), 0); // nobody
    EXPECT_TRUE(VolumeTrashFolders({top}).empty());
    EXPECT_FALSE(EmptyTrashFolders({own})) << "refusing is a failure to report";
    EXPECT_TRUE(Exists(own + "/files/theirs.txt"));
}
