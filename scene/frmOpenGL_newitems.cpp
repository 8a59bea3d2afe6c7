// New items and names: "New Folder" and "New Document" make an item in the desktop folder that
// falls where the menu was opened and is put up for renaming at once; pasted items fall at the
// menu's point (or under the pointer for Ctrl+V); renaming a launcher changes the name it shows.
#include "scene/frmOpenGL.h"

#include "platform/DesktopFolder.h"
#include "platform/LauncherName.h"
#include "platform/OpenWith.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "platform/Templates.h"
#include "platform/UiText.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>

namespace {

// The template entries of "New Document" carry their template's path; "No templates" stays.
const char* const TemplateProperty = "lumiroomTemplate";

bool IsLauncherPath(const QByteArray& path) {
    return path.toLower().endsWith(".desktop");
}

} // namespace

TVec3 TOpenGLForm::CommandFloorPoint() const {
    return room->FloorPointAt(commandFromMenu ? PopupPoint : room->Pointer->MousePos);
}

void TOpenGLForm::ExpectPastedItems() {
    const TClipboardFiles files = ReadClipboardFiles();
    std::vector<QByteArray> names;
    for (const QByteArray& path : files.Paths)
        names.push_back(path.mid(path.lastIndexOf('/') + 1));
    if (!names.empty())
        room->ExpectItemsAt(names, CommandFloorPoint());
}

void TOpenGLForm::FillNewDocumentMenu() {
    for (QAction* entry : mnNewDocument->actions())
        if (entry->property(TemplateProperty).isValid())
            delete entry;
    QAction* none = mnNewDocument->findChild<QAction*>(QStringLiteral("mnNoTemplates"));
    const std::vector<TDocumentTemplate> templates = ListTemplates(TemplatesFolderPath());
    none->setVisible(templates.empty());
    for (const TDocumentTemplate& file : templates) {
        auto* entry = new QAction(
            ContentTypeIcon(ItemContentType(file.Path)),
            QString(file.Name).replace(QLatin1Char('&'), QStringLiteral("&&")), mnNewDocument);
        entry->setProperty(TemplateProperty, file.Path);
        mnNewDocument->insertAction(none, entry);
        connect(entry, &QAction::triggered, this, [this, path = file.Path] {
            const QScopedValueRollback<bool> fromMenu(commandFromMenu, true);
            NewDocumentFrom(path);
        });
    }
}

void TOpenGLForm::mnNewFolderExecute() {
    if (!SysListView32)
        return;
    const TVec3 at = CommandFloorPoint();
    const TNewItem made =
        MakeNewFolder(SysListView32->Folder(), UiText("msgNewFolderName", "New Folder"));
    if (!made.Made()) {
        if (room->ShowError)
            room->ShowError(made.Problem);
        return;
    }
    TakeNewItem(made.Path, at);
}

void TOpenGLForm::NewDocumentFrom(const QByteArray& templatePath) {
    if (!SysListView32)
        return;
    const TVec3 at = CommandFloorPoint();
    const TNewItem made = MakeFromTemplate(templatePath, SysListView32->Folder());
    if (!made.Made()) {
        if (room->ShowError)
            room->ShowError(made.Problem);
        return;
    }
    TakeNewItem(made.Path, at);
}

void TOpenGLForm::TakeNewItem(const QByteArray& path, const TVec3& at) {
    room->ExpectItemAt(path.mid(path.lastIndexOf('/') + 1), at);
    // Read the folder now rather than when its monitor tells: the item is renamed at once.
    SysListView32->Rescan();
    const ShellItemIdPtr id = ShellItemIdFromPath(path);
    TIconItem* item = id ? IconItems->FindByPIDL(*id) : nullptr;
    if (!item)
        return;
    room->Pointer->ClearSelection();
    room->Pointer->AddToSelection(item);
    SetRendering(true);
    RenameItem(item);
}

void TOpenGLForm::RenameItem(TIconItem* item) {
    if (!item || !item->PIDL)
        return;
    const ShellItemIdPtr id = item->PIDL;
    const QByteArray oldPath = id->LocalPath();
    // Virtual items (the Trash) have no name of their own to change.
    if (id->IsTrash() || oldPath.isEmpty() || !QFileInfo::exists(QFile::decodeName(oldPath)))
        return;
    if (!AskName)
        return;

    // A launcher shows the name written inside it: that name changes, its file name stays.
    if (IsLauncherPath(oldPath)) {
        if (const QString shown = LauncherShownName(oldPath); !shown.isEmpty()) {
            const std::optional<QString> answer =
                AskName(UiText("msgRenameTitle", "Rename - %1").arg(shown), shown);
            if (!answer || *answer == shown)
                return;
            // A launcher trusted as it was stays trusted: only its name changed.
            const bool trusted = IsTrustedLauncher(oldPath);
            QString problem;
            if (!SetLauncherShownName(oldPath, *answer, &problem)) {
                if (room->ShowError)
                    room->ShowError(problem);
                return;
            }
            if (trusted && !TrustLauncher(oldPath) && room->ShowError)
                room->ShowError(UiText("msgLauncherTrustLost",
                                       "\"%1\" was renamed, but its trust could not be stored: "
                                       "it asks again before it runs.")
                                    .arg(*answer));
            // The item is made again for the name it shows now, where it lies.
            if (IconItems->FindByPIDL(*id))
                room->SysListView32Rename(id, id);
            return;
        }
    }

    const QString base = RenameBase(*id);
    const std::optional<QString> answer =
        AskName(UiText("msgRenameTitle", "Rename - %1").arg(base), base);
    if (!answer || *answer == base)
        return;
    // The question's wait may have taken the item out of the room.
    item = IconItems->FindByPIDL(*id);
    if (!item || item->PIDL != id)
        return;
    const QByteArray newPath = RenamedPath(*id, *answer);
    if (newPath.isEmpty()) {
        if (room->ShowError)
            room->ShowError(UiText("msgRenameInvalid",
                                   "\"%1\" cannot be a name: a name may not be empty, "
                                   "\".\" or \"..\", and may not hold \"/\".")
                                .arg(*answer));
        return;
    }
    if (QFileInfo(QFile::decodeName(newPath)).exists() ||
        QFileInfo(QFile::decodeName(newPath)).isSymLink()) {
        if (room->ShowError)
            room->ShowError(UiText("msgRenameTaken", "There is already an item named \"%1\" here.")
                                .arg(QFileInfo(QFile::decodeName(newPath)).fileName()));
        return;
    }
    // The item reported for the new name takes the old one's place.
    const QByteArray oldKey = LayoutKey(item->Path);
    const QByteArray newKey = LayoutKey(GetItemParsingName(*ShellItemIdFromPath(newPath)));
    JvSimpleXML1.UpdateLayoutMatrix(oldKey, item->GetLayout());
    JvSimpleXML1.SetLayoutPath(oldKey, newKey);
    if (!MoveNoReplace(oldPath, newPath)) {
        JvSimpleXML1.SetLayoutPath(newKey, oldKey);
        if (room->ShowError)
            room->ShowError(
                UiText("msgRenameFailed", "\"%1\" could not be renamed.").arg(item->DisplayName));
    }
}
