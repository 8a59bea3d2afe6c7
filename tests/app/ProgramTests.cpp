// The real program in real processes: one instance per user, the hand-off from
// a second start, and a clean exit on SIGTERM.
#include "ProgramFixture.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override { SetUpProgram("program"); }

    QProcess* Start(const QStringList& arguments = {}) {
        return ProgramFixture::Start(program, arguments);
    }

    // The first instance is up when its hand-off socket exists.
    bool WaitForRunning(QProcess* p) {
        const QString socket = home->RuntimeDir() + "/Lumiroom.socket";
        for (int i = 0; i < 200; ++i) {
            if (p->state() == QProcess::NotRunning)
                return false;
            if (QFileInfo::exists(socket))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

TEST_F(ProgramTest, SecondStartHandsOffAndEndsAtOnce) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitForRunning(first));
    QTest::qWait(500);

    for (const QStringList& arguments :
         {QStringList{}, QStringList{home->Root() + "/missing.lumiroom-theme"}}) {
        QProcess* second = Start(arguments);
        ASSERT_TRUE(second->waitForFinished(10000)) << "a second start must end by itself";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(first->state(), QProcess::Running) << "the first instance goes on";
    }

    // After the splash, in the resident state, hand-offs are taken the same way.
    QTest::qWait(3000);
    QProcess* late = Start({home->Root() + "/missing.lumiroom-theme"});
    ASSERT_TRUE(late->waitForFinished(10000));
    EXPECT_EQ(late->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, SigtermClosesLikeExit) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitForRunning(first));
    // Let the splash end so the 3D desktop exists.
    QTest::qWait(3000);
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);

    // The guard went with it: a new start is a first instance again.
    QProcess* again = Start();
    ASSERT_TRUE(again->waitForStarted(10000));
    EXPECT_TRUE(WaitForRunning(again));
}

} // namespace
