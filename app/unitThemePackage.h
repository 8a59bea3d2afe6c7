#pragma once

#include <QString>

// Installs the theme package at `path` under ThemeDir and selects it; with
// `applyNow` the running 3D desktop shows it at once. A path that names no
// file does nothing.
void InstallThemePackage(const QString& path, bool applyNow);

// Makes theme packages (".lumiroom-theme") open with this program.
void RegisterThemeFileType(const QString& description);
