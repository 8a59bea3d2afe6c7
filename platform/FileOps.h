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

// Replaces fileName with exactly bytes, or leaves it as it was. The bytes go to a new file
// beside it, which takes the name only after every write, fsync and close succeeded (then the
// folder is synced too); on any failure (a full disk, a read-only folder) the new file is removed
// and error says why in the system's words ("No space left on device"). A symbolic link is written
// through: its target is replaced, the link stays. A new file gets the permissions the umask
// allows, a replaced one keeps its own.
bool WriteFileWhole(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// Temporary files a save or an unpack leaves behind when its process is killed halfway are
// named prefix + <process number> + "-" + anything. Removes those in folder whose process has
// ended (never this process's own, nor those of one still running); returns how many went.
// WriteFileWhole tidies its own after each save.
int RemoveLeftoversOfEndedProcesses(const QString& folder, const QByteArray& prefix);

// Writes all of data to fd, retrying after signals; false with errno set when it cannot.
bool WriteAllBytes(int fd, const char* data, qint64 size);

// Moves a file that could not be read as what it should be out of the way, so that the next
// save does not destroy what it held: to fileName + ".unreadable", or ".unreadable-2", "-3" ...
// when taken (a rename, else a copy and a removal). Returns the new name; empty when it could
// not be kept, with a note for the user appended to error.
QString KeepFileAside(const QString& fileName, QString& error);
