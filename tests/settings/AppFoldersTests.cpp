// The program's folders: portable or installed, where each file goes, and the themes of the
// user's folder merged with the shipped ones.
#include "settings/unitAppFolders.h"
#include "settings/unitConfig.h"
#include "settings/unitTheme.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using settingstest::WriteFile;
using settingstest::WritePicture;

// The mode follows the program folder's contents: a "Language" or "Theme" folder makes it
// portable; anything else (a file of that name, other folders, nothing) installed.
TEST(AppFolders, TheProgramFolderDecidesTheMode) {
    struct Case {
        const char* what;
        QStringList folders;
        QStringList files;
        TFolderMode mode;
    };
    const Case cases[] = {
        {"a build folder", {"Language", "Theme", "Profile"}, {}, TFolderMode::Portable},
        {"languages only", {"Language"}, {}, TFolderMode::Portable},
        {"themes only", {"Theme"}, {}, TFolderMode::Portable},
        {"the program alone", {}, {"lumiroom"}, TFolderMode::Installed},
        {"files named like the folders", {}, {"Language", "Theme"}, TFolderMode::Installed},
        {"other folders", {"Profile", "lib"}, {"Lumiroom.xml"}, TFolderMode::Installed},
    };
    for (const Case& c : cases) {
        QTemporaryDir program;
        for (const QString& folder : c.folders)
            QDir().mkpath(program.filePath(folder));
        for (const QString& file : c.files)
            WriteFile(program.filePath(file), "x");
        const TAppFolders folders = ResolveAppFolders(program.path(), "/home/u/.config",
                                                      "/home/u/.local/share", "../share/lumiroom");
        EXPECT_EQ(folders.Mode, c.mode) << c.what;
        EXPECT_EQ(IsPortableFolder(program.path()), c.mode == TFolderMode::Portable) << c.what;
    }
}

// A folder the user cannot write (a system-wide copy) is never portable. Root writes
// everywhere, so this holds only for other users.
TEST(AppFolders, AReadOnlyProgramFolderIsInstalled) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    QTemporaryDir program;
    QDir().mkpath(program.filePath("Theme"));
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(IsPortableFolder(program.path()));
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(AppFolders, PortableKeepsEverythingBesideTheProgram) {
    QTemporaryDir program;
    QDir().mkpath(program.filePath("Theme"));
    const QString dir = program.path() + "/";
    const TAppFolders folders = ResolveAppFolders(program.path(), "/c", "/d", "../share/lumiroom");
    EXPECT_EQ(folders.AppDir, dir);
    EXPECT_EQ(folders.ProfileDir, dir + "Profile/");
    EXPECT_EQ(folders.ThemeDir, dir + "Theme/");
    EXPECT_EQ(folders.ThemeDirs(), QStringList{dir + "Theme/"});
    EXPECT_EQ(folders.LanguageDir, dir + "Language/");
}

// A portable copy on a folder that can no longer be written (read-only media): the user's files
// go to the XDG folders, copied over from the copy once, never over a file already there; the
// copy's themes and languages are still used.
TEST(AppFolders, AReadOnlyPortableFolderHandsItsFilesOverOnce) {
    QTemporaryDir home;
    const QString program = home.filePath("program");
    lumiroom::test::SmallFileSystem media;
    if (!media.Mount(program, 1 << 20))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    QDir().mkpath(program + "/Language");
    WritePicture(program + "/Theme/Default/floor.png");
    WriteFile(program + "/Lumiroom.xml", "settings of the portable copy");
    WriteFile(program + "/Items.xml", "arrangement of the portable copy");
    WriteFile(program + "/Profile/Evening.xml", "evening");
    WriteFile(program + "/Profile/Morning.xml", "morning");
    ASSERT_TRUE(media.MakeReadOnly());
    ASSERT_FALSE(IsPortableFolder(program));

    const QString config = home.filePath(".config");
    const TAppFolders folders =
        ResolveAppFolders(program, config, home.filePath(".local/share"), "../share/lumiroom");
    EXPECT_EQ(folders.Mode, TFolderMode::Installed);
    EXPECT_EQ(folders.AppDir, config + "/lumiroom/");
    EXPECT_EQ(folders.TakeOverFrom, program + "/");
    EXPECT_EQ(folders.ShippedThemeDirs, QStringList{program + "/Theme/"});
    EXPECT_EQ(folders.LanguageDir, program + "/Language/");

    // A start in installed mode before saved an arrangement and a profile of its own.
    ASSERT_TRUE(MakeAppFolders(folders));
    WriteFile(folders.AppDir + "Items.xml", "arrangement made since");
    WriteFile(folders.ProfileDir + "Morning.xml", "morning made since");

    QStringList failures;
    EXPECT_EQ(TakeOverPortableFiles(folders, &failures),
              (QStringList{"Lumiroom.xml", "Profile/Evening.xml"}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(settingstest::ReadFile(folders.AppDir + "Lumiroom.xml"),
              "settings of the portable copy");
    EXPECT_EQ(settingstest::ReadFile(folders.AppDir + "Items.xml"), "arrangement made since");
    EXPECT_EQ(settingstest::ReadFile(folders.ProfileDir + "Evening.xml"), "evening");
    EXPECT_EQ(settingstest::ReadFile(folders.ProfileDir + "Morning.xml"), "morning made since");
    EXPECT_TRUE(QFileInfo(folders.AppDir + "Lumiroom.xml").isWritable());

    // The next start finds everything there and copies nothing.
    EXPECT_TRUE(TakeOverPortableFiles(folders).isEmpty());
    // A portable or a plain installed program has nothing to take over.
    EXPECT_TRUE(
        TakeOverPortableFiles(ResolveAppFolders("/opt/x/bin", config, "/d", "../share/lumiroom"))
            .isEmpty());
}

// Installed under a prefix: the user's files in the XDG folders, the shipped data in
// <prefix>/share/lumiroom/, found from <prefix>/bin.
TEST(AppFolders, InstalledUsesTheXdgFoldersAndTheShippedData) {
    const TAppFolders folders = ResolveAppFolders("/opt/x/bin", "/home/u/.config",
                                                  "/home/u/.local/share", "../share/lumiroom");
    EXPECT_EQ(folders.Mode, TFolderMode::Installed);
    EXPECT_EQ(folders.AppDir, "/home/u/.config/lumiroom/");
    EXPECT_EQ(folders.ProfileDir, "/home/u/.config/lumiroom/Profile/");
    EXPECT_EQ(folders.ThemeDir, "/home/u/.local/share/lumiroom/Theme/");
    EXPECT_EQ(folders.ShippedThemeDirs, QStringList{"/opt/x/share/lumiroom/Theme/"});
    EXPECT_EQ(folders.ThemeDirs(), (QStringList{"/home/u/.local/share/lumiroom/Theme/",
                                                "/opt/x/share/lumiroom/Theme/"}));
    EXPECT_EQ(folders.LanguageDir, "/opt/x/share/lumiroom/Language/");
}

// The folders of the user's files are made with their missing parents, for the user alone;
// folders that exist are left as they are.
TEST(AppFolders, MakeAppFoldersMakesThemForTheUserOnly) {
    QTemporaryDir home;
    const TAppFolders folders = ResolveAppFolders("/opt/x/bin", home.filePath("new/.config"),
                                                  home.filePath("data"), "../share/lumiroom");
    QString error;
    ASSERT_TRUE(MakeAppFolders(folders, &error)) << error.toStdString();
    const QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    EXPECT_FALSE(QFileInfo::exists(folders.ProfileDir)) << "made by the first profile";
    ASSERT_TRUE(MakeUserFolder(folders.ProfileDir));
    for (const QString& folder : {folders.AppDir, folders.ProfileDir, home.filePath("new")}) {
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  userOnly)
            << folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folders.ThemeDir)) << "made when a theme is installed";
    EXPECT_TRUE(MakeAppFolders(folders, &error)) << "a second start finds them";

    // A file where the settings folder should be: said, not hidden.
    QTemporaryDir other;
    WriteFile(other.filePath(".config/lumiroom"), "a file");
    const TAppFolders blocked = ResolveAppFolders("/opt/x/bin", other.filePath(".config"),
                                                  other.filePath("data"), "../share/lumiroom");
    error.clear();
    EXPECT_FALSE(MakeAppFolders(blocked, &error));
    EXPECT_TRUE(error.contains(other.filePath(".config/lumiroom"))) << error.toStdString();
}

class MergedThemes : public ::testing::Test {
protected:
    void SetUp() override {
        user = root.filePath("user") + "/";
        shipped = root.filePath("shipped") + "/";
        for (const QString& dir : {user, shipped})
            QDir().mkpath(dir);
    }

    // A theme whose floor is one picture of `color`.
    void MakeTheme(const QString& dir, const QString& name, QColor color) {
        WriteFile(dir + name + "/theme.ini", "[Bottom]\nImage=floor.png\n");
        WritePicture(dir + name + "/floor.png", color);
    }

    QTemporaryDir root;
    QString user;
    QString shipped;
};

// Which folder a theme name is read from, and the list the options show: the user's theme
// of a shipped name wins and is listed once.
TEST_F(MergedThemes, TheUsersThemeHidesTheShippedOneOfTheSameName) {
    MakeTheme(shipped, "Default", Qt::gray);
    MakeTheme(shipped, "Stone", Qt::gray);
    MakeTheme(user, "Default", Qt::red);
    MakeTheme(user, "Mine", Qt::blue);
    QDir().mkpath(user + ".hidden");
    const QStringList dirs{user, shipped};

    EXPECT_EQ(FindThemeDir(dirs, "Default"), user);
    EXPECT_EQ(FindThemeDir(dirs, "Mine"), user);
    EXPECT_EQ(FindThemeDir(dirs, "Stone"), shipped);
    EXPECT_EQ(FindThemeDir(dirs, "Missing"), user) << "a missing theme plans nothing there";
    EXPECT_EQ(FindThemeDir(dirs, "../shipped"), user) << "names stay inside a theme folder";
    EXPECT_EQ(FindThemeDir({}, "Default"), "");

    QStringList names = ListThemeNames(dirs);
    EXPECT_EQ(names.count("Default"), 1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Default", "Mine", "Stone"}));
    // The user's themes come first.
    const auto set = [](const QStringList& list) {
        return QSet<QString>(list.begin(), list.end());
    };
    EXPECT_EQ(set(ListThemeNames(dirs).mid(0, 2)), (QSet<QString>{"Default", "Mine"}));
    EXPECT_EQ(set(ListThemeNames({user + "missing/", shipped})),
              (QSet<QString>{"Default", "Stone"}));
}

// The settings record dresses the room from the folder FindThemeDir names.
TEST_F(MergedThemes, TheRecordDressesTheRoomFromTheWinningFolder) {
    MakeTheme(shipped, "Default", Qt::gray);
    MakeTheme(shipped, "Stone", Qt::gray);
    MakeTheme(user, "Default", Qt::red);
    TMemoryConfigScene scene;
    TConfig config(user, &scene, {shipped});
    EXPECT_EQ(config.ThemeDirs(), (QStringList{user, shipped}));

    config.SetTheme("Default");
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Bottom).File, user + "Default/floor.png");
    config.SetTheme("Stone");
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Bottom).File, shipped + "Stone/floor.png");
    config.SetTheme("Missing");
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Bottom).File, "");
}

} // namespace
