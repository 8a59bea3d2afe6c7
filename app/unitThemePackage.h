#pragma once

#include "settings/unitAppFolders.h"

#include <QString>

// Installs the theme package at `path` under ThemeDir and selects it; with
// `applyNow` the running 3D desktop shows it at once. A path that names no
// file does nothing.
void InstallThemePackage(const QString& path, bool applyNow);

// Makes theme packages (".lumiroom-theme") open with this program, through files in the
// user's data folder. An installed program whose installation brings its own desktop entry
// (lumiroom.desktop in a folder of $XDG_DATA_DIRS) leaves the association to it: a copy of the
// user's would hide that entry, and outlive the installation.
void RegisterThemeFileType(const QString& description, TFolderMode mode);
