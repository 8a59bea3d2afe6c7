// "Open With" in the room's menu: the applications that open the menu item's type, each with
// its icon, and "Other Application..." with the chooser of every installed application. The
// chooser also comes up when an item whose type has no program is opened.
#include "scene/frmOpenGL.h"

#include "platform/OpenWith.h"
#include "platform/UiText.h"
#include "scene/frmOpenWith.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <QAction>
#include <QMenu>
#include <QScopedValueRollback>

namespace {

// The app entries of "Open With" carry this property; "Other Application..." stays.
const char* const AppEntryProperty = "lumiroomAppId";

// The paths of the items that have a file or folder behind them.
std::vector<QByteArray> LocalPaths(const std::vector<TIconItem*>& items) {
    std::vector<QByteArray> paths;
    // Null items, the Trash and items without a local path are dropped and the order is kept, so
    // the result can be shorter than the input or empty. Callers test for empty before they take
    // front().
    for (const TIconItem* item : items)
        if (item && item->PIDL && !item->PIDL->IsTrash() && !item->PIDL->LocalPath().isEmpty())
            paths.push_back(item->PIDL->LocalPath());
    return paths;
}

} // namespace

// PopupMenu, mnEmptyRecycleBin and the "mnRefresh" action must exist before this runs, because the
// new entries are placed relative to them.
void TOpenGLForm::CreateOpenAndNewCommands() {
    mnOpenWith = new QMenu(QStringLiteral("Open With"), PopupMenu);
    mnOpenWith->setObjectName(QStringLiteral("mnOpenWith"));
    mnOpenWith->menuAction()->setObjectName(QStringLiteral("mnOpenWith"));
    PopupMenu->insertMenu(mnEmptyRecycleBin, mnOpenWith);
    // With no applications listed this separator is the submenu's first action, and
    // FillOpenWithMenu inserts its entries in front of it.
    mnOpenWith->addSeparator();
    QAction* other = mnOpenWith->addAction(QStringLiteral("Other Application..."));
    other->setObjectName(QStringLiteral("mnOpenWithOther"));
    connect(other, &QAction::triggered, this, [this] {
        // The flag holds only while the command runs and then returns to its former value, on
        // every way out.
        const QScopedValueRollback<bool> fromMenu(commandFromMenu, true);
        mnOpenWithOtherExecute();
    });
    connect(mnOpenWith, &QMenu::aboutToShow, this, &TOpenGLForm::FillOpenWithMenu);

    // "New Folder" and "New Document" follow "Refresh", before the clipboard's entries.
    QAction* refresh = PopupMenu->findChild<QAction*>(QStringLiteral("mnRefresh"));
    const QList<QAction*> entries = PopupMenu->actions();
    // A missing "mnRefresh" gives -1 + 1 = 0, and a last one gives the list's size; both leave
    // before null, which makes the inserts append. With Refresh at index 3 of 8, before is
    // entries[4].
    const qsizetype after = entries.indexOf(refresh) + 1;
    QAction* before = after > 0 && after < entries.size() ? entries[after] : nullptr;
    mnNewFolder = new QAction(QStringLiteral("New Folder"), PopupMenu);
    mnNewFolder->setObjectName(QStringLiteral("mnNewFolder"));
    PopupMenu->insertAction(before, mnNewFolder);
    connect(mnNewFolder, &QAction::triggered, this, [this] {
        const QScopedValueRollback<bool> fromMenu(commandFromMenu, true);
        mnNewFolderExecute();
    });
    mnNewDocument = new QMenu(QStringLiteral("New Document"), PopupMenu);
    mnNewDocument->setObjectName(QStringLiteral("mnNewDocument"));
    mnNewDocument->menuAction()->setObjectName(QStringLiteral("mnNewDocument"));
    // Inserted before the same action as "New Folder", so it lands right after that entry.
    PopupMenu->insertMenu(before, mnNewDocument);
    // FillNewDocumentMenu finds this entry by its object name, hides it when there are templates
    // and inserts them before it, so the name must stay the same in both places.
    QAction* none = mnNewDocument->addAction(QStringLiteral("No templates"));
    none->setObjectName(QStringLiteral("mnNoTemplates"));
    none->setEnabled(false);
    connect(mnNewDocument, &QMenu::aboutToShow, this, &TOpenGLForm::FillNewDocumentMenu);

    ChooseApplication = [this](const QString& itemName,
                               const QString& contentType) -> std::optional<TOpenWithAnswer> {
        // exec() blocks here while events go on being handled. Cancelling and accepting without a
        // chosen application both give nullopt.
        TOpenWithForm chooser(this, itemName, contentType, AllApps());
        if (chooser.exec() != QDialog::Accepted || chooser.ChosenId().isEmpty())
            return std::nullopt;
        return TOpenWithAnswer{chooser.ChosenId(), chooser.MakeDefault()};
    };
}

void TOpenGLForm::UpdateOpenAndNewEntries() {
    const TIconItem* item = nullptr;
    if (room->Pointer->ContextBody) {
        const std::vector<TIconItem*>& selected = room->Pointer->SelectList();
        // A single selected item wins; with none or several selected, the item under the menu
        // decides. FindByBody may find nothing, which the test below covers.
        item = selected.size() == 1 ? selected.front()
                                    : IconItems->FindByBody(room->Pointer->ContextBody);
    }
    const bool file =
        item && item->PIDL && !item->PIDL->IsTrash() && !item->PIDL->LocalPath().isEmpty();
    // A submenu is hidden through its action; setVisible on the QMenu itself would open or close
    // it as a popup.
    mnOpenWith->menuAction()->setVisible(file);
    mnNewFolder->setVisible(!room->Pointer->ContextBody);
    mnNewDocument->menuAction()->setVisible(!room->Pointer->ContextBody);
}

void TOpenGLForm::FillOpenWithMenu() {
    // actions() returns a list of its own, so deleting an entry, which also takes it out of the
    // menu, does not upset the loop.
    for (QAction* entry : mnOpenWith->actions())
        if (entry->property(AppEntryProperty).isValid())
            delete entry;
    const QScopedValueRollback<bool> listedFromMenu(commandFromMenu, true);
    const std::vector<QByteArray> paths = LocalPaths(CommandItems());
    if (paths.empty())
        return;
    // Taken after the old entries are gone, so this is the separator. Inserting each application
    // before it keeps the order of AppsForType.
    QAction* first = mnOpenWith->actions().value(0);
    // The first path's type picks the applications, even when the items are of several types.
    for (const TAppChoice& app : AppsForType(ItemContentType(paths.front()))) {
        auto* entry = new QAction(app.Icon, app.Name, mnOpenWith);
        // An application's name is no accelerator.
        entry->setText(QString(app.Name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setProperty(AppEntryProperty, app.Id);
        mnOpenWith->insertAction(first, entry);
        // The id is captured by value because app ends with the loop, long before the click.
        connect(entry, &QAction::triggered, this, [this, id = app.Id] {
            const QScopedValueRollback<bool> fromMenu(commandFromMenu, true);
            OpenItemsWith(id);
        });
    }
}

// The items are asked for again at the click, and all their paths go to the application in one
// call.
void TOpenGLForm::OpenItemsWith(const QString& appId) {
    const std::vector<QByteArray> paths = LocalPaths(CommandItems());
    if (paths.empty())
        return;
    QString problem;
    if (!OpenWithApp(appId, paths, &problem) && room->ShowError)
        room->ShowError(problem);
}

// A failure is reported but not returned, so the caller goes on to open the items.
void TOpenGLForm::ApplyDefaultChoice(const TOpenWithAnswer& answer, const QString& contentType) {
    if (!answer.MakeDefault || contentType.isEmpty())
        return;
    QString problem;
    if (!SetDefaultAppForType(answer.AppId, contentType, &problem) && room->ShowError)
        room->ShowError(problem);
}

void TOpenGLForm::mnOpenWithOtherExecute() {
    const std::vector<TIconItem*> items = CommandItems();
    const std::vector<QByteArray> paths = LocalPaths(items);
    if (paths.empty() || !ChooseApplication)
        return;
    const QString type = ItemContentType(paths.front());
    // For several items the chooser shows the first path's file name: in "/tmp/a.txt" the last
    // slash is at 4, so mid(5) gives "a.txt".
    const QString name =
        items.size() == 1
            ? items.front()->DisplayName
            : QString::fromUtf8(paths.front().mid(paths.front().lastIndexOf('/') + 1));
    // The chooser's wait may take the items out of the room: the paths are kept.
    const std::optional<TOpenWithAnswer> answer = ChooseApplication(name, type);
    if (!answer || answer->AppId.isEmpty())
        return;
    ApplyDefaultChoice(*answer, type);
    QString problem;
    if (!OpenWithApp(answer->AppId, paths, &problem) && room->ShowError)
        room->ShowError(problem);
}
