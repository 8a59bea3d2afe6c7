// Copy, move, numbered names on clashes, shortcuts and renaming: nothing is ever overwritten.
#include "PlatformFixture.h"

#include "platform/ShellHelpers.h"
#include "platform/ShellVerbs.h"

#include <gtest/gtest.h>

using namespace platformtest;

// Runs the file verbs against real files in throwaway folders: choosing a free name, pasting by
// copy or move, making symbolic-link shortcuts, decoding a URI list and renaming. A test lays out
// sources and clashing targets with WriteBytes, mkdir and symlink, calls the verb, then reads the
// disk back, so the reported counts and the bytes left behind are checked against each other.
// Paths stay QByteArray because file names here are raw bytes and need not be valid UTF-8. The
// last test needs a second file system and skips itself where there is none.
TEST(UniqueNameIn, NumbersTakenNamesAsFileManagersDo) {
    ScratchFolder folder;
    for (const char* name : {"report.txt", "report (2).txt", "Folder", "photo (4).jpg", "README",
                             "archive.tar.gz", ".profile"})
        ASSERT_TRUE(WriteBytes(folder / name, "x"));
    struct Case {
        QByteArray name;
        bool isFolder;
        QByteArray expected;
    };
    // A number already in the name is counted on from, not nested: "photo (4).jpg" gives 5
    // although 2 and 3 are free, and "report (2).txt" gives 3. The number goes before the
    // extension, with ".tar.gz" kept together, while the leading dot of ".profile" starts no
    // extension.
    const Case cases[] = {
        {"free.txt", false, "free.txt"},
        {"report.txt", false, "report (3).txt"},
        {"report (2).txt", false, "report (3).txt"},
        {"Folder", true, "Folder (2)"},
        {"photo (4).jpg", false, "photo (5).jpg"},
        {"README", false, "README (2)"},
        {"archive.tar.gz", false, "archive (2).tar.gz"},
        {".profile", false, ".profile (2)"},
    };
    // UniqueNameIn must only propose a name, not create it. Both report cases expect "report
    // (3).txt", so a call that made the file would push the second one to 4.
    for (const Case& c : cases)
        EXPECT_EQ(UniqueNameIn(folder.Path(), c.name, c.isFolder), c.expected) << c.name.data();
}

TEST(PasteFiles, CopiesWithNumberedNamesAndNeverOverwrites) {
    ScratchFolder source;
    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(source / "report.txt", "new content"));
    // Same name, different content: the later reads can tell the resident file from the pasted
    // one.
    ASSERT_TRUE(WriteBytes(desktop / "report.txt", "old content"));
    ASSERT_EQ(::mkdir((source / "Folder").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source / "Folder/inner.txt", "inner"));
    // The target is relative, so a link copied as a link points at the inner.txt beside the copy.
    ASSERT_EQ(::symlink("inner.txt", (source / "Folder/link").constData()), 0);
    // One name with several traps: a leading dash that a command-line tool would take for options,
    // quotes, a line break, and the byte E9, which is not valid UTF-8 here. Passing it through a
    // QString could lose that byte.
    const QByteArray odd = "-rf \"quoted\"\nline caf\xe9.txt";
    ASSERT_TRUE(WriteBytes(source / odd, "odd"));

    // The second argument chooses between copy (false) and move (true).
    TVerbResult result =
        PasteFiles({source / "report.txt", source / "Folder", source / odd}, false, desktop.Path());
    // Done counts the items handed in, not the files below them: Folder with its two entries adds
    // one, which makes three.
    EXPECT_EQ(result.Done, 3) << result.Message.toStdString();
    EXPECT_EQ(ReadBytes(desktop / "report.txt"), QByteArray("old content"));
    EXPECT_EQ(ReadBytes(desktop / "report (2).txt"), QByteArray("new content"));
    EXPECT_EQ(ReadBytes(desktop / "Folder/inner.txt"), QByteArray("inner"));
    char target[64] = {};
    // readlink adds no terminating zero. The zeroed buffer and the size less one guarantee it. A
    // plain file at this path would give -1 and stop the test.
    ASSERT_GT(::readlink((desktop / "Folder/link").constData(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "inner.txt") << "links are copied as links";
    EXPECT_EQ(ReadBytes(desktop / odd), QByteArray("odd"));
    EXPECT_TRUE(Exists(source / "report.txt")) << "a copy leaves the source";

    // Pasting the same copy again numbers on.
    result = PasteFiles({source / "report.txt", source / "Folder"}, false, desktop.Path());
    EXPECT_EQ(result.Done, 2);
    // "report.txt" and "report (2).txt" are both taken after the first paste, so the next free
    // number is 3.
    EXPECT_EQ(ReadBytes(desktop / "report (3).txt"), QByteArray("new content"));
    EXPECT_EQ(ReadBytes(desktop / "Folder (2)/inner.txt"), QByteArray("inner"));
}

TEST(PasteFiles, MovesAfterCutAndRefusesAFolderIntoItself) {
    ScratchFolder source;
    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(source / "a.txt", "moved"));
    ASSERT_TRUE(WriteBytes(desktop / "a.txt", "resident"));
    ASSERT_EQ(::mkdir((desktop / "Box").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((desktop / "Box/Sub").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(desktop / "here.txt", "here"));

    TVerbResult result = PasteFiles({source / "a.txt"}, true, desktop.Path());
    EXPECT_EQ(result.Done, 1);
    EXPECT_FALSE(Exists(source / "a.txt"));
    EXPECT_EQ(ReadBytes(desktop / "a.txt"), QByteArray("resident"));
    // On a clash the arriving file takes the number and the resident keeps its name, in a move
    // just as in a copy.
    EXPECT_EQ(ReadBytes(desktop / "a (2).txt"), QByteArray("moved"));

    // A folder into itself or below itself: refused, in copy and in move, nothing made.
    for (bool move : {false, true}) {
        // Two modes times two targets gives four refusals. The deeper target, Box/Sub, shows that
        // comparing the source with the target folder alone is not enough; the target's parents
        // count too.
        for (const QByteArray& into : {desktop / "Box", desktop / "Box/Sub"}) {
            result = PasteFiles({desktop / "Box"}, move, into);
            EXPECT_EQ(result.Done, 0);
            EXPECT_EQ(result.Failed, 1);
            EXPECT_FALSE(Exists(into + "/Box"));
            EXPECT_TRUE(Exists(desktop / "Box/Sub"));
        }
    }

    // Cut and pasted into its own folder: it stays, no "(2)" copy appears.
    result = PasteFiles({desktop / "here.txt"}, true, desktop.Path());
    // Only the absence of a failure is required here; whether an item that stays put counts as
    // done is left open.
    EXPECT_EQ(result.Failed, 0);
    EXPECT_EQ(ReadBytes(desktop / "here.txt"), QByteArray("here"));
    EXPECT_FALSE(Exists(desktop / "here (2).txt"));

    // A source that vanished fails without side effects.
    result = PasteFiles({source / "gone.txt"}, true, desktop.Path());
    EXPECT_EQ(result.Failed, 1);
}

// A folder copy has to be all or nothing, because a partial folder on the desktop would look like
// a finished one.
TEST(PasteFiles, FailedCopyLeavesNoPartialResult) {
    ScratchFolder source;
    ScratchFolder desktop;
    ASSERT_EQ(::mkdir((source / "Mixed").constData(), 0755), 0);
    // A folder lists its entries in no fixed order, so this file may or may not have been copied
    // when the pipe is reached. The outcome must be the same either way.
    ASSERT_TRUE(WriteBytes(source / "Mixed/readable.txt", "ok"));
    // A named pipe cannot be copied: the copy of the folder fails half-way.
    ASSERT_EQ(::mkfifo((source / "Mixed/pipe").constData(), 0644), 0);
    const TVerbResult result = PasteFiles({source / "Mixed"}, false, desktop.Path());
    EXPECT_EQ(result.Failed, 1);
    EXPECT_FALSE(result.Message.isEmpty());
    EXPECT_TRUE(Exists(source / "Mixed/readable.txt")) << "a failed copy keeps the source";
    EXPECT_FALSE(Exists(desktop / "Mixed")) << "the half-made copy is removed";
}

TEST(CreateShortcut, LinksNamedAfterTheItemAndUnique) {
    ScratchFolder elsewhere;
    ScratchFolder desktop;
    ASSERT_EQ(::mkdir((elsewhere / "Music").constData(), 0755), 0);
    // A plain file holds the name that the shortcut wants, so a clash counts whatever kind of item
    // is in the way.
    ASSERT_TRUE(WriteBytes(desktop / "Music", "a file already called so"));

    // The return value is the full path of the new link, and an empty array when none was made.
    // The second call meets both "Music" and the first link, hence 3.
    const QByteArray first =
        CreateShortcut(*ShellItemIdFromPath(elsewhere / "Music"), desktop.Path());
    EXPECT_EQ(first, desktop / "Music (2)");
    const QByteArray second =
        CreateShortcut(*ShellItemIdFromPath(elsewhere / "Music"), desktop.Path());
    EXPECT_EQ(second, desktop / "Music (3)");
    char target[512] = {};
    ASSERT_GT(::readlink(first.constData(), target, sizeof target - 1), 0);
    // The link stores the full path of the item, since it lives in a different folder from its
    // target.
    EXPECT_EQ(QByteArray(target), elsewhere / "Music");
    EXPECT_TRUE(IsFolder(elsewhere / "Music")) << "the dropped folder stays where it was";
    EXPECT_EQ(ReadBytes(desktop / "Music"), QByteArray("a file already called so"));
    EXPECT_TRUE(IsShortcut(*ShellItemIdFromPath(first)));
    // The trash item is refused with an empty path.
    EXPECT_TRUE(CreateShortcut(*TrashItemId(), desktop.Path()).isEmpty());
}

TEST(DecodeUriList, KeepsLocalFilesOnly) {
    // Seven lines of which two survive. Dropped are the comment, the web address, the text without
    // a scheme, the trash address and the file address that names another host.
    const QByteArray list = "# comment\r\n"
                            "file:///home/u/a%20b.txt\r\n"
                            "http://example.org/page\r\n"
                            "file:///home/u/caf%E9\r\n"
                            "plain text\r\n"
                            "trash:///\r\n"
                            "file://elsewhere/x\r\n";
    const auto ids = DecodeUriList(list);
    // A fatal check, because the lines below index the first two entries.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0]->LocalPath(), QByteArray("/home/u/a b.txt"));
    // %E9 decodes to the single byte E9 and stays as it is, with no conversion to UTF-8.
    EXPECT_EQ(ids[1]->LocalPath(), QByteArray("/home/u/caf\xe9"));
}

TEST(Rename, KeepsTheExtensionAndNeverReplaces) {
    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(desktop / "report.final.txt", "r"));
    ASSERT_EQ(::mkdir((desktop / "a.b").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(desktop / "taken.txt", "taken"));
    ASSERT_TRUE(WriteBytes(desktop / "caf\xe9.txt", "raw"));

    const ShellItemIdPtr report = ShellItemIdFromPath(desktop / "report.final.txt");
    EXPECT_EQ(RenameBase(*report), QStringLiteral("report.final"));
    // Folders follow the same rule as files: the part after the last dot is the extension and is
    // not offered for editing.
    EXPECT_EQ(RenameBase(*ShellItemIdFromPath(desktop / "a.b")), QStringLiteral("a"));
    // RenamedPath puts the old extension back onto the typed base and just computes a path; the
    // file is still in place until MoveNoReplace runs below.
    EXPECT_EQ(RenamedPath(*report, QStringLiteral("summary")), desktop / "summary.txt");
    EXPECT_EQ(RenamedPath(*ShellItemIdFromPath(desktop / "a.b"), QStringLiteral("c")),
              desktop / "c.b");
    ASSERT_TRUE(WriteBytes(desktop / "plain", "no extension"));
    // The item has no extension, so the typed text would be the whole name. That makes ".." and
    // "." real dangers, while "x/y" would lead into another folder.
    for (const QString& bad :
         {QString(), QStringLiteral("x/y"), QStringLiteral(".."), QStringLiteral(".")})
        EXPECT_TRUE(RenamedPath(*ShellItemIdFromPath(desktop / "plain"), bad).isEmpty())
            << bad.toStdString();
    EXPECT_TRUE(RenamedPath(*TrashItemId(), QStringLiteral("x")).isEmpty());

    // Keeping the offered base keeps every byte of a name that is not UTF-8.
    const ShellItemIdPtr raw = ShellItemIdFromPath(desktop / "caf\xe9.txt");
    // The byte E9 does not survive decoding to QString and encoding again, so an unchanged base
    // has to lead back to the original bytes instead of the re-encoded text.
    EXPECT_EQ(RenamedPath(*raw, RenameBase(*raw)), desktop / "caf\xe9.txt");

    EXPECT_TRUE(MoveNoReplace(desktop / "report.final.txt",
                              RenamedPath(*report, QStringLiteral("summary"))));
    EXPECT_EQ(ReadBytes(desktop / "summary.txt"), QByteArray("r"));
    // An existing target makes the move return false, with both files left as they were.
    EXPECT_FALSE(MoveNoReplace(desktop / "summary.txt", desktop / "taken.txt"));
    EXPECT_EQ(ReadBytes(desktop / "taken.txt"), QByteArray("taken"));
    EXPECT_TRUE(Exists(desktop / "summary.txt"));
}

TEST(PasteFiles, MoveFromAnotherFileSystemCopiesThenRemoves) {
    ScratchFolder desktop;
    struct stat home {};
    struct stat shm {};
    // Within one file system a move can be a plain rename. Different device numbers make rename
    // fail, which forces the path that copies and then removes.
    if (::stat(desktop.Path().constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        home.st_dev == shm.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary home";
    // ScratchFolder sits under the temporary home, so the source needs a folder of its own in
    // shared memory; QTemporaryDir deletes it at the end.
    QTemporaryDir other(QStringLiteral("/dev/shm/lumiroom-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QByteArray source = QFile::encodeName(other.path());
    ASSERT_EQ(::mkdir(QByteArray(source + "/Album").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source + "/Album/p.jpg", "picture"));
    ASSERT_EQ(::symlink("p.jpg", QByteArray(source + "/Album/cover").constData()), 0);
    ASSERT_TRUE(WriteBytes(source + "/note.txt", "note"));

    const TVerbResult result =
        PasteFiles({source + "/Album", source + "/note.txt"}, true, desktop.Path());
    EXPECT_EQ(result.Done, 2) << result.Message.toStdString();
    EXPECT_EQ(ReadBytes(desktop / "Album/p.jpg"), QByteArray("picture"));
    EXPECT_EQ(ReadBytes(desktop / "Album/cover"), QByteArray("picture")) << "link kept";
    EXPECT_EQ(ReadBytes(desktop / "note.txt"), QByteArray("note"));
    // The sources go once their copies are complete.
    EXPECT_FALSE(Exists(source + "/Album"));
    EXPECT_FALSE(Exists(source + "/note.txt"));

    // A copy that fails half-way across file systems leaves the source whole.
    ASSERT_EQ(::mkdir(QByteArray(source + "/Mixed").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source + "/Mixed/a.txt", "a"));
    // The pipe breaks the copy part. The source must survive whole, as removing entries while
    // copying would lose a.txt.
    ASSERT_EQ(::mkfifo(QByteArray(source + "/Mixed/pipe").constData(), 0644), 0);
    const TVerbResult failed = PasteFiles({source + "/Mixed"}, true, desktop.Path());
    EXPECT_EQ(failed.Failed, 1);
    EXPECT_TRUE(Exists(source + "/Mixed/a.txt"));
    EXPECT_TRUE(Exists(source + "/Mixed/pipe"));
    EXPECT_FALSE(Exists(desktop / "Mixed"));
}
