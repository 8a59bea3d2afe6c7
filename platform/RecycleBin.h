#pragma once

#include "platform/ShellItemId.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

class QWidget;

// The freedesktop.org Trash, read and cleared directly (no gvfs daemon needed): the home trash
// $XDG_DATA_HOME/Trash and, on every mounted volume, .Trash-$UID and .Trash/$UID.

// The trash folders that exist now (each holds files/ and info/). A folder counts only as the
// freedesktop.org Trash specification allows: the user's own real folder (never a link), whose
// files/ and info/ are no links either; a volume's shared ".Trash" only when it is sticky and not a
// link.
std::vector<QByteArray> TrashFolders();
// The volume trash folders of the user on these mount points ("<top>/.Trash-$UID" and
// "<top>/.Trash/$UID"), by the same rules.
std::vector<QByteArray> VolumeTrashFolders(const std::vector<QByteArray>& mountTops);
// The recursive sum of the sizes of all trashed files; nullopt when no trash could be read.
std::optional<qint64> TrashSize();
// The same over the given trash folders only.
std::optional<qint64> TrashSize(const std::vector<QByteArray>& folders);
// The home trash folder ($XDG_DATA_HOME/Trash), whether it exists or not.
QByteArray HomeTrashFolder();
// True when some trash folder holds an item.
bool TrashHasItems();
// Removes everything from every trash folder (files/, info/ and the size cache), without asking
// and without following a link at any depth: a link found in a trash folder, or swapped in while
// it is emptied, is removed as a link. A folder given that is not the user's own real folder, or
// whose files/ or info/ is a link, is left whole. False when something could not be removed.
bool EmptyTrashFolders();
// The same over the given trash folders only.
bool EmptyTrashFolders(const std::vector<QByteArray>& folders);
// Asks the user first (our own confirmation, no shell shows one here), then empties.
// Returns true when the Trash was emptied.
bool EmptyRecycleBin(QWidget* parent);
