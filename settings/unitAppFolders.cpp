#include "settings/unitAppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString WithSlash(QString folder) {
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

bool MakeUserFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(QDir::cleanPath(folder)).path();
    if (parent != QDir::cleanPath(folder) && !MakeUserFolder(parent))
        return false;
    return QDir().mkdir(QDir::cleanPath(folder),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

QStringList TAppFolders::ThemeDirs() const {
    return QStringList{ThemeDir} + ShippedThemeDirs;
}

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
    const QDir dir(programDir);
    return QFileInfo(programDir).isWritable() &&
           (QFileInfo(dir.filePath(QStringLiteral("Language"))).isDir() ||
            QFileInfo(dir.filePath(QStringLiteral("Theme"))).isDir());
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
    const QString shipped = WithSlash(QDir(programDir).filePath(dataFromBin));
    folders.ShippedThemeDirs = {shipped + QStringLiteral("Theme/")};
    folders.LanguageDir = shipped + QStringLiteral("Language/");
    return folders;
}

TAppFolders ResolveAppFolders(const QString& programDir) {
    return ResolveAppFolders(
        programDir, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStringLiteral(LUMIROOM_DATA_FROM_BIN));
}

bool MakeAppFolders(const TAppFolders& folders, QString* error) {
    if (MakeUserFolder(folders.AppDir))
        return true;
    if (error)
        *error = QStringLiteral("cannot create the folder ") + folders.AppDir;
    return false;
}

QString DescribeAppFolders(const TAppFolders& folders) {
    QString text = folders.Mode == TFolderMode::Portable ? QStringLiteral("portable\n")
                                                         : QStringLiteral("installed\n");
    text += QStringLiteral("settings: ") + folders.AppDir + u'\n';
    text += QStringLiteral("profiles: ") + folders.ProfileDir + u'\n';
    text += QStringLiteral("themes: ") + folders.ThemeDirs().join(QStringLiteral(", ")) + u'\n';
    text += QStringLiteral("languages: ") + folders.LanguageDir + u'\n';
    return text;
}
