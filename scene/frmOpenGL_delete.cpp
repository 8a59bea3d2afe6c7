// Shift+Del: deleting the command's items for good, after a question.
#include "scene/frmOpenGL.h"

#include "platform/UiText.h"
#include "scene/unitIconItem.h"

void TOpenGLForm::acDeleteForGoodExecute() {
    std::vector<TIconItem*> items;
    for (TIconItem* item : CommandItems())
        if (item->PIDL && item->PIDL->IsFile()) // the Trash item is no file to delete
            items.push_back(item);
    if (items.empty())
        return;
    // The question names the item, or the count; Enter and Escape answer no (Confirm).
    const QString question =
        items.size() == 1
            ? UiText("msgDeleteForGoodOne", "Delete \"%1\" for good? It does not go to the Trash, "
                                            "and this cannot be undone.")
                  .arg(items.front()->DisplayName)
            : UiText("msgDeleteForGoodMany", "Delete these %1 items for good? They do not go to "
                                             "the Trash, and this cannot be undone.")
                  .arg(items.size());
    std::vector<ShellItemIdPtr> ids;
    for (const TIconItem* item : items)
        ids.push_back(item->PIDL);
    if (!Confirm || !Confirm(question))
        return;
    // While the question was up, items may have left the room: only those still there go.
    items.clear();
    for (const ShellItemIdPtr& id : ids)
        if (TIconItem* item = IconItems->FindByPIDL(*id))
            items.push_back(item);
    room->DeleteItemsForGood(items);
}
