#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its own files and finds its shipped ones. Decided once at start:
//
// - Portable: the program's folder is writable and holds "Language/" or "Theme/" (a build
//   folder, an unpacked copy). Everything lives beside the program: the settings, the layout,
//   "Profile/", "Theme/" and "Language/".
// - Installed: any other folder (a package's /usr/bin). The user's files live in the XDG
//   folders: "Lumiroom.xml", "Items.xml" and "Profile/" in $XDG_CONFIG_HOME/lumiroom/, the
//   user's themes (where theme packages go) in $XDG_DATA_HOME/lumiroom/Theme/; the shipped
//   themes and languages are read from the installation's data folder
//   (<prefix>/share/lumiroom/, found from the program's folder).
// - A portable folder that can no longer be written (read-only media, changed permissions) is
//   installed mode with the user's files in the XDG folders as above, and its own "Theme/" and
//   "Language/" as the shipped ones; TakeOverPortableFiles copies its settings, layout and
//   profiles into the XDG folders.
enum class TFolderMode { Portable, Installed };

// The folders of one mode. Every folder path ends with "/".
struct TAppFolders {
    TFolderMode Mode = TFolderMode::Portable;
    QString AppDir;     // "Lumiroom.xml", "Items.xml"
    QString ProfileDir; // the named arrangements
    QString ThemeDir;   // the user's themes; theme packages install here
    // Read-only theme folders searched after ThemeDir, in order (installed mode: the shipped
    // ones). A theme in ThemeDir hides a shipped one of the same name.
    QStringList ShippedThemeDirs;
    QString LanguageDir; // the interface languages ("<name>.dat")
    // Installed mode only: the portable folder, no longer writable, whose files the user had.
    QString TakeOverFrom;

    // ThemeDir, then ShippedThemeDirs.
    QStringList ThemeDirs() const;

    // The portable layout of `folder` (which need not be the program's folder: tests run
    // the program's forms on a folder of their own).
    static TAppFolders Portable(const QString& folder);
};

// Whether `programDir` is a portable program folder: writable, with a "Language" or "Theme"
// folder inside.
bool IsPortableFolder(const QString& programDir);

// The folders for a program living in `programDir`: portable when IsPortableFolder says so,
// otherwise installed, with the user's files under configHome and dataHome (the values of
// $XDG_CONFIG_HOME and $XDG_DATA_HOME, or their defaults) and the shipped data at
// dataFromBin (relative to programDir, "../share/lumiroom" for an installation under one
// prefix). Creates nothing.
TAppFolders ResolveAppFolders(const QString& programDir, const QString& configHome,
                              const QString& dataHome, const QString& dataFromBin);
// The same for this process: XDG folders from its environment, the installation's layout as
// built.
TAppFolders ResolveAppFolders(const QString& programDir);

// Makes AppDir when it is missing (the folders made are the user's alone, as the XDG base
// directories ask). False, with `error` set, when it cannot be made; saving into it will then
// say so as well. ProfileDir is made by the first profile saved.
bool MakeAppFolders(const TAppFolders& folders, QString* error = nullptr);
// Makes `folder` and its missing parents, each only for the user; true when it is a folder.
bool MakeUserFolder(const QString& folder);

// Copies "Lumiroom.xml", "Items.xml" and the profiles of folders.TakeOverFrom into AppDir and
// ProfileDir, each only when no file of its name is there yet: a file in the XDG folders is
// never replaced, so a later start copies nothing again. Returns the names copied (relative to
// TakeOverFrom, "Profile/Evening.xml"); the names that could not be copied, with the reason,
// are appended to *failures. Nothing to do without TakeOverFrom.
QStringList TakeOverPortableFiles(const TAppFolders& folders, QStringList* failures = nullptr);

// One line per folder, for the start-up log.
QString DescribeAppFolders(const TAppFolders& folders);
