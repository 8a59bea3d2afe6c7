// Cut, copy and paste through the real X clipboard (of the test process's own display).
#include "PlatformFixture.h"

#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// Drives copy, cut and paste through the one clipboard the whole process shares, so it is cleared
// before and after each test to keep content from leaking into the next. Files go in through
// SetClipboardItems or a list view's "copy" and "cut" verbs. They are checked as raw MIME data, as
// what ReadClipboardFiles parses from it, or as what "paste" leaves in scratch folders. The last
// test has a separate process read the clipboard instead.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

} // namespace

TEST_F(ClipboardTest, CopyPutsUriListAndMarkersFileManagersRead) {
    ScratchFolder folder;
    // A lone 0xE9 byte is not valid UTF-8, so a path that passed through QString on the way would
    // come back changed. The space after it also ends the hex escape.
    const QByteArray raw = folder / "caf\xe9 \"x\".txt";
    ASSERT_TRUE(WriteBytes(raw, "r"));
    ASSERT_TRUE(WriteBytes(folder / "b.txt", "b"));
    // The Trash sits between two real files to show that it is skipped without ending the list or
    // failing the call.
    ASSERT_TRUE(SetClipboardItems(
        {ShellItemIdFromPath(raw), TrashItemId(), ShellItemIdFromPath(folder / "b.txt")}, false));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const QByteArray rawUri = ShellItemIdFromPath(raw)->Uri();
    const QByteArray bUri = ShellItemIdFromPath(folder / "b.txt")->Uri();
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), rawUri + "\r\n" + bUri + "\r\n")
        << "the Trash itself is never put on the clipboard";
    // Unlike the URI list, where CRLF ends every entry, this format starts with the operation,
    // separates with a bare LF and has no newline at the end.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + rawUri + "\n" + bUri);
    EXPECT_EQ(data->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("0"));

    const TClipboardFiles files = ReadClipboardFiles();
    ASSERT_EQ(files.Paths.size(), 2u);
    EXPECT_EQ(files.Paths[0], raw) << "bytes that are not UTF-8 survive the clipboard";
    EXPECT_FALSE(files.Cut);
    EXPECT_TRUE(ClipboardHasFiles());

    // With the Trash dropped nothing remains, and an empty set is reported as false.
    EXPECT_FALSE(SetClipboardItems({TrashItemId()}, true)) << "nothing to cut";
}

TEST_F(ClipboardTest, TextAndWebAddressesAreNoFiles) {
    QGuiApplication::clipboard()->setText(QStringLiteral("/home/u/Desktop/a.txt"));
    EXPECT_FALSE(ClipboardHasFiles());

    auto* web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    // The clipboard takes ownership of the QMimeData, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(web);
    EXPECT_FALSE(ClipboardHasFiles());

    ScratchFolder desktop;
    // The web address is still on the clipboard here. A sum of zero means it is ignored, not
    // counted as a failed item.
    const TVerbResult result = PasteClipboardInto(desktop.Path());
    EXPECT_EQ(result.Done + result.Failed, 0) << "a clipboard without files pastes nothing";

    // What another file manager puts there: only its own format, marked as cut.
    auto* other = new QMimeData;
    // There is no text/uri-list beside it, so both the path and the cut flag have to come from
    // this format alone.
    other->setData(QStringLiteral("x-special/gnome-copied-files"), "cut\nfile:///tmp/x");
    QGuiApplication::clipboard()->setMimeData(other);
    const TClipboardFiles files = ReadClipboardFiles();
    ASSERT_EQ(files.Paths.size(), 1u);
    EXPECT_EQ(files.Paths[0], QByteArray("/tmp/x"));
    EXPECT_TRUE(files.Cut);
}

TEST_F(ClipboardTest, CopyPasteRoundTripsWithClashes) {
    ScratchFolder source;
    ScratchFolder desktopFolder;
    ASSERT_TRUE(WriteBytes(source / "notes.txt", "from source"));
    ASSERT_TRUE(WriteBytes(desktopFolder / "notes.txt", "resident"));
    TSysListView32 desktop(nullptr, desktopFolder.Path());

    ASSERT_TRUE(SetClipboardItems({ShellItemIdFromPath(source / "notes.txt")}, false));
    // The first round finds notes.txt taken and makes "notes (2).txt"; the second finds both and
    // makes "notes (3).txt".
    for (int round = 0; round < 2; ++round) {
        const TVerbResult result = desktop.RunFolderVerb(QStringLiteral("paste"));
        EXPECT_EQ(result.Done, 1) << result.Message.toStdString();
    }
    EXPECT_EQ(ReadBytes(desktopFolder / "notes.txt"), QByteArray("resident"));
    EXPECT_EQ(ReadBytes(desktopFolder / "notes (2).txt"), QByteArray("from source"));
    EXPECT_EQ(ReadBytes(desktopFolder / "notes (3).txt"), QByteArray("from source"));
    EXPECT_TRUE(Exists(source / "notes.txt"));
    EXPECT_TRUE(ClipboardHasFiles()) << "a copy may be pasted again and again";

    // Copying an item of the desktop and pasting it there makes a numbered copy.
    desktop.Rescan();
    desktop.ClearSelection();
    // The row is looked up by item because the pasted copies now share the list with it.
    desktop.SetSelected(desktop.IndexOfEqual(*ShellItemIdFromPath(desktopFolder / "notes.txt")),
                        true);
    EXPECT_EQ(desktop.RunVerb(QStringLiteral("copy")).Done, 1);
    EXPECT_EQ(desktop.RunFolderVerb(QStringLiteral("paste")).Done, 1);
    // "resident" proves that the verb replaced the clipboard; the earlier content would have given
    // "from source".
    EXPECT_EQ(ReadBytes(desktopFolder / "notes (4).txt"), QByteArray("resident"));
}

TEST_F(ClipboardTest, CutPasteMovesOnceAndClearsTheClipboard) {
    ScratchFolder source;
    ScratchFolder desktopFolder;
    // Both folders hold an "Album", so the move must also settle a name clash: it arrives as
    // "Album (2)" instead of being merged.
    ASSERT_EQ(::mkdir((source / "Album").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source / "Album/p.jpg", "picture"));
    ASSERT_EQ(::mkdir((desktopFolder / "Album").constData(), 0755), 0);
    TSysListView32 sourceList(nullptr, source.Path());
    TSysListView32 desktop(nullptr, desktopFolder.Path());

    sourceList.SetSelected(1, true); // entry 0 is the Trash
    ASSERT_EQ(sourceList.RunVerb(QStringLiteral("cut")).Done, 1);
    EXPECT_TRUE(ReadClipboardFiles().Cut);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(
                  QStringLiteral("application/x-kde-cutselection")),
              QByteArray("1"));
    EXPECT_TRUE(Exists(source / "Album")) << "cutting alone moves nothing";

    const TVerbResult result = desktop.RunFolderVerb(QStringLiteral("paste"));
    EXPECT_EQ(result.Done, 1) << result.Message.toStdString();
    EXPECT_FALSE(Exists(source / "Album"));
    EXPECT_EQ(ReadBytes(desktopFolder / "Album (2)/p.jpg"), QByteArray("picture"));
    EXPECT_TRUE(IsFolderPath(desktopFolder / "Album")) << "the folder already there is untouched";
    EXPECT_FALSE(ClipboardHasFiles()) << "moved files are no longer on the clipboard";
    EXPECT_EQ(desktop.RunFolderVerb(QStringLiteral("paste")).Done, 0);
}

TEST_F(ClipboardTest, AnotherProgramReadsTheSameFilesThroughTheDisplay) {
    ScratchFolder folder;
    // Unescaped in a URI, "#" would start a fragment and "%" an escape, so this name comes back
    // whole only if both are encoded.
    const QByteArray raw = folder / "caf\xe9 #1 100%.txt";
    ASSERT_TRUE(WriteBytes(raw, "r"));
    ASSERT_TRUE(SetClipboardItems({ShellItemIdFromPath(raw)}, true));

    QProcess reader;
    reader.start(QStringLiteral(PLATFORM_HANDOFF_HELPER), {QStringLiteral("clipboard")});
    ASSERT_TRUE(reader.waitForStarted());
    // This process owns the selection: keep serving it while the other program reads.
    ASSERT_TRUE(WaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000));
    // Trimming drops the final newline, which would otherwise add an empty third line.
    const QList<QByteArray> lines = reader.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << reader.readAllStandardError().data();
    EXPECT_EQ(lines[0], QByteArray("cut"));
    // The helper prints the path in hex, so the byte that is not UTF-8 passes through its text
    // output unchanged.
    EXPECT_EQ(QByteArray::fromHex(lines[1]), raw) << "every byte of the name crosses over";
}
