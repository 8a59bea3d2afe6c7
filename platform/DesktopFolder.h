#pragma once

#include <QByteArray>
#include <QString>

// Paths of the user's folders, as raw bytes where they name files.

// The desktop folder: XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Desktop.
// Created (with its parents) when missing. No trailing slash.
QByteArray DesktopFolderPath();

// One folder of $XDG_CONFIG_HOME/user-dirs.dirs: the line key="$HOME/..." or key="/..." (with
// \" \\ \$ \` escaped inside the quotes), without a trailing slash; empty when the file has no
// such line. Nothing is created.
QByteArray UserDirFromUserDirs(const QByteArray& key);

// The per-user runtime folder for the single-instance lock and socket: $XDG_RUNTIME_DIR when it
// is a folder owned by this user and closed to others, else <temp>/lumiroom-<uid>, created with
// mode 0700 and checked to be a real folder (not a link) owned by this user and closed to
// others. Empty when no safe folder can be had.
QString RuntimeFolder();

// Converts between raw path bytes and text. PathToDisplay is for showing (invalid bytes become
// U+FFFD); PathToText/TextToPath round-trip every byte sequence: valid UTF-8 reads as itself,
// a path that is not valid UTF-8 becomes its file:// URI.
QString PathToDisplay(const QByteArray& path);
QString PathToText(const QByteArray& path);
QByteArray TextToPath(const QString& text);
