// The copy job on its worker: progress, cancel and failures leave nothing half-made under any
// name, temporary or real.
#include "PlatformFixture.h"

#include "platform/CopyJob.h"
#include "support/SmallFileSystem.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// Every entry of the folder, hidden ones too.
QStringList EntriesOf(const QByteArray& folder) {
    return QDir(QFile::decodeName(folder))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                   QDir::Name);
}

bool MakeSparse(const QByteArray& path, qint64 size) {
    return WriteBytes(path, QByteArray()) && ::truncate(path.constData(), size) == 0;
}

constexpr qint64 GiB = qint64(1) << 30;

} // namespace

TEST(CopyJob, CountsWhatItCopiesAndACancelLeavesNothingOfTheItemUnderWay) {
    ScratchFolder source;
    ScratchFolder target;
    ASSERT_TRUE(WriteBytes(source / "small.txt", "12345"));
    ASSERT_EQ(::mkdir((source / "Album").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source / "Album/a.txt", "abc"));
    ASSERT_TRUE(MakeSparse(source / "Album/huge.bin", GiB));

    TCopyJob job({source / "small.txt", source / "Album"}, TCopyKind::Copy, target.Path());
    job.Start();
    // Measured first: every plain file's bytes (5 + 3 + 1 GiB), two items given.
    ASSERT_TRUE(WaitFor([&] { return job.Progress().BytesDone > 1024 * 1024; }, 20000))
        << "the copy of the big file never got under way";
    const TCopyProgress progress = job.Progress();
    EXPECT_FALSE(progress.Measuring);
    EXPECT_EQ(progress.BytesTotal, 5 + 3 + GiB);
    EXPECT_EQ(progress.ItemsTotal, 2);
    EXPECT_EQ(progress.ItemsDone, 1) << "small.txt is whole, Album under way";
    EXPECT_EQ(progress.CurrentName, QStringLiteral("Album"));
    ASSERT_FALSE(job.Finished()) << "a whole GiB copied before the test looked";
    job.Cancel();
    ASSERT_TRUE(WaitFor([&] { return job.Finished(); }, 20000));
    job.Join();

    EXPECT_TRUE(job.Cancelled());
    EXPECT_EQ(job.Result().Failed, 0) << "a cancel is no failure";
    EXPECT_EQ(EntriesOf(target.Path()), QStringList({"small.txt"}))
        << "the half-copied folder, and its temporary name, must be gone whole";
    EXPECT_EQ(ReadBytes(target / "small.txt"), QByteArray("12345"));
    EXPECT_EQ(job.Made(), std::vector<QByteArray>({target / "small.txt"}));
}

// A target that cannot take the copy: a full file system, one with room for the first file of
// a folder only, and one mounted read-only. Each copy fails with the system's reason and leaves
// the target as it was.
TEST(CopyJob, AFailedCopyLeavesTheTargetAsItWas) {
    ScratchFolder source;
    ScratchFolder mounts;
    ASSERT_TRUE(WriteBytes(source / "two-mib.bin", QByteArray(2 * 1024 * 1024, 'x')));
    ASSERT_EQ(::mkdir((source / "Folder").constData(), 0755), 0);
    ASSERT_TRUE(WriteBytes(source / "Folder/1-first.txt", QByteArray(64 * 1024, 'a')));
    ASSERT_TRUE(WriteBytes(source / "Folder/2-second.bin", QByteArray(2 * 1024 * 1024, 'b')));

    struct Case {
        const char* name;
        QByteArray item;
        bool readOnly;
        const char* reason; // strerror's words for the failing call
    };
    const Case cases[] = {
        {"file larger than the room left", source / "two-mib.bin", false,
         "No space left on device"},
        {"folder whose second file does not fit", source / "Folder", false,
         "No space left on device"},
        {"read-only file system", source / "two-mib.bin", true, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = mounts / c.name;
        lumiroom::test::SmallFileSystem small;
        if (!small.Mount(QFile::decodeName(folder), 1024 * 1024)) {
            GTEST_SKIP() << "mounting a small file system is not permitted here";
        }
        if (c.readOnly) {
            ASSERT_TRUE(small.MakeReadOnly());
        }
        const QStringList before = EntriesOf(folder);

        TCopyJob job({c.item}, TCopyKind::Copy, folder);
        job.Run();
        const TVerbResult result = job.Result();
        EXPECT_EQ(result.Done, 0);
        EXPECT_EQ(result.Failed, 1);
        EXPECT_TRUE(result.Message.contains(QLatin1String(c.reason)))
            << result.Message.toStdString();
        EXPECT_FALSE(job.Cancelled());
        EXPECT_EQ(EntriesOf(folder), before) << "a partial copy or its temporary name is left";
        EXPECT_TRUE(job.Made().empty());
    }
    EXPECT_TRUE(Exists(source / "Folder/2-second.bin")) << "a failed copy keeps the source";
}
