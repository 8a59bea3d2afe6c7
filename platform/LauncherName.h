#pragma once

#include <QByteArray>
#include <QString>

// The name a launcher (a .desktop file) shows, which renaming it changes instead of its file
// name, as file managers do. The key is the one the name is shown from: Name[xx] for the user's
// language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as GLib reads them) where the entry has one,
// else Name=.

// The name the desktop entry at path shows; empty when the file is no desktop entry (or has no
// Name=), and then it is renamed as a plain file.
QString LauncherShownName(const QByteArray& path);

// Writes `name` into the key the shown name comes from, keeping every other line of the file,
// and writes the file whole (WriteFileWhole: the old file stays when anything fails). False
// with the reason for the user in problem: no desktop entry, a name that is empty or holds a
// line break, the file could not be written.
bool SetLauncherShownName(const QByteArray& path, const QString& name, QString* problem = nullptr);
