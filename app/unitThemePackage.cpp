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

void RegisterThemeFileType(const QString& description) {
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
