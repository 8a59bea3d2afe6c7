#pragma once

// File helpers shared inside platform/.
#include <QByteArray>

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
