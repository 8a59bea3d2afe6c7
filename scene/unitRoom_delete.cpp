// Deleting the room's items, to the Trash with an undo or for good, and the one undo that
// serves both the arrangement commands and deletes.
#include "scene/unitRoom.h"

#include "platform/FileOps.h"
#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"
#include "platform/TrashWatch.h"
#include "platform/UiText.h"
#include "scene/unitIconItem.h"

#include <QStringList>

namespace {

// The files of the items a delete acts on: never the Trash item, never an item without a file.
std::vector<TIconItem*> FileItems(const std::vector<TIconItem*>& items) {
    std::vector<TIconItem*> files;
    for (TIconItem* item : items)
        if (item && item->PIDL && item->PIDL->IsFile() && !item->PIDL->LocalPath().isEmpty())
            files.push_back(item);
    return files;
}

} // namespace

void TRoom::DeleteItems(const std::vector<TIconItem*>& items) {
    const std::vector<TIconItem*> files = FileItems(items);
    if (files.empty())
        return;
    std::vector<QByteArray> paths;
    std::vector<TDeletedItem> kept;
    for (TIconItem* item : files) {
        paths.push_back(item->PIDL->LocalPath());
        TDeletedItem deleted;
        deleted.Trashed.OriginalPath = paths.back();
        deleted.Before = item->GetLayout();
        deleted.Name = item->DisplayName;
        kept.push_back(std::move(deleted));
    }
    const TTrashOutcome outcome = TrashPaths(paths);

    // What went to the Trash with a record found is what an undo can bring back.
    std::vector<TDeletedItem> undo;
    for (const TTrashedItem& trashed : outcome.Trashed)
        for (TDeletedItem& deleted : kept)
            if (deleted.Trashed.OriginalPath == trashed.OriginalPath) {
                deleted.Trashed = trashed;
                undo.push_back(std::move(deleted));
                break;
            }
    if (!outcome.Trashed.empty()) {
        arrangeUndo.clear();
        deleteUndo = std::move(undo);
    }
    // The items leave now, not when the folder's monitor gets round to it: an undo right away
    // must find them gone.
    if (SysListView32)
        SysListView32->Rescan();
    if (TrashWatch)
        TrashWatch->LookNow();
    if (!outcome.Failed.empty() && ShowError) {
        QString message = outcome.Message;
        if (outcome.Failed.size() > 1)
            message +=
                QLatin1Char('\n') + UiText("msgTrashMoreFailed",
                                           "%1 more items could not be moved to the Trash either.")
                                        .arg(outcome.Failed.size() - 1);
        ShowError(message);
    }
}

bool TRoom::DeleteItemsForGood(const std::vector<TIconItem*>& items) {
    const std::vector<TIconItem*> files = FileItems(items);
    QStringList stayed;
    for (TIconItem* item : files)
        if (!RemoveTree(item->PIDL->LocalPath()))
            stayed << QStringLiteral("\"%1\"").arg(item->DisplayName);
    if (SysListView32)
        SysListView32->Rescan();
    if (!stayed.isEmpty() && ShowError)
        ShowError(UiText("msgDeleteForGoodFailed",
                         "These items could not be deleted, and what is left of them stays: %1")
                      .arg(stayed.join(QStringLiteral(", "))));
    return stayed.isEmpty();
}

void TRoom::Undo() {
    if (!deleteUndo.empty())
        UndoDelete();
    else
        UndoArrangement();
}

void TRoom::UndoDelete() {
    const std::vector<TDeletedItem> undo = std::move(deleteUndo);
    deleteUndo.clear();
    QStringList problems;
    bool anyBack = false;
    for (const TDeletedItem& deleted : undo) {
        QString error;
        switch (RestoreTrashedItem(deleted.Trashed, &error)) {
        case TRestoreStatus::Restored: {
            // The item takes the place, type and size it had when the folder list reports it.
            const ShellItemIdPtr id = ShellItemIdFromPath(deleted.Trashed.OriginalPath);
            if (!id)
                break;
            const QByteArray key = LayoutKey(GetItemParsingName(*id));
            while (JvSimpleXML1.RemoveLayout(key)) {
                // A record left behind by an earlier item of the name gives way.
            }
            JvSimpleXML1.WriteLayout(key, deleted.Before);
            anyBack = true;
            break;
        }
        case TRestoreStatus::NameTaken:
            problems << UiText("msgUndoNameTaken", "\"%1\" stays in the Trash: its folder holds "
                                                   "another item of that name now.")
                            .arg(deleted.Name);
            break;
        case TRestoreStatus::NotInTrash:
            problems << UiText("msgUndoNotInTrash",
                               "\"%1\" is no longer in the Trash and cannot be put back.")
                            .arg(deleted.Name);
            break;
        case TRestoreStatus::Failed:
            problems << UiText("msgUndoFailed", "\"%1\" could not be put back: %2")
                            .arg(deleted.Name, error);
            break;
        }
    }
    // The folder list reports the files now, and each item is made at its place.
    if (anyBack && SysListView32)
        SysListView32->Rescan();
    if (TrashWatch)
        TrashWatch->LookNow();
    if (anyBack)
        ArrangementChanged();
    if (!problems.isEmpty() && ShowError)
        ShowError(problems.join(QLatin1Char('\n')));
}
