// The kill campaign: the program's saves (arrangement, settings, profile, autostart entry,
// theme install) killed with SIGKILL at random moments, on a roomy disk and on a full one.
// After every kill each file holds one whole round: the one last saved, or the one being saved
// when the kill came, never a mix, a part or nothing. LUMIROOM_KILLS and LUMIROOM_FULL_DISK_KILLS
// set how many kills (the defaults keep the suite short); LUMIROOM_KILL_SEED replays a run.
#include "KillCampaign.h"

#include "ThemePackageBuilder.h"
#include "app/unitThemeArchive.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumiroom::killcampaign;

namespace {

const char* const Steps[] = {"layout", "settings", "profile", "autostart", "theme"};

int FromEnvironment(const char* name, int fallback) {
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= 0 ? number : fallback;
}

// What one writer said before it ended or was killed.
struct TWriterLog {
    long long Round = 0;                    // the last round begun; 0 when none
    std::map<std::string, long long> Done;  // step -> its last round saved
    std::map<std::string, long long> Fails; // step -> how many saves failed
    std::string Last;                       // the last line: where the kill came
    std::string Pending;
    void Take(const char* data, ssize_t size) {
        Pending.append(data, size_t(size));
        for (size_t end; (end = Pending.find('\n')) != std::string::npos;) {
            const std::string line = Pending.substr(0, end);
            Pending.erase(0, end + 1);
            char what[16] = {}, step[16] = {};
            long long round = 0;
            if (std::sscanf(line.c_str(), "round %lld", &round) == 1)
                Round = round;
            else if (std::sscanf(line.c_str(), "%15s %15s %lld", what, step, &round) == 3 &&
                     std::string(what) == "done")
                Done[step] = round;
            else if (std::string(what) == "failed")
                ++Fails[step];
            Last = line;
        }
    }
};

// The step a writer was at when its last line was said.
std::string StepUnderWay(const std::string& last) {
    if (last.rfind("round", 0) == 0)
        return Steps[0];
    for (size_t i = 0; i + 1 < std::size(Steps); ++i)
        if (last.find(std::string(" ") + Steps[i] + " ") != std::string::npos)
            return Steps[i + 1];
    return last.empty() ? "starting" : "between rounds";
}

class TWriter {
public:
    TWriter(const QString& folder, long long first, long long rounds, const QString& package) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        const QByteArray folderArg = QFile::encodeName(folder);
        const QByteArray firstArg = QByteArray::number(first);
        const QByteArray roundsArg = QByteArray::number(rounds);
        const QByteArray packageArg = QFile::encodeName(package);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execl(KILL_CAMPAIGN_WRITER, KILL_CAMPAIGN_WRITER, folderArg.constData(),
                    firstArg.constData(), roundsArg.constData(), packageArg.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        out = pipeFds[0];
    }
    ~TWriter() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    // Reads what the writer says until pred holds, the writer ends, or timeoutMs passes.
    template <typename Pred> bool ReadUntil(Pred pred, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        char buffer[4096];
        while (!pred()) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0)
                return false;
            pollfd ready{out, POLLIN, 0};
            if (::poll(&ready, 1, left) <= 0)
                continue;
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0)
                return pred();
            Log.Take(buffer, n);
        }
        return true;
    }
    // Kills the writer and reads the rest of what it said; its exit status, or -1 when killed.
    int KillAndFinish(bool kill) {
        if (kill)
            ::kill(pid, SIGKILL);
        ReadUntil([] { return false; }, 60000);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    TWriterLog Log;

private:
    pid_t pid = -1;
    int out = -1;
};

// The campaign's folder and what each file held after the last check.
class KillCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        folder = home.path() + QStringLiteral("/program");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
        package = home.path() + QStringLiteral("/Round.lumiroom-theme");
        std::vector<lumiroom::test::TPackageItem> items;
        for (const auto& [name, data] : ThemePackageFiles())
            items.push_back({name, data});
        ASSERT_TRUE(lumiroom::test::WritePackage(package, items));
        const QByteArray seedText = qgetenv("LUMIROOM_KILL_SEED");
        seed = seedText.isEmpty() ? std::random_device()() : seedText.toUInt();
        random.seed(seed);
        std::printf("kill campaign seed %u (LUMIROOM_KILL_SEED replays it)\n", seed);
    }

    // Runs rounds to the end; the time one round took, in milliseconds.
    double RunWhole(long long rounds) {
        QElapsedTimer clock;
        TWriter writer(folder, next, rounds, package);
        clock.start();
        EXPECT_TRUE(writer.ReadUntil(
            [&] { return writer.Log.Last == "done theme " + std::to_string(next + rounds - 1); },
            60000));
        const double each = double(clock.elapsed()) / double(rounds);
        EXPECT_EQ(writer.KillAndFinish(false), 0);
        next += rounds;
        Check(writer.Log);
        return each;
    }

    // Starts a writer, lets it begin its first round, kills it at a random moment within about
    // one round's time, and checks every file.
    void KillOnce(double roundMs) {
        TWriter writer(folder, next, 1000000, package);
        ASSERT_TRUE(writer.ReadUntil([&] { return writer.Log.Round > 0; }, 30000));
        const int delay = std::uniform_int_distribution<int>(0, int(roundMs * 1.2))(random);
        writer.ReadUntil([] { return false; }, delay);
        writer.KillAndFinish(true);
        ++kills[StepUnderWay(writer.Log.Last)];
        for (const auto& [step, count] : writer.Log.Fails)
            fails[step] += count;
        next = writer.Log.Round + 1;
        Check(writer.Log);
    }

    // Each file holds the round it held before or one this writer began; theme files are whole.
    void Check(const TWriterLog& log) {
        const auto expect = [&](const char* step, long long found) {
            long long& before = held[step];
            const long long saved = log.Done.count(step) ? log.Done.at(step) : before;
            EXPECT_TRUE(found == saved || (found == log.Round && found > 0))
                << step << " holds round " << found << " (-1: damaged); last saved " << saved
                << ", round begun " << log.Round << ", seed " << seed;
            before = found;
        };
        expect("layout", ArrangementRound(ArrangementFile(folder)));
        expect("settings", SettingsRound(SettingsFile(folder), home.path() + "/settings-copy"));
        expect("profile", ArrangementRound(ProfileFile(folder)));
        expect("autostart", AutoStartRound());

        const auto files = ThemePackageFiles();
        for (QDirIterator it(ThemeRoot(folder), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QByteArray name = QFile::encodeName(it.fileName());
            if (name.startsWith(ThemeUnpackPrefix))
                continue; // an unpack's own temporary file: not a theme file
            const auto known = std::find_if(files.begin(), files.end(),
                                            [&](const auto& file) { return file.first == name; });
            ASSERT_NE(known, files.end()) << path.toStdString();
            EXPECT_EQ(lumiroom::test::ReadAll(path), known->second)
                << path.toStdString() << " is not whole; seed " << seed;
        }
        for (QDirIterator it(folder, {QStringLiteral("*.unreadable*")}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            ADD_FAILURE() << "a damaged file was set aside: " << it.next().toStdString();
    }

    // Temporary files of the saves that were killed: the clean round at the end must have
    // removed them all.
    int SaveLeftovers() const {
        int count = 0;
        for (QDirIterator it(folder, {QStringLiteral(".*.lumiroom-save-*")},
                             QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++count;
        return count;
    }

    void Report(const char* title) const {
        std::printf("%s: kills during each step:", title);
        for (const auto& [where, count] : kills)
            std::printf(" [%s] %d", where.c_str(), count);
        std::printf("\n");
        if (!fails.empty()) {
            std::printf("%s: saves refused:", title);
            for (const auto& [step, count] : fails)
                std::printf(" %s %lld", step.c_str(), count);
            std::printf("\n");
        }
    }

    QTemporaryDir home;
    QString folder;
    QString package;
    unsigned seed = 0;
    std::mt19937 random;
    long long next = 1;
    std::map<std::string, long long> held;
    std::map<std::string, int> kills;
    std::map<std::string, long long> fails;
};

} // namespace

TEST_F(KillCampaign, SavesKilledAtRandomMomentsLeaveEveryFileWhole) {
    const double roundMs = RunWhole(3);
    std::printf("one round of saves: %.1f ms\n", roundMs);
    const int count = FromEnvironment("LUMIROOM_KILLS", 150);
    for (int i = 0; i < count && !HasFailure(); ++i)
        KillOnce(roundMs);
    Report("roomy disk");
    RunWhole(1);
    EXPECT_EQ(SaveLeftovers(), 0) << "the saves after the kills tidy what the killed ones left";
}

TEST_F(KillCampaign, AFullFileSystemKeepsEveryFileWhole) {
    lumiroom::test::SmallFileSystem disk;
    if (!disk.Mount(folder, 2 * 1024 * 1024))
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    const double roundMs = RunWhole(2);
    const int count = FromEnvironment("LUMIROOM_FULL_DISK_KILLS", 60);
    const QByteArray filler = QFile::encodeName(folder + QStringLiteral("/.filler"));
    for (int i = 0; i < count && !HasFailure(); ++i) {
        // Alternately no room at all, and room for the small files but not for the theme.
        disk.Fill();
        const qint64 room = i % 2 == 0 ? 0 : 48 * 1024;
        ASSERT_EQ(
            ::truncate(filler.constData(),
                       qMax<qint64>(0, QFileInfo(QString::fromLocal8Bit(filler)).size() - room)),
            0);
        KillOnce(roundMs);
    }
    Report("full disk");
    EXPECT_GT(fails["theme"], 0) << "the disk was never full";
    ASSERT_EQ(::unlink(filler.constData()), 0);
    RunWhole(1);
    EXPECT_EQ(SaveLeftovers(), 0);
}
