#pragma once

#include <QString>

// Association of theme packages with the program, in the user's data folder:
// mime/packages/lumiroom-theme.xml (the type, its glob, the description as comment),
// applications/lumiroom.desktop (the type, Exec= the quoted program path and %f, the icon), and
// the default handler in $XDG_CONFIG_HOME/mimeapps.list. Files are rewritten only when their
// content changes; the caches (update-mime-database, update-desktop-database, where installed)
// are refreshed only when the type was new.
struct TAssociationResult {
    bool Ok = false;
    bool TypeWasNew = false; // the caches were refreshed
    QString Error;           // what failed, for the error box
};

// extension: ".lumiroom-theme"; description: the type's comment; programPath: the program's full
// path; iconPath: an icon file or themed name for the desktop entry (may be empty).
TAssociationResult RegisterFileAssociation(const QString& extension, const QString& description,
                                           const QString& programPath,
                                           const QString& iconPath = {});

// The mime type used for the packages.
inline QString ThemePackageMimeType() {
    return QStringLiteral("application/x-lumiroom-theme");
}
