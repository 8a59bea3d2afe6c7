// Replacing a file whole: on a full disk the old file stays byte for byte.
#include "PlatformFixture.h"

#include "platform/AutoStart.h"
#include "platform/FileOps.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platformtest;
using lumiroom::test::SmallFileSystem;

namespace {

// The names in a folder besides "." and "..".
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

TEST(WriteFileWhole, AFullDiskLeavesTheOldFileAsItWas) {
    ScratchFolder scratch;
    const QString folder = QString::fromUtf8(scratch / "small");
    SmallFileSystem disk;
    if (!disk.Mount(folder, 64 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString file = folder + "/Lumiroom.xml";
    const QByteArray old =
        "<Configuration><Lumiroom><Theme>Mine</Theme></Lumiroom></Configuration>";
    ASSERT_TRUE(WriteFileWhole(file, old));

    // How much room the disk has left when the save starts, and how much the save needs:
    // nothing left at all; a page left for 40 KiB (the write stops half way); a small file
    // that Qt's buffered file would only have written when closed.
    struct Case {
        const char* what;
        qint64 leaveFree; // bytes removed from the filler again
        qsizetype newSize;
    };
    const Case cases[] = {
        {"full", 0, 100},
        {"room for part of it", 4096, 40 * 1024},
        {"full, small save", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(disk.Fill(), 0);
        if (c.leaveFree > 0) {
            const QString filler = folder + "/.filler";
            ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - c.leaveFree));
        }
        QString error;
        EXPECT_FALSE(WriteFileWhole(file, QByteArray(c.newSize, 'n'), &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(ReadBytes(QFile::encodeName(file)), old);
        EXPECT_EQ(Entries(folder), QStringList({".filler", "Lumiroom.xml"}))
            << "the temporary file is gone";
        QFile::remove(folder + "/.filler");
    }

    // With room again the same save goes through.
    EXPECT_TRUE(WriteFileWhole(file, "new"));
    EXPECT_EQ(ReadBytes(QFile::encodeName(file)), "new");
}

TEST(WriteFileWhole, KeepsPermissionsAndWritesThroughALink) {
    ScratchFolder scratch;
    const QByteArray real = scratch / "real.xml";
    const QByteArray link = scratch / "link.xml";
    ASSERT_TRUE(WriteBytes(real, "old", 0640));
    ASSERT_EQ(::symlink("real.xml", link.constData()), 0);

    ASSERT_TRUE(WriteFileWhole(QString::fromUtf8(link), "new"));
    struct stat st {};
    ASSERT_EQ(::lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadBytes(real), "new");
    ASSERT_EQ(::stat(real.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets what the umask leaves of 0666.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileWhole(QString::fromUtf8(scratch / "fresh.xml"), "x"));
    ::umask(mask);
    ASSERT_EQ(::stat((scratch / "fresh.xml").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A save cut short by a kill leaves its temporary file; the next save of that file removes it
// once its process has ended, and leaves alone those of processes still at work.
TEST(WriteFileWhole, TidiesTheLeftoversOfKilledSaves) {
    ScratchFolder scratch;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QByteArray ended = QByteArray::number(child);
    const QByteArray leftovers[] = {
        ".Items.xml.lumiroom-save-" + ended + "-0abc123", // a killed save: goes
        ".Items.xml.lumiroom-save-" + QByteArray::number(::getpid()) + "-0abc123", // ours
        ".Items.xml.lumiroom-save-1-0abc123",             // a live process's save
        ".Other.xml.lumiroom-save-" + ended + "-0abc123", // another file's: its own save tidies
        ".Items.xml.lumiroom-save-x" + ended + "-0",      // not one of ours
    };
    for (const QByteArray& name : leftovers)
        ASSERT_TRUE(WriteBytes(scratch / name, "half"));
    ASSERT_TRUE(WriteFileWhole(QString::fromUtf8(scratch / "Items.xml"), "whole"));
    QStringList expected = {QStringLiteral("Items.xml")};
    for (const QByteArray& name : std::span(leftovers).subspan(1))
        expected << QString::fromUtf8(name);
    expected.sort();
    EXPECT_EQ(Entries(QString::fromUtf8(scratch.Path())), expected);
    EXPECT_EQ(RemoveLeftoversOfEndedProcesses(QString::fromUtf8(scratch.Path()),
                                              ".Other.xml.lumiroom-save-"),
              1);
}

TEST(AutoStart, AFullDiskKeepsTheEntryAndSaysWhy) {
    const QString folder = QFileInfo(AutoStartEntryPath()).path();
    QDir(folder).removeRecursively();
    SmallFileSystem disk;
    if (!disk.Mount(folder, 16 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_TRUE(WriteAutoStart(true, QStringLiteral("/opt/old/lumiroom")));
    const QByteArray before = ReadBytes(QFile::encodeName(AutoStartEntryPath()));
    ASSERT_GT(disk.Fill(), 0);

    QString error;
    EXPECT_FALSE(WriteAutoStart(true, QStringLiteral("/opt/new/lumiroom"), &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << error.toStdString();
    EXPECT_EQ(ReadBytes(QFile::encodeName(AutoStartEntryPath())), before);
    EXPECT_EQ(ReadAutoStart(QStringLiteral("/opt/old/lumiroom")), std::optional<bool>(true));
}
