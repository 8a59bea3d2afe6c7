#pragma once

#include "platform/ShellItemId.h"

#include <QByteArray>
#include <QString>

// Names and icon locations of desktop items, from GIO and the Desktop Entry rules.
// Plain functions; safe on any thread (GIO only).

// The item's name for parsing and for the layout file: the full path of a file or folder
// (PathToText: a path that is not valid UTF-8 gives its file:// URI), "trash:///" for the Trash;
// empty for a null id.
QString GetItemParsingName(const ShellItemId& id);
// The inverse of GetItemParsingName: a new identifier, or null for an unknown form.
ShellItemIdPtr ItemIdFromParsingName(const QString& name);

// What users see as the item's name: GIO's display name (a desktop entry's Name=), "Trash" for
// the Trash. At most 260 characters.
QString GetItemDisplayName(const ShellItemId& id);

// Where the item's picture comes from: a desktop entry's Icon= when that names a file;
// otherwise, for a shortcut, its target (a symbolic link's target, a link entry's URL= file,
// a .lnk file's local target); otherwise the item's own path. Index is always 0 here.
// Empty FileName for the Trash (it only has a system icon).
struct TIconLocation {
    QByteArray FileName; // raw path bytes
    int Index = 0;
    // Whether FileName is text someone wrote into a shortcut (a desktop entry's Icon= or URL=,
    // a .lnk file's target), whose environment variables and surrounding blanks the caller
    // expands with ExpandEnvStrings. False for the path of a real file (the item itself, a
    // symbolic link's target): a "$" or a blank there is part of the file's name.
    bool FromShortcutText = false;
};
TIconLocation GetItemIconLocation(const ShellItemId& id);

// The local base path that the bytes of a Windows shell link file (.lnk) name in their LinkInfo
// block, with '\' turned into '/'; empty when the bytes are no shell link or name no local path.
// Pure; any bytes are safe.
QByteArray LnkLocalTarget(const QByteArray& data);

// Symbolic links, .desktop entries and .lnk files (any letter case) are shortcuts and carry the
// shortcut badge.
bool IsShortcut(const ShellItemId& id);

// Expands $VAR, ${VAR} and a leading ~ (the home folder), then trims blanks and control
// characters at both ends. Unknown variables expand to nothing; a lone $ stays. The result is
// cut at 1024 characters.
QString ExpandEnvStrings(const QString& text);

// Raw-path file helpers for callers that hold path bytes (Qt's QString paths are lossy for names
// that are not valid UTF-8).
bool PathExists(const QByteArray& path);    // follows links
bool IsRegularFile(const QByteArray& path); // follows links
bool IsFolder(const QByteArray& path);      // follows links
// The whole file, or an empty array when it cannot be read or is larger than maxBytes.
QByteArray ReadFileBytes(const QByteArray& path, qint64 maxBytes = 64 * 1024 * 1024);
