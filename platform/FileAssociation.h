#pragma once

#include <QString>

// Association of theme packages with the program, in the user's data folder:
// mime/packages/lumiroom-theme.xml (the type, its glob, the description as comment),
// applications/<entry name> (the type, Exec= the program and %f, the icon), and the default
// handler in $XDG_CONFIG_HOME/mimeapps.list. Files are rewritten only when their content
// changes; the caches (update-mime-database, update-desktop-database, where installed) are
// refreshed only when the type was new.
//
// The Exec= line starts with a bare path, never a quoted one: generic openers (xdg-open on a
// desktop without its own opener, which browsers use for downloads) take the first word of the
// line as it stands, quotes and all. A program path with a blank or another character the
// Desktop Entry rules reserve is reached through a symbolic link of a plain name,
// $XDG_DATA_HOME/lumiroom/bin/<entry name without .desktop>; only when even that path is not
// plain is the program's path quoted (GIO runs that; xdg-open cannot).

// The desktop entry names: the installed program's (also its package's) and a portable copy's.
inline QString InstalledEntryName() {
    return QStringLiteral("lumiroom.desktop");
}
inline QString PortableEntryName() {
    return QStringLiteral("lumiroom-portable.desktop");
}

struct TAssociationResult {
    bool Ok = false;
    bool TypeWasNew = false; // the caches were refreshed
    QString Error;           // what failed, for the error box
};

// extension: ".lumiroom-theme"; description: the type's comment; programPath: the program's full
// path; iconPath: an icon file or themed name for the desktop entry (may be empty); entryName:
// the desktop entry's file name (PortableEntryName() for a portable copy, so that it never
// hides an installed package's lumiroom.desktop). A portable copy's registration also removes a
// user's lumiroom.desktop that starts this same program (an older version wrote that name).
TAssociationResult RegisterFileAssociation(const QString& extension, const QString& description,
                                           const QString& programPath, const QString& iconPath = {},
                                           const QString& entryName = InstalledEntryName());

// Whether a path can stand unquoted as an Exec= line's first word for every opener: letters,
// digits, any non-ASCII character and "/._+,@:=-" only.
bool IsPlainExecPath(const QString& path);

// The mime type used for the packages.
inline QString ThemePackageMimeType() {
    return QStringLiteral("application/x-lumiroom-theme");
}
