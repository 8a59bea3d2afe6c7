// The 3D desktop's items: made for the desktop folder list's entries, removed
// with them, and placed from the layout file.
#include "scene/frmOpenGL.h"

#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"
#include "render/GLShadowVolume.h"
#include "scene/unitIconItem.h"

// Keeps the room's items in step with the desktop list: list signals add or sweep items one change
// at a time, while a layout load clears the room and rebuilds it from the list's entries. Both
// paths create items here, where a null or already shown id is ignored, so a repeated notification
// does no harm. Each item's layout passes through the open layout document, which saving to a
// named file leaves out, reading the live items instead.
void TOpenGLForm::AddDesktopItem(const ShellItemIdPtr& id) {
    if (!id || IconItems->FindByPIDL(*id))
        return;
    auto* item = new TIconItem(*IconItems);
    const QByteArray key = LayoutKey(GetItemParsingName(*id));
    const TLayoutDefaults defaults{Config.DefaultIconType, Config.DefaultIconSize};
    item->LoadFromShell(id, JvSimpleXML1.ReadLayout(key, defaults, layoutRandom));
    if (GL_Shadow->Active)
        GL_Shadow->AddCaster(item->GLObject, 0.0f, TGLShadowCastingMode::RecursivelyVisible);
    // Stores the layout the item ended up with, so one made from the defaults is in the document
    // at the next read.
    JvSimpleXML1.WriteLayout(LayoutKey(item->Path), item->GetLayout());
}

void TOpenGLForm::SysListView32AddItem(const ShellItemIdPtr& id) {
    SetRendering(true);
    AddDesktopItem(id);
}

// The id is ignored: every item is checked against the list, so one call clears out all that have
// gone.
void TOpenGLForm::SysListView32Deletion(const ShellItemIdPtr&) {
    SetRendering(true);
    // Runs backwards because a deletion shifts later indexes: after deleting 2 of 0 to 4, items 1
    // and 0 are still in place.
    for (int i = IconItems->Count() - 1; i >= 0; --i) {
        TIconItem* item = IconItems->GetItem(i);
        if (IsItemListed(item->PIDL.get()))
            continue;
        JvSimpleXML1.RemoveLayout(LayoutKey(item->Path));
        // References to the item are dropped before Delete, or they would dangle.
        if (EnteredBody == item->Body)
            EnteredBody = nullptr;
        if (ContextBody == item->Body)
            ContextBody = nullptr;
        RemoveFromSelection(item);
        IconItems->Delete(i);
    }
}

bool TOpenGLForm::IsItemListed(const ShellItemId* id) const {
    return id && SysListView32 && SysListView32->IndexOfIdentity(id) >= 0;
}

void TOpenGLForm::AttachListNotifications(bool attach) {
    // Disconnecting first keeps a repeated attach from handling each signal twice.
    QObject::disconnect(addedConnection);
    QObject::disconnect(deletedConnection);
    if (!attach || !SysListView32)
        return;
    addedConnection = connect(SysListView32.get(), &TSysListView32::ItemAdded, this,
                              &TOpenGLForm::SysListView32AddItem);
    deletedConnection = connect(SysListView32.get(), &TSysListView32::ItemDeleted, this,
                                &TOpenGLForm::SysListView32Deletion);
}

void TOpenGLForm::ReportLayoutResult(const TLayoutFileResult& result) {
    if (!result.Ok && ShowError)
        ShowError(result.Error);
}

void TOpenGLForm::LoadLayout(const QString& name) {
    AttachListNotifications(false);
    const TLayoutFileResult opened = JvSimpleXML1.OpenLayoutFile(LayoutFileName(appDir, name));
    // A failed open is reported, but the room is still rebuilt.
    ReportLayoutResult(opened);
    EnteredBody = nullptr;
    ContextBody = nullptr;
    ClearSelection();
    IconItems->Clear();
    SetRendering(false);
    for (const TShellListEntry& entry : SysListView32->Entries())
        AddDesktopItem(entry.Id);
    SetRendering(true);
    // The open document is the current arrangement again; what was added to a
    // profile's document is dropped unsaved.
    JvSimpleXML1.OpenLayoutFile(LayoutFileName(appDir, QStringLiteral("Items")));
    AttachListNotifications(true);
}

void TOpenGLForm::SaveLayout(const QString& name) {
    std::vector<TLayoutEntry> entries;
    entries.reserve(static_cast<size_t>(IconItems->Count()));
    for (int i = 0; i < IconItems->Count(); ++i) {
        const TIconItem* item = IconItems->GetItem(i);
        entries.push_back({LayoutKey(item->Path), item->GetLayout()});
    }
    ReportLayoutResult(JvSimpleXML1.SaveLayout(LayoutFileName(appDir, name), entries));
}
