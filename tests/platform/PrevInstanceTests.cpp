// The single-instance guard and the hand-off between two real processes.
#include "PlatformFixture.h"

#include "platform/PrevInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platformtest;

namespace {

const QString helper = QStringLiteral(PLATFORM_HANDOFF_HELPER);

QString RunHelper(const QStringList& args, int* exitCode = nullptr) {
    QProcess process;
    process.start(helper, args);
    EXPECT_TRUE(process.waitForStarted());
    // Keep our event loop running: the hand-off server lives in this process.
    WaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Each test uses its own instance name so that no lock or socket leaks between tests.
QString UniqueName() {
    static int counter = 0;
    return QStringLiteral("LumiroomTest%1").arg(++counter);
}

} // namespace

TEST(PrevInstance, SecondProcessSeesTheFirstUntilItLetsGo) {
    const QString name = UniqueName();
    InitInstanceGuard(name);
    ASSERT_FALSE(PrevInstanceExists()) << "the test process must become the first instance";
    EXPECT_FALSE(PrevInstanceExists()) << "asking again in the holder changes nothing";
    EXPECT_EQ(RunHelper({QStringLiteral("guard"), name}), QStringLiteral("second"));
    ReleaseInstanceGuard();
    EXPECT_EQ(RunHelper({QStringLiteral("guard"), name}), QStringLiteral("first"));
}

TEST(PrevInstance, LockOfAKilledInstanceIsTakenOver) {
    const QString name = UniqueName();
    QProcess holder;
    holder.start(helper, {QStringLiteral("guard"), name, QStringLiteral("-1")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("first"));
    InitInstanceGuard(name);
    EXPECT_TRUE(PrevInstanceExists());
    holder.kill(); // no chance to clean up: the lock file stays behind
    holder.waitForFinished();
    InitInstanceGuard(name);
    EXPECT_FALSE(PrevInstanceExists()) << "a dead holder's lock must not block the next start";
    ReleaseInstanceGuard();
}

TEST(PrevInstance, HandsOffArgumentsOfAnyLength) {
    const QString name = UniqueName();
    InitInstanceGuard(name);
    ASSERT_FALSE(PrevInstanceExists());
    THandOffServer server(name);
    ASSERT_TRUE(server.Listen());
    QStringList received;
    QObject::connect(&server, &THandOffServer::HandOff,
                     [&received](const QString& argument) { received << argument; });

    const QString longPath = QStringLiteral("/home/u/\u30c6\u30fc\u30de \"quoted\"/") +
                             QString(5000, QLatin1Char('x')) + QStringLiteral(".lumiroom-theme");
    const QString arguments[] = {QStringLiteral("/home/u/Sunset.lumiroom-theme"), longPath,
                                 QString()};
    for (const QString& argument : arguments) {
        int exitCode = -1;
        RunHelper({QStringLiteral("send"), name, argument}, &exitCode);
        EXPECT_EQ(exitCode, 0);
    }
    ASSERT_TRUE(WaitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received.at(0), arguments[0]);
    EXPECT_EQ(received.at(1), longPath) << "no length limit on the argument";
    EXPECT_TRUE(received.at(2).isEmpty());
    ReleaseInstanceGuard();
}

TEST(PrevInstance, HandOffWaitsForAFirstInstanceStillStarting) {
    const QString name = UniqueName();
    InitInstanceGuard(name);
    ASSERT_FALSE(PrevInstanceExists());
    THandOffServer server(name);
    QString received;
    QObject::connect(&server, &THandOffServer::HandOff,
                     [&received](const QString& argument) { received = argument; });
    QTimer::singleShot(400, &server, [&server] { server.Listen(); });
    int exitCode = -1;
    RunHelper({QStringLiteral("send"), name, QStringLiteral("late.lumiroom-theme")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringLiteral("late.lumiroom-theme"));
    ReleaseInstanceGuard();
}

TEST(PrevInstance, SendFailsWithoutAReceiverAndAServerSurvivesBadPeers) {
    const QString name = UniqueName();
    EXPECT_FALSE(SendHandOff(name, QStringLiteral("nobody.lumiroom-theme"), 300));

    THandOffServer server(name);
    ASSERT_TRUE(server.Listen());
    QFile socketFile(server.SocketPath());
    EXPECT_EQ(socketFile.permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions())
        << "only the user may connect";
    QStringList received;
    QObject::connect(&server, &THandOffServer::HandOff,
                     [&received](const QString& argument) { received << argument; });

    QLocalSocket greedy; // announces 4 GB
    greedy.connectToServer(server.SocketPath());
    ASSERT_TRUE(greedy.waitForConnected(1000));
    greedy.write(QByteArray::fromHex("ffffffff") + "xxxx");
    greedy.flush();
    EXPECT_TRUE(WaitFor([&] { return greedy.state() == QLocalSocket::UnconnectedState; }))
        << "an oversized message must end the connection";

    QLocalSocket silent; // connects and says nothing
    silent.connectToServer(server.SocketPath());
    ASSERT_TRUE(silent.waitForConnected(1000));

    // The sender blocks while it waits for the answer: run it beside this thread's event loop.
    std::atomic<bool> sent = false;
    std::thread sender([&] { sent = SendHandOff(name, QStringLiteral("ok"), 3000); });
    EXPECT_TRUE(WaitFor([&] { return received.size() == 1; }, 4000));
    WaitFor([&] { return sent.load(); }, 1000);
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.value(0), QStringLiteral("ok"));
}

// A second start is answered while the first instance's UI thread is busy (its start, a long
// command, an open box): here the UI thread waits for the sender and runs no events at all. The
// argument reaches the UI thread once its event loop runs again.
TEST(PrevInstance, HandOffIsAnsweredWhileTheUiThreadIsBusy) {
    const QString name = UniqueName();
    InitInstanceGuard(name);
    ASSERT_FALSE(PrevInstanceExists());
    THandOffServer server(name);
    ASSERT_TRUE(server.Listen());
    QStringList received;
    bool onUiThread = false;
    QObject::connect(&server, &THandOffServer::HandOff, &server, [&](const QString& argument) {
        received << argument;
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });

    bool sent[2] = {false, false};
    std::thread senders[2] = {
        std::thread([&] { sent[0] = SendHandOff(name, QStringLiteral("one"), 5000); }),
        std::thread([&] { sent[1] = SendHandOff(name, QStringLiteral("two"), 5000); })};
    for (std::thread& sender : senders)
        sender.join(); // blocks this thread's events until both senders have an answer or give up
    EXPECT_TRUE(sent[0]);
    EXPECT_TRUE(sent[1]);
    EXPECT_TRUE(received.isEmpty()) << "handed to the UI thread, not run on the channel's";
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    received.sort();
    EXPECT_EQ(received, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_TRUE(onUiThread);

    // Closing ends the channel: the socket is gone and a later start is not answered.
    server.Close();
    EXPECT_FALSE(QFile::exists(server.SocketPath()));
    EXPECT_FALSE(SendHandOff(name, QStringLiteral("late"), 300));
    ReleaseInstanceGuard();
}
