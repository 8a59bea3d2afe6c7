/*
 * Works out where settings, profiles, themes and languages live, from whether the program's folder
 * can be written and holds program data. ResolveAppFolders only computes paths; the resulting
 * TAppFolders is then handed unchanged to the functions that touch the disk. MakeAppFolders has to
 * run before TakeOverPortableFiles, which creates the profile folder but not the settings folder
 * it copies into.
 */
#include "settings/unitAppFolders.h"

#include "platform/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Cleaning drops doubled and trailing slashes, so "/opt/app//" gives "/opt/app/"; the root keeps
// its single slash and does not become "//".
QString WithSlash(QString folder) {
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The folder holds "Language/" or "Theme/", as a portable copy of the program does.
bool HoldsProgramData(const QString& programDir) {
    const QDir dir(programDir);
    return QFileInfo(dir.filePath(QStringLiteral("Language"))).isDir() ||
           QFileInfo(dir.filePath(QStringLiteral("Theme"))).isDir();
}

} // namespace

// Works upward until it meets an existing folder, then creates downward: with only "/a" present,
// "/a/b/c" first makes "/a/b". Folders that already exist keep their permissions.
bool MakeUserFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    // The path is cleaned first because QFileInfo gives "/a/b" as the path of "/a/b/", which is
    // the folder itself and not its parent. At the root the parent equals the folder, and that
    // ends the recursion.
    const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
    if (parent != QDir::cleanPath(folder) && !MakeUserFolder(parent))
        return false;
    // The permissions go in with the creation, so the folder never exists with wider ones. mkdir
    // also fails when another process made the folder meanwhile, hence the second look.
    return QDir().mkdir(QDir::cleanPath(folder),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

QStringList TAppFolders::ThemeDirs() const {
    return QStringList{ThemeDir} + ShippedThemeDirs;
}

// ShippedThemeDirs and TakeOverFrom stay empty, so only one theme folder is searched and
// TakeOverPortableFiles returns at once.
TAppFolders TAppFolders::Portable(const QString& folder) {
    TAppFolders folders;
    folders.Mode = TFolderMode::Portable;
    folders.AppDir = WithSlash(folder);
    folders.ProfileDir = folders.AppDir + QStringLiteral("Profile/");
    folders.ThemeDir = folders.AppDir + QStringLiteral("Theme/");
    folders.LanguageDir = folders.AppDir + QStringLiteral("Language/");
    return folders;
}

bool IsPortableFolder(const QString& programDir) {
    return QFileInfo(programDir).isWritable() && HoldsProgramData(programDir);
}

TAppFolders ResolveAppFolders(const QString& programDir, const QString& configHome,
                              const QString& dataHome, const QString& dataFromBin) {
    if (IsPortableFolder(programDir))
        return TAppFolders::Portable(programDir);
    TAppFolders folders;
    folders.Mode = TFolderMode::Installed;
    folders.AppDir = WithSlash(configHome + QStringLiteral("/lumiroom"));
    folders.ProfileDir = folders.AppDir + QStringLiteral("Profile/");
    folders.ThemeDir = WithSlash(dataHome + QStringLiteral("/lumiroom/Theme"));
    // For "/usr/bin" and "../share/lumiroom" this gives "/usr/share/lumiroom/". An absolute
    // dataFromBin would be used as it stands.
    const QString shipped = WithSlash(QDir(programDir).filePath(dataFromBin));
    folders.ShippedThemeDirs = {shipped + QStringLiteral("Theme/")};
    folders.LanguageDir = shipped + QStringLiteral("Language/");
    if (HoldsProgramData(programDir)) {
        // A portable copy that cannot be written any more: it still brings its themes and
        // languages, and the files the user had in it.
        folders.TakeOverFrom = WithSlash(programDir);
        // Assigned, not appended: the installation's own data folder is no longer searched.
        folders.ShippedThemeDirs = {folders.TakeOverFrom + QStringLiteral("Theme/")};
        folders.LanguageDir = folders.TakeOverFrom + QStringLiteral("Language/");
    }
    return folders;
}

TAppFolders ResolveAppFolders(const QString& programDir) {
    // The generic locations carry no application name, so "/lumiroom" is appended just once.
    return ResolveAppFolders(
        programDir, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStringLiteral(LUMIROOM_DATA_FROM_BIN));
}

bool MakeAppFolders(const TAppFolders& folders, QString* error) {
    if (MakeUserFolder(folders.AppDir))
        return true;
    if (error)
        *error =
            UiText("msgFolderCannotBeMade", "the folder %1 cannot be made").arg(folders.AppDir);
    return false;
}

QStringList TakeOverPortableFiles(const TAppFolders& folders, QStringList* failures) {
    QStringList copied;
    if (folders.TakeOverFrom.isEmpty())
        return copied;
    QStringList names = {QStringLiteral("Lumiroom.xml"), QStringLiteral("Items.xml")};
    // Hidden files are included, so a profile whose name starts with a dot is found too. A missing
    // "Profile" folder gives an empty list.
    const QStringList profiles =
        QDir(folders.TakeOverFrom + QStringLiteral("Profile"))
            .entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& profile : profiles)
        names << QStringLiteral("Profile/") + profile;
    for (const QString& name : names) {
        const QString from = folders.TakeOverFrom + name;
        const bool profile = name.startsWith(QLatin1String("Profile/"));
        // "Profile/" has 8 characters, so "Profile/Evening.xml" becomes "Evening.xml" under
        // ProfileDir.
        const QString to = profile ? folders.ProfileDir + name.mid(8) : folders.AppDir + name;
        const QFileInfo target(to);
        // exists() follows links and is false for a dangling one, so isSymLink is asked as well to
        // leave such a link alone.
        if (!QFileInfo(from).isFile() || target.exists() || target.isSymLink())
            continue;
        QFile source(from);
        // ProfileDir is made only once a profile really has to be copied; if that fails, the copy
        // is not tried and source has no error to report, so the message below checks the folder
        // again.
        if ((profile && !MakeUserFolder(folders.ProfileDir)) || !source.copy(to)) {
            if (failures)
                failures->append(QStringLiteral("%1: %2").arg(
                    from, profile && !QFileInfo(folders.ProfileDir).isDir()
                              ? UiText("msgFolderCannotBeMade", "the folder %1 cannot be made")
                                    .arg(folders.ProfileDir)
                              : source.errorString()));
            // One file that fails does not hold back the others.
            continue;
        }
        // The copy is the user's own file now, to be saved over like any other.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        copied << name;
    }
    return copied;
}

// Gives five lines, or six with a folder to take over from, each ending in a newline.
QString DescribeAppFolders(const TAppFolders& folders) {
    QString text = folders.Mode == TFolderMode::Portable ? QStringLiteral("portable\n")
                                                         : QStringLiteral("installed\n");
    text += QStringLiteral("settings: ") + folders.AppDir + u'\n';
    text += QStringLiteral("profiles: ") + folders.ProfileDir + u'\n';
    text += QStringLiteral("themes: ") + folders.ThemeDirs().join(QStringLiteral(", ")) + u'\n';
    text += QStringLiteral("languages: ") + folders.LanguageDir + u'\n';
    if (!folders.TakeOverFrom.isEmpty())
        text += QStringLiteral("read-only portable folder: ") + folders.TakeOverFrom + u'\n';
    return text;
}
