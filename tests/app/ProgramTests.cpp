// The real program in real processes: one instance per user, the hand-off from
// a second start, and a clean exit on SIGTERM.
#include "ProgramFixture.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override { SetUpProgram("program"); }

    QProcess* Start(const QStringList& arguments = {},
                    QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel) {
        return ProgramFixture::Start(program, arguments, errors);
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
    // The first instance says what it receives.
    environment.insert("QT_LOGGING_RULES", "lumiroom.handoff.info=true");
    QProcess* first = Start({}, QProcess::SeparateChannels);
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitForRunning(first));
    QTest::qWait(500);
    QByteArray received;
    const auto receivedSoFar = [&] {
        received += first->readAllStandardError();
        return received;
    };

    const QString theme = home->Root() + "/Blue sky.lumiroom-theme";
    for (const QStringList& arguments : {QStringList{}, QStringList{theme}}) {
        QProcess* second = Start(arguments);
        ASSERT_TRUE(second->waitForFinished(10000)) << "a second start must end by itself";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(first->state(), QProcess::Running) << "the first instance goes on";
    }
    EXPECT_TRUE(lumiroom::test::WaitFor([&] {
        return receivedSoFar().contains(("\"" + theme + "\"").toUtf8());
    })) << received.toStdString();

    // After the splash, in the resident state, hand-offs are taken the same way.
    QTest::qWait(3000);
    const QString late = home->Root() + "/late.lumiroom-theme";
    QProcess* lateStart = Start({late});
    ASSERT_TRUE(lateStart->waitForFinished(10000));
    EXPECT_EQ(lateStart->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(lumiroom::test::WaitFor([&] {
        return receivedSoFar().contains(("\"" + late + "\"").toUtf8());
    })) << received.toStdString();

    // A second start needs no display: it hands over before it makes an application. Qt's own
    // options are passed over, and a package named relative to the second start's folder (even
    // one that looks like an option, after "--") goes by its full path.
    environment.remove("DISPLAY");
    for (const QStringList& arguments : {QStringList{"-style", "fusion", "relative.lumiroom-theme"},
                                         QStringList{"--", "-dash.lumiroom-theme"}}) {
        auto* headless = new QProcess;
        headless->setProcessEnvironment(environment);
        headless->setWorkingDirectory(home->Root());
        headless->start(program, arguments);
        processes.push_back(headless);
        ASSERT_TRUE(headless->waitForFinished(10000));
        EXPECT_EQ(headless->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(headless->exitCode(), 0);
        const QString expected = home->Root() + "/" + arguments.last();
        EXPECT_TRUE(lumiroom::test::WaitFor([&] {
            return receivedSoFar().contains(("\"" + expected + "\"").toUtf8());
        })) << received.toStdString();
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A running instance that takes no hand-off (stopped here, as one stuck or ending would be):
// the second start says so and fails instead of ending as if the argument had been passed on.
TEST_F(ProgramTest, AHandOffNobodyTakesIsReported) {
    QProcess* first = Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitForRunning(first));
    ::kill(pid_t(first->processId()), SIGSTOP);
    QProcess* second = Start({home->Root() + "/theme.lumiroom-theme"}, QProcess::SeparateChannels);
    const bool ended = second->waitForFinished(20000);
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(ended) << "the second start must give up by itself";
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("did not answer"));
}

// Without a display, Qt ends a program that reaches it by aborting: mistakes in the arguments are
// told before that, with the usage and status 2; Qt's own options pass on to it.
TEST_F(ProgramTest, WrongArgumentsAreToldBeforeTheDisplayIsNeeded) {
    const QString display = environment.value("DISPLAY");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    const QStringList wrong[] = {
        {"--bogus"},
        {"-x", "package.lumiroom-theme"},
        {"--bogus=1"},
        {"package.lumiroom-theme", "--bogus"},
        {"-style", "Fusion", "--no-such"}, // a Qt option with its value, then a mistake
        {"-platform"},                     // a Qt option without its value
        {"--reverse=yes"},
    };
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess* p = Start(arguments, QProcess::SeparateChannels);
        ASSERT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 2);
        const QString errors = QString::fromLocal8Bit(p->readAllStandardError());
        EXPECT_TRUE(errors.startsWith("lumiroom: ")) << errors.toStdString();
        EXPECT_TRUE(errors.contains("Usage: lumiroom [THEME-PACKAGE]")) << errors.toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
    }

    // Qt's own -display reaches Qt: the program comes up on that display.
    QProcess* viaOption = Start({"-display", display, "-reverse"});
    ASSERT_TRUE(viaOption->waitForStarted(10000));
    EXPECT_TRUE(WaitForRunning(viaOption));
}

// A package refused at start shows a box while the splash is still being shown, before the
// program's event loop runs: a signal then must still end the program.
TEST_F(ProgramTest, SigtermEndsTheProgramWhileABoxOfTheStartIsOpen) {
    const QString package = home->Root() + "/broken.lumiroom-theme";
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a: a picture, not a package");
    file.close();
    environment.insert("QT_LOGGING_RULES", "lumiroom.theme.info=true");
    QProcess* first = Start({package}, QProcess::MergedChannels);
    ASSERT_TRUE(first->waitForStarted(10000));
    // The refusal is logged just before its box is shown.
    QByteArray output;
    for (int i = 0; i < 300 && !output.contains("theme package refused"); ++i) {
        first->waitForReadyRead(100);
        output += first->readAll();
    }
    ASSERT_TRUE(output.contains("theme package refused")) << output.toStdString();
    QTest::qWait(500);
    ASSERT_EQ(first->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(15000)) << "SIGTERM must end the program";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << first->readAll().toStdString();
    EXPECT_TRUE(QFileInfo::exists(appDir + "/Lumiroom.xml")) << "the settings were saved";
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

// A logout's SIGTERM that comes while the first instance is still making its application (the
// instance guard taken, no window yet) ends it as cleanly as a later one: status 0, not killed.
TEST_F(ProgramTest, ASigtermBeforeTheApplicationExistsEndsCleanly) {
    const QString lock = home->RuntimeDir() + "/Lumiroom.lock";
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        QFile::remove(lock);
        QProcess* first = Start({}, QProcess::SeparateChannels);
        ASSERT_TRUE(first->waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(lock) && clock.elapsed() < 10000)
            QThread::usleep(500);
        ASSERT_TRUE(QFileInfo::exists(lock));
        // The guard is taken just before the signals are caught; the application takes far
        // longer than this to make.
        QThread::msleep(20);
        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        ASSERT_TRUE(first->waitForFinished(30000));
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    }
}

} // namespace
