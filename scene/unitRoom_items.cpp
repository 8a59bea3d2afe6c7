// The room's items: made for the desktop folder list's entries, removed
// with them, and placed from the layout file.
#include "scene/unitRoom.h"

#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"
#include "platform/UiText.h"
#include "render/GLShadowVolume.h"
#include "scene/unitIconItem.h"
#include "scene/unitItemPicture.h"
#include "scene/unitRoomPileGestures.h"
#include "scene/unitRoomPointer.h"
#include "scene/unitRoomToss.h"

#include <QDir>

#include <unordered_set>

namespace {

const QString& ItemsLayoutName() {
    static const QString name = QStringLiteral("Items");
    return name;
}

} // namespace

bool TRoom::AddDesktopItem(const ShellItemIdPtr& id, const QImage* picture) {
    if (!id || IconItems->FindByPIDL(*id))
        return true;
    const QByteArray key = LayoutKey(GetItemParsingName(*id));
    const bool known = JvSimpleXML1.LayoutIndexOf(key) >= 0;
    TIconItem* item = IconItems->AddNew();
    const TLayoutDefaults defaults{Config.DefaultIconType, Config.DefaultIconSize};
    TItemLayout layout = JvSimpleXML1.ReadLayout(key, defaults, layoutRandom);
    // An item made where the user asked for it (a paste, a new item, a drop) falls there.
    if (float x = 0, z = 0; !known && TakeExpectedPlace(id->FileName(), x, z)) {
        layout.Matrix[12] = x;
        layout.Matrix[13] = ExpectedItemDropHeight;
        layout.Matrix[14] = z;
    }
    if (picture)
        item->LoadFromShell(id, layout, *picture);
    else
        item->LoadFromShell(id, layout);
    GiveName(*item);
    if (GL_Shadow->Active)
        GL_Shadow->AddCaster(item->GLObject, 0.0f, TGLShadowCastingMode::RecursivelyVisible);
    JvSimpleXML1.WriteLayout(LayoutKey(item->Path), item->GetLayout());
    return known;
}

void TRoom::TrashChanged() {
    for (const auto& item : IconItems->List)
        if (item->PIDL && item->PIDL->IsTrash()) {
            item->ReloadPicture();
            SetAwake(true);
        }
}

void TRoom::SysListView32AddItem(const ShellItemIdPtr& id) {
    SetAwake(true);
    AddDesktopItem(id);
    ScheduleLayoutSave();
}

void TRoom::SysListView32Deletion(const ShellItemIdPtr&) {
    SetAwake(true);
    // Every item the list no longer holds goes; one pass over both, so that a folder emptied
    // of thousands of files is not quadratic in them.
    std::unordered_set<const ShellItemId*> listed;
    listed.reserve(static_cast<size_t>(SysListView32->Count()));
    for (const TShellListEntry& entry : SysListView32->Entries())
        listed.insert(entry.Id.get());
    for (int i = IconItems->Count() - 1; i >= 0; --i) {
        TIconItem* item = IconItems->GetItem(i);
        if (item->PIDL && listed.count(item->PIDL.get()))
            continue;
        JvSimpleXML1.RemoveLayout(LayoutKey(item->Path));
        RemoveItem(i);
    }
    ScheduleLayoutSave();
}

void TRoom::SysListView32Rename(const ShellItemIdPtr& oldId, const ShellItemIdPtr& newId) {
    SetAwake(true);
    const int index = IconItems->IndexOf(IconItems->FindByPIDL(*oldId));
    if (index < 0) {
        AddDesktopItem(newId);
        ScheduleLayoutSave();
        return;
    }
    // The item is made again for its new name (its picture and caption may change
    // with the name) where it stands now, with its shape, selection and focus.
    TIconItem* item = IconItems->GetItem(index);
    const bool focused = Pointer->FocusItem() == item;
    const QByteArray oldKey = LayoutKey(item->Path);
    const QByteArray newKey = LayoutKey(GetItemParsingName(*newId));
    const TItemLayout layout = item->GetLayout();
    const bool selected = item->Selected;
    JvSimpleXML1.RemoveLayout(oldKey);
    while (JvSimpleXML1.RemoveLayout(newKey)) {
        // A record left behind by an earlier item of the new name gives way.
    }
    JvSimpleXML1.WriteLayout(newKey, layout);
    RemoveItem(index);
    AddDesktopItem(newId);
    if (selected)
        Pointer->AddToSelection(IconItems->FindByPIDL(*newId));
    if (focused)
        Pointer->SetFocusItem(IconItems->FindByPIDL(*newId));
    ScheduleLayoutSave();
}

void TRoom::RemoveItem(int index) {
    TIconItem* item = IconItems->GetItem(index);
    if (!item)
        return;
    Toss->ItemLeaving(item);
    PileGestures->ItemLeaving(item);
    Pointer->ItemLeaving(item);
    IconItems->Delete(index);
}

void TRoom::AttachListNotifications(bool attach) {
    QObject::disconnect(addedConnection);
    QObject::disconnect(deletedConnection);
    QObject::disconnect(renamedConnection);
    if (!attach || !SysListView32)
        return;
    addedConnection = connect(SysListView32.get(), &TSysListView32::ItemAdded, this,
                              &TRoom::SysListView32AddItem);
    deletedConnection = connect(SysListView32.get(), &TSysListView32::ItemDeleted, this,
                                &TRoom::SysListView32Deletion);
    renamedConnection = connect(SysListView32.get(), &TSysListView32::ItemRenamed, this,
                                &TRoom::SysListView32Rename);
}

void TRoom::ReportLayoutResult(const TLayoutFileResult& result) {
    if (!result.Ok && ShowError)
        ShowError(result.Error);
}

bool TRoom::LoadLayout(const QString& name) {
    const QString itemsFile = LayoutFileName(Folders.AppDir, ItemsLayoutName());
    const QString file = LayoutFileName(Folders.AppDir, name);
    const bool current = file == itemsFile;

    // Read first, into a document of its own: a layout that cannot be read leaves a
    // filled room as it is.
    TLayoutDocument loaded;
    TLayoutFileResult opened = loaded.OpenLayoutFile(file);
    if (!opened.Ok && layoutLoaded) {
        ReportLayoutResult(opened);
        return false;
    }
    if (current && opened.ReadFailed)
        itemsFileUnread = true;

    // Putting a profile's arrangement in place is one more arrangement change: an undo puts
    // back the one it replaced. Reading "Items.xml" again (a refresh) forgets the undo, which
    // would put the new layout's items back where the old one had them.
    std::vector<TArrangedItem> replaced;
    if (!current && layoutLoaded) {
        RememberArrangement(AllItems());
        replaced = std::move(arrangeUndo);
    }
    AttachListNotifications(false);
    JvSimpleXML1 = std::move(loaded);
    arrangeUndo.clear();
    Pointer->ClearSelection();
    for (int i = IconItems->Count() - 1; i >= 0; --i)
        RemoveItem(i);
    SetAwake(false);
    placesMissing = 0;
    // The pictures are read on worker threads while the items are made here, in list order.
    std::vector<ShellItemIdPtr> ids;
    ids.reserve(SysListView32->Entries().size());
    for (const TShellListEntry& entry : SysListView32->Entries())
        ids.push_back(entry.Id);
    IconItems->PictureRatio = View().DevicePixelRatio();
    TItemPictureReader pictures(ids, IconItems->PictureRatio);
    for (size_t i = 0; i < ids.size(); ++i) {
        const QImage picture = pictures.Take(i);
        if (!AddDesktopItem(ids[i], &picture))
            ++placesMissing;
    }
    SetAwake(true);
    layoutLoaded = true;

    if (!opened.KeptAs.isEmpty() || opened.Salvaged > 0) {
        // A damaged file: say how much of the arrangement could not be read.
        opened.Error +=
            QLatin1Char(' ') +
            (placesMissing == 1
                 ? UiText("msgLayoutOneUnplaced", "1 item had no place in it and takes a new one.")
                 : UiText("msgLayoutUnplaced", "%1 items had no place in it and take new ones.")
                       .arg(placesMissing));
    }
    ReportLayoutResult(opened);

    if (!current) {
        arrangeUndo = std::move(replaced);
        ScheduleLayoutSave();
        // The open document is the current arrangement again; what was added to a
        // profile's document is dropped unsaved.
        const TLayoutFileResult reopened = JvSimpleXML1.OpenLayoutFile(itemsFile);
        itemsFileUnread = reopened.ReadFailed;
        ReportLayoutResult(reopened);
    }
    AttachListNotifications(true);
    return opened.Ok;
}

bool TRoom::SaveLayout(const QString& name) {
    const QString file = LayoutFileName(Folders.AppDir, name);
    const bool current = file == LayoutFileName(Folders.AppDir, ItemsLayoutName());
    if (current && itemsFileUnread) {
        if (!itemsFileUnreadReported && ShowError) {
            itemsFileUnreadReported = true;
            ShowError(UiText("msgLayoutNotSaved",
                             "The arrangement is not saved: the layout file %1 could not be read "
                             "when Lumiroom started, and saving would replace it.")
                          .arg(QDir::toNativeSeparators(file)));
        }
        return false;
    }

    std::vector<TLayoutEntry> entries;
    entries.reserve(static_cast<size_t>(IconItems->Count()));
    for (int i = 0; i < IconItems->Count(); ++i) {
        const TIconItem* item = IconItems->GetItem(i);
        entries.push_back({LayoutKey(item->Path), item->GetLayout()});
    }
    JvSimpleXML1.Rebuild(entries);
    if (!current) {
        const TLayoutFileResult result = JvSimpleXML1.SaveToFile(file);
        ReportLayoutResult(result);
        return result.Ok;
    }
    const QByteArray bytes = JvSimpleXML1.ToBytes();
    if (bytes == itemsFileBytes)
        return true; // the file already holds this arrangement
    const TLayoutFileResult result = JvSimpleXML1.SaveToFile(file);
    if (result.Ok) {
        itemsFileBytes = bytes;
        itemsSaveFailed = false;
    } else if (!itemsSaveFailed) {
        // Shown once; the next successful save clears it.
        itemsSaveFailed = true;
        ReportLayoutResult(result);
    }
    return result.Ok;
}

void TRoom::ScheduleLayoutSave() {
    if (layoutLoaded)
        layoutSaveTimer.start();
}
