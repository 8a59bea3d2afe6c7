#pragma once

// File helpers.
#include <QByteArray>
#include <QString>

// Removes path and, for a folder, everything inside it, without following a link at any depth:
// every folder is opened relative to its parent and never through a link, so a link met on the
// way, or swapped in while the removal runs, is removed as a link and what it points to stays.
// Folders the user cannot write to are opened up first (a trashed read-only folder must still
// go). True when nothing is left.
bool RemoveTree(const QByteArray& path);
// The same for the entry name inside the open folder parentFd.
bool RemoveTreeAt(int parentFd, const char* name);
// Removes everything inside the open folder folderFd (which stays), as RemoveTree does.
bool RemoveFolderContents(int folderFd);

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
