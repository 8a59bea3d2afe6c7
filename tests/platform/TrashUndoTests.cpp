// Trashing with a way back, through the real home Trash of the temporary home: the very item
// trashed comes back, never another of the same name, and never over a taken name.
#include "PlatformFixture.h"

#include "platform/RecycleBin.h"
#include "platform/TrashUndo.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

QStringList InfoNames() {
    return QDir(QFile::decodeName(HomeTrashFolder() + "/info")).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(TrashUndo, TheVeryItemTrashedComesBackAndATakenNameKeepsItInTheTrash) {
    ScratchFolder desktop;
    const QByteArray path = desktop / "report 100%.txt"; // a name the record must escape
    ASSERT_TRUE(WriteBytes(path, "first"));
    const TTrashOutcome first = TrashPaths({path});
    ASSERT_EQ(first.Trashed.size(), 1u) << first.Message.toStdString();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(first.Trashed[0].OriginalPath, path);
    EXPECT_EQ(first.Trashed[0].TrashFolder, HomeTrashFolder());
    EXPECT_FALSE(first.Trashed[0].DeletionDate.isEmpty());

    // Another file of the same name goes to the Trash through another program, in the same
    // second: only the device and inode tell the two records apart.
    ASSERT_TRUE(WriteBytes(path, "second"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("gio"),
                                {QStringLiteral("trash"), QFile::decodeName(path)}),
              0);
    ASSERT_EQ(InfoNames().size(), 2);

    EXPECT_EQ(RestoreTrashedItem(first.Trashed[0]), TRestoreStatus::Restored);
    EXPECT_EQ(ReadBytes(path), QByteArray("first")) << "the other file of that name came back";
    EXPECT_EQ(InfoNames().size(), 1) << "the restored item's record is left in the Trash";
    EXPECT_EQ(RestoreTrashedItem(first.Trashed[0]), TRestoreStatus::NotInTrash) << "restored twice";

    // The name is taken now: the second item, trashed by us, stays in the Trash.
    const TTrashOutcome again = TrashPaths({path});
    ASSERT_EQ(again.Trashed.size(), 1u);
    ASSERT_TRUE(WriteBytes(path, "taken meanwhile"));
    EXPECT_EQ(RestoreTrashedItem(again.Trashed[0]), TRestoreStatus::NameTaken);
    EXPECT_EQ(ReadBytes(path), QByteArray("taken meanwhile"));
    EXPECT_EQ(ReadBytes(HomeTrashFolder() + "/files/" + again.Trashed[0].TrashName),
              QByteArray("first"));

    // Emptied, nothing comes back, and nothing else is taken for it.
    ASSERT_TRUE(EmptyTrashFolders());
    ASSERT_EQ(::unlink(path.constData()), 0);
    EXPECT_EQ(RestoreTrashedItem(again.Trashed[0]), TRestoreStatus::NotInTrash);
    EXPECT_FALSE(Exists(path));
}

TEST(TrashUndo, AFolderComesBackWholeAndAGonePathIsTold) {
    ScratchFolder desktop;
    ASSERT_EQ(::mkdir((desktop / "Box").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(desktop / "Box/inner.txt", "inner"));
    const TTrashOutcome outcome = TrashPaths({desktop / "Box", desktop / "missing.txt"});
    ASSERT_EQ(outcome.Trashed.size(), 1u);
    EXPECT_EQ(outcome.Failed, std::vector<QByteArray>({desktop / "missing.txt"}));
    EXPECT_TRUE(outcome.Message.contains(QLatin1String("missing.txt")))
        << outcome.Message.toStdString();
    EXPECT_EQ(RestoreTrashedItem(outcome.Trashed[0]), TRestoreStatus::Restored);
    EXPECT_EQ(ReadBytes(desktop / "Box/inner.txt"), QByteArray("inner"));
    EXPECT_TRUE(InfoNames().isEmpty());
    EXPECT_TRUE(EmptyTrashFolders()); // the next test of this process starts with an empty Trash
}
