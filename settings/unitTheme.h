#pragma once

#include "settings/unitConfigScene.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class TIniFile;

// One picture entry of "theme.ini": the file, relative to the theme folder, and how many
// times it repeats across the plane's width and height.
struct TThemeImage {
    QString Image;
    int XTileCount = 1;
    int YTileCount = 1;

    friend bool operator==(const TThemeImage&, const TThemeImage&) = default;
};

// The contents of a "theme.ini". Every entry carries its defaults when the file lacks its
// section or keys: "all.bmp", "bottom.bmp", "other.bmp", "left.bmp", "right.bmp",
// "back.bmp", each with tiling 1 x 1.
struct TThemeIni {
    bool HasAll = false;   // a section "All" is present: it dresses all four planes
    bool HasOther = false; // a section "Other" is present: it dresses the three walls
    TThemeImage All;
    TThemeImage Bottom;
    TThemeImage Other;
    TThemeImage Left;
    TThemeImage Right;
    TThemeImage Back;
};

TThemeIni ReadThemeIni(const TIniFile& ini);

// One step of dressing the room in a theme, in the order the steps must run.
struct TThemeStep {
    enum class TKind {
        ApplyImage,    // give Plane a new material from File with the tiling
        ShareMaterial, // Plane takes Source's material and tiling
    };
    TKind Kind = TKind::ApplyImage;
    TWallPlane Plane = TWallPlane::Bottom;
    TWallPlane Source = TWallPlane::Bottom;
    QString File;
    int XTiles = 1;
    int YTiles = 1;
};

// Whether a theme name can be a theme folder of its own: not empty, not hidden (no leading
// "."), no "/" or "\", no control characters. A package's name and the stored setting keep to it.
bool IsPlainThemeName(const QString& name);

// The folder of theme `name` under themeDir, with a trailing "/". The empty name names
// themeDir itself. Empty for names that would leave themeDir ("..", "a/b").
QString ThemeFolder(const QString& themeDir, const QString& name);

// Works out which picture each plane of the room gets for theme `name`:
// - with a section "All", its picture goes to the floor and is shared by the three walls;
// - otherwise the floor gets "Bottom"'s picture, and the walls either share "Other"'s picture
//   (when that section exists) or get "Left", "Right" and "Back" one by one.
// Planes whose picture file is missing stay plain, and so do planes that would share it.
// Picture names may use "/" or "\" and any letter case; they must stay inside the theme
// folder. No steps at all when the theme folder or its "theme.ini" is missing.
std::vector<TThemeStep> PlanTheme(const QString& themeDir, const QString& name);

// Runs the steps on a scene (after the caller has cleared its theme materials). A picture
// that cannot be read throws TConfigError; the planes done before it keep their pictures.
void ApplyThemeSteps(IConfigScene& scene, const std::vector<TThemeStep>& steps);

// Reads a theme picture. The extension says it is a picture: BMP (".bmp"), JPEG (".jpg",
// ".jpeg") or PNG (".png"); the content decides how it is decoded. Throws TConfigError for
// other extensions and for files that cannot be decoded.
QImage LoadThemePicture(const QString& file);

// The theme folder among themeDirs (the user's first, then the shipped ones) that holds theme
// `name`: the first that has a folder of that name, so a user's theme hides a shipped one of the
// same name. The first of themeDirs when none has it; empty for an empty list.
QString FindThemeDir(const QStringList& themeDirs, const QString& name);

// The themes of all theme folders, each name once: the first folder's in the file system's
// order, then the names of the next folder not yet listed, and so on. Hidden folders are no
// themes.
QStringList ListThemeNames(const QStringList& themeDirs);

// The names of the folders inside `folder` in the file system's order, without "." and ".."
// and without hidden (dot) folders. Empty for a missing folder.
QStringList ListFolderNames(const QString& folder);
// The same names as text, each followed by a carriage return.
QString ListFolders(const QString& folder);
