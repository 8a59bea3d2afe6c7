#pragma once

#include "app/unitThemeArchive.h"
#include "settings/unitAppFolders.h"

#include <QString>

struct TAppContext;

// Installs the theme package at `path` into the context's user theme folder (a folder named
// after the package) and selects its theme: the context's store gets it as "Theme" and its
// SaveSettingsSoon is called; with `applyNow` its ShowThemeInRoom and RefreshOptions are called
// too, so that the running 3D desktop shows it at once and an open options dialog lists it. A
// path that names no file does nothing. A package that cannot be installed is told to the user
// through the context's ShowMessage, naming the package and the reason, and selects nothing.
// A call made while another package is being installed (a hand-off arriving meanwhile) returns
// at once; the install running then takes it up next, with the context it came with, which
// must live until then. UI thread only.
void InstallThemePackage(const TAppContext& context, const QString& path, bool applyNow);

// The message for a package that could not be installed, in the language of the context's
// reader.
QString ThemePackageMessage(const TAppContext& context, const QString& packagePath,
                            const TThemePackageError& error);

// Makes theme packages (".lumiroom-theme") open with this program, through files in the
// user's data folder. An installed program whose installation brings its own desktop entry
// (lumiroom.desktop in a folder of $XDG_DATA_DIRS) leaves the association to it: a copy of the
// user's would hide that entry, and outlive the installation. A portable copy's entry has a
// name of its own (lumiroom-portable.desktop), so it hides no installed package's.
// Returns what failed, empty when it worked or was left to the installation.
QString RegisterThemeFileType(const QString& description, TFolderMode mode);
