// An installation made by `cmake --install` into a temporary prefix: what it lays out, and the
// installed program run under the test's temporary home, which keeps the user's files in the
// XDG folders and takes nothing from, and leaves nothing in, a portable copy.
#include "ProgramFixture.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The sizes of the icon theme's pictures, in the folders named after them.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

class InstallTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override {
        home = lumiroom::test::CurrentHome();
        ASSERT_NE(home, nullptr);
        prefix = home->Root() + "/prefix";
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QString::fromUtf8(LUMIROOM_CMAKE),
                      {"--install", QString::fromUtf8(LUMIROOM_BUILD_DIR), "--prefix", prefix});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
        installed = prefix + "/bin/lumiroom";
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_LOGGING_RULES", "lumiroom.folders.info=true");
        configDir = home->ConfigHome() + "/lumiroom";
    }

    // Every file and folder under `folder` with its size and modification time.
    static QMap<QString, QString> Snapshot(const QString& folder) {
        QMap<QString, QString> entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries.insert(
                info.filePath(),
                QString("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
        }
        return entries;
    }

    // Runs a tool to its end; its exit code and output.
    std::pair<int, QString> RunTool(const QString& tool, const QStringList& arguments,
                                    const QString& package) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty()) {
            ADD_FAILURE() << tool.toStdString() << " is missing: install the Debian package "
                          << package.toStdString() << " (scripts/test does)";
            return {-1, QString()};
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, arguments);
        if (!p.waitForFinished(60000))
            return {-1, "did not end"};
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

    // Starts `program`, waits until its room has loaded (the layout file exists in
    // `layoutFolder`), ends it as the session would and waits for its end.
    // Returns what it logged.
    QString RunUntilLoaded(const QString& command, const QString& layoutFolder) {
        QProcess* p = Start(command, {}, QProcess::SeparateChannels);
        QString log;
        const auto logged = [&] {
            log += QString::fromLocal8Bit(p->readAllStandardError());
            return log;
        };
        EXPECT_TRUE(p->waitForStarted(10000));
        EXPECT_TRUE(lumiroom::test::WaitFor(
            [&] {
                return QFileInfo::exists(layoutFolder + "/Items.xml") ||
                       p->state() == QProcess::NotRunning;
            },
            60000))
            << "the room did not load: " << logged().toStdString();
        EXPECT_EQ(p->state(), QProcess::Running) << logged().toStdString();
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        EXPECT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << logged().toStdString();
        return logged();
    }

    // A theme folder with a floor picture named `picture`.
    static void MakeTheme(const QString& folder, const QString& picture) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile ini(folder + "/theme.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Bottom]\nImage=" + picture.toUtf8() + "\n");
        ini.close();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(folder + "/" + picture));
    }

    QString prefix;
    QString installed;
    QString configDir;
};

TEST_F(InstallTest, LaysOutTheProgramItsDataAndItsDesktopIntegration) {
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    const QString share = prefix + "/share";
    for (const char* file :
         {"lumiroom/Theme/Default/theme.ini", "lumiroom/Theme/Default/floor.jpg",
          "applications/lumiroom.desktop", "mime/packages/lumiroom-theme.xml",
          "metainfo/org.lumiroom.Lumiroom.metainfo.xml", "icons/hicolor/scalable/apps/lumiroom.svg",
          "man/man1/lumiroom.1.gz", "doc/lumiroom/copyright", "doc/lumiroom/changelog.gz"})
        EXPECT_TRUE(QFileInfo(share + "/" + file).isFile()) << file;
    EXPECT_TRUE(QFileInfo(share + "/lumiroom/Language").isDir());
    // The build's tools and placeholders stay out of the installation.
    for (const QString& path : Snapshot(share + "/lumiroom").keys())
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.')) << path.toStdString();
    // The program's folder holds the program alone, so the installed program is never portable.
    EXPECT_EQ(QDir(prefix + "/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"lumiroom"});

    for (int size : IconSizes) {
        const QString file = share + QString("/icons/hicolor/%1x%1/apps/lumiroom.png").arg(size);
        const QImage icon(file);
        EXPECT_EQ(icon.size(), QSize(size, size)) << file.toStdString();
        EXPECT_TRUE(icon.hasAlphaChannel()) << "rounded corners";
    }

    const auto [desktopCode, desktopOutput] = RunTool(
        "desktop-file-validate", {share + "/applications/lumiroom.desktop"}, "desktop-file-utils");
    EXPECT_EQ(desktopCode, 0) << desktopOutput.toStdString();
    EXPECT_EQ(desktopOutput.trimmed(), "") << "warnings and hints count too";
    const auto [metainfoCode, metainfoOutput] =
        RunTool("appstreamcli",
                {"validate", "--no-net", "--pedantic",
                 share + "/metainfo/org.lumiroom.Lumiroom.metainfo.xml"},
                "appstream");
    EXPECT_EQ(metainfoCode, 0) << metainfoOutput.toStdString();
}

// The version and the help need no display: the program answers them before it connects.
TEST_F(InstallTest, TellsItsVersionAndItsArgument) {
    environment.remove("DISPLAY");
    struct Case {
        const char* argument;
        QString expected;
    };
    const Case cases[] = {
        {"--version", QString("Lumiroom %1\n").arg(LUMIROOM_VERSION)},
        {"-v", QString("Lumiroom %1\n").arg(LUMIROOM_VERSION)},
        {"--help", "Usage: lumiroom [THEME-PACKAGE]\n"},
        {"-h", "Usage: lumiroom [THEME-PACKAGE]\n"},
    };
    for (const Case& c : cases) {
        QProcess* p = Start(installed, {c.argument}, QProcess::SeparateChannels);
        ASSERT_TRUE(p->waitForFinished(10000)) << c.argument;
        EXPECT_EQ(p->exitCode(), 0) << c.argument;
        const QString output = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_TRUE(output.startsWith(c.expected)) << c.argument << ": " << output.toStdString();
        if (QString(c.argument).startsWith("-h") || QString(c.argument) == "--help") {
            EXPECT_TRUE(output.contains(".lumiroom-theme")) << output.toStdString();
        }
    }
}

// The installed program keeps the user's files in $XDG_CONFIG_HOME/lumiroom/ and writes nothing
// into the installation; a theme of the user's data folder is listed beside the shipped one.
TEST_F(InstallTest, InstalledProgramKeepsTheUsersFilesInTheXdgFolders) {
    const QString userThemes = home->DataHome() + "/lumiroom/Theme";
    MakeTheme(userThemes + "/Mine", "mine.png");
    // The installation's desktop entry is found in the system data folders: the program leaves
    // the theme packages' association to it.
    environment.insert("XDG_DATA_DIRS", prefix + "/share:/usr/share");
    const QMap<QString, QString> before = Snapshot(prefix);

    const QString log = RunUntilLoaded(installed, configDir);
    EXPECT_TRUE(log.contains("installed\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("theme list: Mine, Default\n")) << log.toStdString();

    EXPECT_TRUE(QFileInfo(configDir + "/Lumiroom.xml").isFile());
    EXPECT_TRUE(QFileInfo(configDir + "/Items.xml").isFile());
    EXPECT_FALSE(QFileInfo::exists(configDir + "/Profile")) << "made by the first profile saved";
    EXPECT_EQ(Snapshot(prefix), before) << "the installation is read-only to the program";
    EXPECT_FALSE(QFileInfo::exists(home->DataHome() + "/applications/lumiroom.desktop"));
    EXPECT_FALSE(QFileInfo::exists(home->DataHome() + "/icons/hicolor"));
}

// Installed where no system data folder holds its desktop entry, the program associates the
// theme packages with itself in the user's data folder, naming the installed program.
TEST_F(InstallTest, InstalledOutsideTheDataFoldersAssociatesThemesWithItself) {
    const QString empty = home->Root() + "/no-data";
    QDir().mkpath(empty);
    environment.insert("XDG_DATA_DIRS", empty);
    RunUntilLoaded(installed, configDir);

    QFile entry(home->DataHome() + "/applications/lumiroom.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // A plain path stands bare, as generic openers (xdg-open) need it.
    EXPECT_TRUE(text.contains("\nExec=" + installed + " %f\n")) << text.toStdString();
}

// A portable copy keeps everything beside itself; the installed program then starts fresh and
// leaves that copy as it was.
TEST_F(InstallTest, PortableCopyKeepsItsFilesAndTheInstalledProgramLeavesThemAlone) {
    const QString portable = home->Root() + "/portable";
    ASSERT_TRUE(QDir().mkpath(portable + "/Language"));
    ASSERT_TRUE(QFile::copy(installed, portable + "/lumiroom"));
    RunUntilLoaded(portable + "/lumiroom", portable);

    EXPECT_TRUE(QFileInfo(portable + "/Lumiroom.xml").isFile());
    EXPECT_TRUE(QFileInfo(portable + "/Items.xml").isFile());
    EXPECT_FALSE(QFileInfo::exists(portable + "/Profile")) << "made by the first profile saved";
    EXPECT_FALSE(QFileInfo::exists(configDir)) << "a portable copy keeps out of the XDG folders";

    // A setting the portable copy has and the installed program does not take over.
    QFile settings(portable + "/Lumiroom.xml");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    QByteArray bytes = settings.readAll();
    settings.close();
    ASSERT_TRUE(bytes.contains("Default"));
    bytes.replace("Default", "PortableOnly");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(bytes);
    settings.close();
    const QMap<QString, QString> before = Snapshot(portable);

    RunUntilLoaded(installed, configDir);
    EXPECT_EQ(Snapshot(portable), before);
    QFile fresh(configDir + "/Lumiroom.xml");
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    const QByteArray freshBytes = fresh.readAll();
    EXPECT_FALSE(freshBytes.contains("PortableOnly"));
    EXPECT_TRUE(freshBytes.contains("Default"));
}

} // namespace
