#pragma once

// File helpers.
#include <QByteArray>
#include <QString>

// Removes path and, for a folder, everything inside it, without following links. Folders the
// user cannot write to are opened up first (a trashed read-only folder must still go).
// True when nothing is left.
bool RemoveTree(const QByteArray& path);

// folder + '/' + name.
inline QByteArray ChildPath(const QByteArray& folder, const QByteArray& name) {
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append('/').append(name);
    return path;
}

// Moves a file that could not be read as what it should be out of the way, so that the next
// save does not destroy what it held: to fileName + ".unreadable", or ".unreadable-2", "-3" ...
// when taken (a rename, else a copy and a removal). Returns the new name; empty when it could
// not be kept, with a note for the user appended to error.
QString KeepFileAside(const QString& fileName, QString& error);
