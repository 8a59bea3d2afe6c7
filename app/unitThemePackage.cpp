#include "app/unitThemePackage.h"

#include "app/unitArt.h"
#include "platform/FileAssociation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

void InstallThemePackage(const QString& path, bool applyNow) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Package extraction arrives with the theme installer.
    (void)applyNow;
}

namespace {

// Whether a desktop entry of the program lies in a system data folder (an installation's).
bool InstalledDesktopEntryExists() {
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QStringList found =
        QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation,
                                  QStringLiteral("lumiroom.desktop"), QStandardPaths::LocateFile);
    for (const QString& entry : found) {
        if (QFileInfo(entry).path() != QDir::cleanPath(own))
            return true;
    }
    return false;
}

} // namespace

void RegisterThemeFileType(const QString& description, TFolderMode mode) {
    if (mode == TFolderMode::Installed && InstalledDesktopEntryExists())
        return;
    // The desktop entry shows the program's icon: keep a copy in the user's
    // icon theme folder.
    const QString iconDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/icons/hicolor/128x128/apps");
    const QString iconPath = iconDir + QStringLiteral("/lumiroom.png");
    if (!QFileInfo::exists(iconPath) && QDir().mkpath(iconDir))
        ProgramIcon().pixmap(128, 128).save(iconPath, "PNG");
    RegisterFileAssociation(QStringLiteral(".lumiroom-theme"), description,
                            QCoreApplication::applicationFilePath(), iconPath);
}
