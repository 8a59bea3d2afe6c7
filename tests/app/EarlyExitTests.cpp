// The real program ended by the session (SIGTERM) at any moment from its splash to
// the loaded room: the arrangement it was started with is never lost.
#include "ProgramFixture.h"
#include "scene/unitLayout.h"
#include "support/QtPrinters.h"
#include "support/SmallFileSystem.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

class EarlyExitTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override {
        SetUpProgram("early-exit-program");
        if (HasFatalFailure())
            return;
        desktop = home->Desktop();
        QDir(desktop).removeRecursively();
        QDir().mkpath(desktop);
    }

    // Makes `count` files and an "Items.xml" that places each on the floor of the room,
    // tiles of 0.6 in rows 0.75 apart (at rest where they are: centres 0.1 up).
    void MakeDesktop(int count) {
        records.clear();
        for (int i = 0; i < count; ++i) {
            const QString path = desktop + QString("/item-%1.txt").arg(i, 4, 10, QChar('0'));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            TItemLayout layout;
            layout.IconSize = 0.6f;
            layout.Matrix[12] = -9.0f + 0.75f * float(i % 25);
            layout.Matrix[13] = 0.1f;
            layout.Matrix[14] = -7.5f + 0.75f * float(i / 25);
            records.push_back({LayoutKey(path), layout});
        }
        // The Trash has its place too, in the front left corner clear of the rows: an item new
        // to the layout falls from high up and may knock tiles aside wherever it lands.
        TItemLayout trash;
        trash.IconSize = 1.0f;
        trash.Matrix[12] = -8.5f;
        trash.Matrix[13] = 1.0f;
        trash.Matrix[14] = 8.5f;
        std::vector<TLayoutEntry> saved = records;
        saved.push_back({"trash:///", trash});
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "/Items.xml", saved).Ok);
    }

    // Starts the program, sends the signal after `seconds`, waits for its end.
    void StartAndEndAfter(double seconds, QProcess& app, int signal = SIGTERM) {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        while (clock.elapsed() < qint64(seconds * 1000)) {
            ASSERT_EQ(app.state(), QProcess::Running) << "the program ended by itself";
            QTest::qWait(10);
        }
        ::kill(static_cast<pid_t>(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(60000)) << "the signal must end the program";
    }

    void ExpectEveryPlaceKept(double seconds) {
        QFile file(appDir + "/Items.xml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TLayoutDocument saved;
        ASSERT_TRUE(saved.FromBytes(file.readAll())) << "Items.xml must stay a whole file";
        const auto unused = [](int) {
            return 0;
        };
        int lost = 0;
        for (const TLayoutEntry& record : records) {
            ASSERT_GE(saved.LayoutIndexOf(record.Path), 0) << record.Path.constData();
            const TItemLayout now = saved.ReadLayout(record.Path, {}, unused);
            // Resting tiles settle by far less than a millimetre; a lost place is the origin
            // or a random one, units away.
            bool kept = true;
            for (int axis : {12, 13, 14})
                kept = kept && std::abs(now.Matrix[axis] - record.Layout.Matrix[axis]) < 0.01f;
            if (!kept && lost < 5)
                ADD_FAILURE() << record.Path.constData() << " was at (" << record.Layout.Matrix[12]
                              << ", " << record.Layout.Matrix[13] << ", "
                              << record.Layout.Matrix[14] << "), is saved at (" << now.Matrix[12]
                              << ", " << now.Matrix[13] << ", " << now.Matrix[14] << ")";
            lost += kept ? 0 : 1;
        }
        EXPECT_EQ(lost, 0) << lost << " of " << records.size() << " places lost by a SIGTERM at "
                           << seconds << " s";
    }

    static QByteArray ReadBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString desktop;
    std::vector<TLayoutEntry> records;
};

// The splash lasts two seconds; the room is made right after it.
TEST_F(EarlyExitTest, ASigtermAtAnyMomentKeepsEveryPlace) {
    struct Case {
        int items;
        double seconds;
    };
    for (const Case c : {Case{5, 1.0}, Case{5, 1.9}, Case{5, 2.0}, Case{5, 2.05}, Case{5, 2.1},
                         Case{5, 2.2}, Case{5, 2.4}, Case{5, 3.0}, Case{500, 2.0}, Case{500, 2.1},
                         Case{500, 2.3}, Case{500, 2.6}, Case{500, 3.5}}) {
        SCOPED_TRACE(testing::Message() << c.items << " items, SIGTERM at " << c.seconds << " s");
        MakeDesktop(c.items);
        QProcess app;
        StartAndEndAfter(c.seconds, app);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
        ExpectEveryPlaceKept(c.seconds);
    }
}

// A kill leaves no chance to save: the file must still be whole and hold every place, whether
// the kill came before the room was made, while it settled, or while it saved.
TEST_F(EarlyExitTest, AKillAtAnyMomentKeepsEveryPlace) {
    struct Case {
        int items;
        double seconds;
    };
    for (const Case c : {Case{5, 1.0}, Case{5, 2.1}, Case{5, 2.5}, Case{5, 3.6}, Case{500, 2.1},
                         Case{500, 2.6}, Case{500, 3.6}, Case{500, 4.2}}) {
        SCOPED_TRACE(testing::Message() << c.items << " items, SIGKILL at " << c.seconds << " s");
        MakeDesktop(c.items);
        QProcess app;
        StartAndEndAfter(c.seconds, app, SIGKILL);
        EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
        ExpectEveryPlaceKept(c.seconds);
        EXPECT_TRUE(QDir(appDir).entryList({".Items.xml.lumiroom-save-*"}, QDir::Hidden).size() <=
                    1)
            << "at most the temporary file of the save the kill cut short";
    }
}

TEST_F(EarlyExitTest, AnArrangementThatCannotBeSavedIsToldOnStandardError) {
    MakeDesktop(3);
    // "Items.xml" that cannot be read (a folder): the program must not save over it, and
    // at the end says that the arrangement was not saved.
    QFile::remove(appDir + "/Items.xml");
    ASSERT_TRUE(QDir().mkpath(appDir + "/Items.xml/kept"));
    QProcess app;
    StartAndEndAfter(4.0, app);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1) << "a loss at the end is a failure";
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_TRUE(errors.contains("not saved")) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(appDir + "/Items.xml/kept").isDir());
}

TEST_F(EarlyExitTest, AFullDiskKeepsTheSettingsAndTheArrangementAndIsTold) {
    // The program's folder on a file system with room for the program and little else.
    lumiroom::test::SmallFileSystem disk;
    const QString folder = home->Root() + "/full-disk-program";
    const qint64 programSize = QFileInfo(QString::fromUtf8(LUMIROOM_BIN_DIR) + "/lumiroom").size();
    if (!disk.Mount(folder, programSize + 512 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    SetUpProgram("full-disk-program");
    ASSERT_FALSE(HasFatalFailure());
    MakeDesktop(3);
    {
        QProcess app;
        StartAndEndAfter(4.0, app);
        ASSERT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    }
    const QByteArray settingsBefore = ReadBytes(appDir + "/Lumiroom.xml");
    const QByteArray itemsBefore = ReadBytes(appDir + "/Items.xml");
    ASSERT_TRUE(settingsBefore.contains("<Theme>"));
    ASSERT_TRUE(itemsBefore.contains("item-0002.txt"));

    // A new item changes the arrangement, so the end of the run has both files to write.
    QFile added(desktop + "/added.txt");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    ASSERT_GT(disk.Fill(), 0);
    QProcess app;
    StartAndEndAfter(4.0, app);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1) << "a loss at the end is a failure";
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_TRUE(errors.contains("Lumiroom.xml") && errors.contains(full)) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Items.xml")) << errors.toStdString();
    EXPECT_EQ(ReadBytes(appDir + "/Lumiroom.xml"), settingsBefore);
    EXPECT_EQ(ReadBytes(appDir + "/Items.xml"), itemsBefore);
    disk.Unmount();
}

} // namespace
