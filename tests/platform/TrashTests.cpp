// The Trash: moving items there, its size, emptying it. Only the temporary home's trash is
// emptied here; the volumes' trash folders of the machine are never touched.
#include "PlatformFixture.h"

#include "platform/RecycleBin.h"
#include "platform/ShellVerbs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platformtest;

namespace {

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EmptyTrashFolders({HomeTrashFolder()})); }
    void TearDown() override { EmptyTrashFolders({HomeTrashFolder()}); }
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
    ASSERT_TRUE(WriteBytes(folder / "Album/2024/readonly.txt", QByteArray(5, 'r'), 0444));
    ::chmod((folder / "Album/2024").constData(), 0555); // a read-only folder must still empty

    EXPECT_EQ(HomeSize().value_or(-1), 0);
    EXPECT_FALSE(TrashHasItems());

    const TVerbResult result =
        TrashItems({ShellItemIdFromPath(folder / "a.txt"), ShellItemIdFromPath(folder / "Album")});
    ASSERT_EQ(result.Done, 2) << result.Message.toStdString();
    EXPECT_FALSE(Exists(folder / "a.txt"));
    EXPECT_FALSE(Exists(folder / "Album"));
    EXPECT_TRUE(TrashHasItems());
    // 1000 + 300 + 20 + 5 bytes of file content; folders themselves count nothing.
    EXPECT_EQ(HomeSize().value_or(-1), 1325);
    EXPECT_GE(TrashSize().value_or(-1), 1325) << "the full query includes the home trash";

    const std::vector<QByteArray> folders = TrashFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), HomeTrashFolder()), folders.end());

    EXPECT_TRUE(EmptyTrashFolders({HomeTrashFolder()}));
    EXPECT_EQ(HomeSize().value_or(-1), 0);
    EXPECT_FALSE(Exists(HomeTrashFolder() + "/files/a.txt"));
    EXPECT_FALSE(Exists(HomeTrashFolder() + "/info/a.txt.trashinfo"));
    EXPECT_TRUE(Exists(HomeTrashFolder() + "/files")) << "the trash folders themselves stay";
}

TEST_F(TrashTest, TrashingFailsCleanlyForMissingAndVirtualItems) {
    ScratchFolder folder;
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
    QTimer::singleShot(100, [&asked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                asked = true;
                box->button(QMessageBox::No)->click();
            }
        }
    });
    EXPECT_FALSE(EmptyRecycleBin(nullptr));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Exists(HomeTrashFolder() + "/files/keep-in-trash.txt"));
}
