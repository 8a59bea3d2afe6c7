#pragma once

#include "platform/ShellItemId.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

class QWidget;

// The freedesktop.org Trash, read and cleared directly (no gvfs daemon needed): the home trash
// $XDG_DATA_HOME/Trash and, on every mounted volume, .Trash-$UID and .Trash/$UID.

// The trash folders that exist now (each holds files/ and info/).
std::vector<QByteArray> TrashFolders();
// The recursive sum of the sizes of all trashed files; nullopt when no trash could be read.
std::optional<qint64> TrashSize();
// The same over the given trash folders only.
std::optional<qint64> TrashSize(const std::vector<QByteArray>& folders);
// The home trash folder ($XDG_DATA_HOME/Trash), whether it exists or not.
QByteArray HomeTrashFolder();
// True when some trash folder holds an item.
bool TrashHasItems();
// Removes everything from every trash folder (files/, info/ and the size cache), without asking.
// False when something could not be removed.
bool EmptyTrashFolders();
// The same over the given trash folders only.
bool EmptyTrashFolders(const std::vector<QByteArray>& folders);
// Asks the user first (our own confirmation, no shell shows one here), then empties.
// Returns true when the Trash was emptied.
bool EmptyRecycleBin(QWidget* parent);
