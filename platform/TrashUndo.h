#pragma once

// Moving files to the Trash so that they can be put back, and putting them back, through the
// Trash's own records (the .trashinfo files of the freedesktop.org Trash, which GIO shows as
// trash:/// with trash::orig-path and trash::deletion-date). Any thread; no GUI.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// One item in the Trash, named so exactly that another item of the same name, trashed before
// or after it, is never taken for it.
struct TTrashedItem {
    QByteArray OriginalPath; // where it lay (raw bytes)
    QByteArray TrashFolder;  // the trash folder that holds it (with files/ and info/)
    QByteArray TrashName;    // its name in files/; its record is info/<TrashName>.trashinfo
    QByteArray DeletionDate; // the record's DeletionDate= as written
    // Trashing renames the file within its file system, so it keeps its device and inode.
    quint64 Device = 0;
    quint64 Inode = 0;
};

struct TTrashOutcome {
    std::vector<TTrashedItem> Trashed; // in the order given
    std::vector<QByteArray> Failed;    // paths that stayed where they were
    QString Message;                   // the first failure's reason, in the system's words
};

// Moves each path to the Trash (g_file_trash) and finds the Trash's record of it. An item that
// went to the Trash but whose record cannot be found is trashed all the same and left out of
// Trashed (it cannot be put back by us).
TTrashOutcome TrashPaths(const std::vector<QByteArray>& paths);

// The record of the file that lay at originalPath and is now, with this device and inode, in
// one of the user's trash folders (home trash and the mounted volumes' trash folders).
std::optional<TTrashedItem> FindTrashRecord(const QByteArray& originalPath, quint64 device,
                                            quint64 inode);
// The same within the given trash folders only.
std::optional<TTrashedItem> FindTrashRecordIn(const std::vector<QByteArray>& trashFolders,
                                              const QByteArray& originalPath, quint64 device,
                                              quint64 inode);

enum class TRestoreStatus {
    Restored,   // back at its original path; its record is gone from the Trash
    NameTaken,  // something else has the original name now: the item stays in the Trash
    NotInTrash, // the item is no longer in the Trash (emptied, restored, or another file there)
    Failed,     // could not be moved back (the folder is gone, no permission ...): see error
};

// Puts a trashed item back where it lay, never replacing anything there, and removes its record.
// The item must still be the very one trashed (same record, device and inode).
TRestoreStatus RestoreTrashedItem(const TTrashedItem& item, QString* error = nullptr);
