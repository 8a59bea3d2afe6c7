// The room's commands on its items: the context menu of the view, the actions
// with their keyboard shortcuts, and the drop of items from other programs.
// The commands act on the selection, else on the item the menu was opened on;
// the desktop folder list and the platform layer carry them out.
#include "scene/frmOpenGL.h"

#include "physics/NewtonRoom.h"
#include "platform/CopyJob.h"
#include "platform/Dialogs.h"
#include "platform/RecycleBin.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "platform/TrashWatch.h"
#include "platform/UiText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "scene/unitRoomToss.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdint>

namespace {

struct TActionSpec {
    const char* name;  // the action's component name
    const char* entry; // its entry in the context menu
    const char* caption;
    QKeyCombination key;
    QAction* TOpenGLForm::*member;
    void (TOpenGLForm::*handler)();
};

const TActionSpec ActionTable[] = {
    {"acUndo", "Undo1", "Undo", Qt::CTRL | Qt::Key_Z, &TOpenGLForm::acUndo,
     &TOpenGLForm::acUndoExecute},
    {"acRefresh", "mnRefresh", "Refresh", QKeyCombination(Qt::Key_F5), &TOpenGLForm::acRefresh,
     &TOpenGLForm::acRefreshExecute},
    {"acCut", "Cut1", "Cut", Qt::CTRL | Qt::Key_X, &TOpenGLForm::acCut, &TOpenGLForm::acCutExecute},
    {"acCopy", "Copy1", "Copy", Qt::CTRL | Qt::Key_C, &TOpenGLForm::acCopy,
     &TOpenGLForm::acCopyExecute},
    {"acPaste", "Paste1", "Paste", Qt::CTRL | Qt::Key_V, &TOpenGLForm::acPaste,
     &TOpenGLForm::acPasteExecute},
    {"acDelete", "Delete1", "Delete", QKeyCombination(Qt::Key_Delete), &TOpenGLForm::acDelete,
     &TOpenGLForm::acDeleteExecute},
    {"acRename", "Rename1", "Rename", QKeyCombination(Qt::Key_F2), &TOpenGLForm::acRename,
     &TOpenGLForm::acRenameExecute},
    {"acProperty", "mnProperty", "Property", Qt::ALT | Qt::Key_Return, &TOpenGLForm::acProperty,
     &TOpenGLForm::acPropertyExecute},
};

QAction* EntryNamed(const QMenu* menu, const char* name) {
    return menu->findChild<QAction*>(QString::fromLatin1(name));
}

// The type and size entries carry their value as data: the type in the low byte, the size in
// hundredths of a scene unit.
std::uint8_t EntryType(const QAction* entry) {
    return static_cast<std::uint8_t>(entry->data().toInt() & 0xff);
}

float EntrySize(const QAction* entry) {
    return static_cast<float>(entry->data().toInt()) / 100.0f;
}

} // namespace

void TOpenGLForm::CreateCommands() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

    const auto addEntry = [this](const char* name, const QString& caption) {
        auto* entry = new QAction(caption, PopupMenu);
        entry->setObjectName(QString::fromLatin1(name));
        PopupMenu->addAction(entry);
        return entry;
    };
    struct TSubEntry {
        const char* name;
        const char* caption;
        int tag;
    };
    const auto addSubmenu = [this](const char* name, const QString& caption,
                                   std::initializer_list<TSubEntry> entries) {
        auto* menu = new QMenu(caption, PopupMenu);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        for (const TSubEntry& spec : entries) {
            auto* entry = menu->addAction(QString::fromUtf8(spec.caption));
            entry->setObjectName(QString::fromLatin1(spec.name));
            entry->setData(spec.tag);
        }
        PopupMenu->addMenu(menu);
        return menu;
    };

    mnOpen = addEntry("mnOpen", QStringLiteral("Open"));
    QFont bold = mnOpen->font();
    bold.setBold(true);
    mnOpen->setFont(bold);
    connect(mnOpen, &QAction::triggered, this, &TOpenGLForm::mnOpenExecute);
    mnEmptyRecycleBin = addEntry("mnEmptyRecycleBin", QStringLiteral("Empty Recycle Bin"));
    connect(mnEmptyRecycleBin, &QAction::triggered, this, &TOpenGLForm::mnEmptyRecycleBinExecute);
    mnIconSize = addSubmenu("mnIconSize", QStringLiteral("Icon Size"),
                            {{"mnIconSize_16", "16 x 16", 40},
                             {"mnIconSize_32", "32 x 32", 60},
                             {"mnIconSize_64", "64 x 64", 110},
                             {"mnIconSize_128", "128 x 128", 200},
                             {"mnIconSize_256", "256 x 256", 300}});
    mnIconType =
        addSubmenu("mnIconType", QStringLiteral("Icon Type"),
                   {{"mnIconType_Rectangle", "Rectangle", 0}, {"mnIconType_Cube", "Cube", 1}});
    // A mark shows the value every item of the command shares, if they share one.
    for (QMenu* menu : {mnIconSize, mnIconType}) {
        auto* group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (QAction* entry : menu->actions()) {
            entry->setCheckable(true);
            group->addAction(entry);
        }
    }
    connect(mnIconSize, &QMenu::triggered, this, &TOpenGLForm::mnSizeClick);
    connect(mnIconType, &QMenu::triggered, this, &TOpenGLForm::mnIconTypeClick);
    mnArrangeIcons =
        addSubmenu("mnArrangeIcons", QStringLiteral("Arrange Icons"),
                   {{"mnAutoArrange", "Auto Arrange", 0}, {"mnStackIcons", "Stack Icons", 0}});
    connect(EntryNamed(mnArrangeIcons, "mnAutoArrange"), &QAction::triggered, this,
            &TOpenGLForm::mnAutoArrangeExecute);
    connect(EntryNamed(mnArrangeIcons, "mnStackIcons"), &QAction::triggered, this,
            &TOpenGLForm::mnStackIconsExecute);
    CreateShowNamesEntry();

    // The actions work by their shortcuts whenever the room has the keyboard; the menu's
    // entries run them and show their keys.
    for (const TActionSpec& spec : ActionTable) {
        if (spec.entry == std::string_view("Cut1") || spec.entry == std::string_view("Delete1") ||
            spec.entry == std::string_view("mnProperty"))
            PopupMenu->addSeparator();
        auto* action = new QAction(QString::fromLatin1(spec.caption), this);
        action->setObjectName(QString::fromLatin1(spec.name));
        action->setShortcut(QKeySequence(spec.key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, spec.handler);
        this->*spec.member = action;

        QAction* entry = addEntry(spec.entry, action->text());
        entry->setShortcut(action->shortcut());
        entry->setShortcutContext(Qt::WidgetShortcut); // only while the menu is open
        // Run from the menu, the command acts on the item the menu opened on.
        connect(entry, &QAction::triggered, this, [this, action] {
            const QScopedValueRollback<bool> fromMenu(commandFromMenu, true);
            action->trigger();
        });
    }

    // Keys without a menu entry: Ctrl+A selects every item, Escape ends a band or a grab and
    // empties the selection.
    const auto addKey = [this](const char* name, QKeyCombination key,
                               const std::function<void()>& command) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, command] {
            command();
            SetRendering(true); // the items' colours change
        });
    };
    addKey("acSelectAll", Qt::CTRL | Qt::Key_A, [this] { room->SelectAll(); });
    addKey("acCancel", QKeyCombination(Qt::Key_Escape), [this] { room->Pointer->Cancel(); });
    addKey("acDeleteForGood", Qt::SHIFT | Qt::Key_Delete, [this] { acDeleteForGoodExecute(); });

    // The keyboard's menu key and Shift+F10 open the menu over the focused item, else the
    // hovered one.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("acPopupMenu"));
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    menuKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, &TOpenGLForm::ShowKeyboardMenu);

    AskName = [this](const QString& caption, const QString& base) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, caption, UiText("msgName", "Name"),
                                                     QLineEdit::Normal, base, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };
    ConfirmLaunch = [this](const QString& name, const QString& command) {
        return AskPlainQuestion(
            this, QStringLiteral("Lumiroom"),
            UiText("msgLauncherQuestion",
                   "\"%1\" is a launcher that has not been trusted yet. It runs this command:\n\n"
                   "%2\n\nLaunch it only if you trust where it came from.")
                .arg(name, command),
            UiText("msgButtonLaunch", "Launch"), UiText("msgButtonCancel", "Cancel"));
    };
    // Enter and Escape answer no: emptying the Trash cannot be taken back.
    Confirm = [this](const QString& question) {
        return AskPlainQuestion(this, QStringLiteral("Lumiroom"), question);
    };
    // An item tossed at a folder moves in only when the user agrees; Enter and Escape cancel.
    room->Toss->AskMoveInto = [this](const QString& question) {
        return AskPlainQuestion(this, QStringLiteral("Lumiroom"), question,
                                UiText("msgButtonMove", "Move"),
                                UiText("msgButtonCancel", "Cancel"));
    };
    CreateOpenAndNewCommands();
    setAcceptDrops(true);
}

void TOpenGLForm::PopupMenuPopup() {
    room->Pointer->ContextBody = keyMenuBody ? keyMenuBody : room->Pointer->EnteredBody;
    keyMenuBody = nullptr;
    room->Pointer->ContextLeft = false;
    const std::vector<TIconItem*>& selected = room->Pointer->SelectList();
    const auto show = [this](const char* name, bool visible) {
        EntryNamed(PopupMenu, name)->setVisible(visible);
    };
    if (room->Pointer->ContextBody) {
        // With exactly one item selected, that item decides, wherever the menu opened.
        const TIconItem* tested = selected.size() == 1
                                      ? selected.front()
                                      : IconItems->FindByBody(room->Pointer->ContextBody);
        const bool trash = tested && tested->PIDL && tested->PIDL->IsTrash();
        show("mnOpen", true);
        mnIconType->menuAction()->setVisible(true);
        mnIconSize->menuAction()->setVisible(true);
        show("mnEmptyRecycleBin", trash);
        if (trash) {
            // A Trash holding only empty files has nothing to sum but is not empty.
            const std::optional<qint64> size = TrashSize();
            mnEmptyRecycleBin->setEnabled((size && *size > 0) || TrashHasItems());
        }
        for (const char* name : {"Cut1", "Copy1", "Delete1", "Rename1"})
            show(name, !trash);
        show("Paste1", false);
        show("mnRefresh", false);
    } else {
        for (const char* name :
             {"mnOpen", "mnEmptyRecycleBin", "Cut1", "Copy1", "Delete1", "Rename1"})
            show(name, false);
        mnIconType->menuAction()->setVisible(true);
        mnIconSize->menuAction()->setVisible(true);
        show("mnRefresh", true);
        show("Paste1", true);
        EntryNamed(PopupMenu, "Paste1")->setEnabled(ClipboardHasFiles());
    }
    mnArrangeIcons->menuAction()->setVisible(true);
    // Stacking needs two items selected.
    EntryNamed(mnArrangeIcons, "mnStackIcons")->setEnabled(selected.size() >= 2);
    CheckArrangeEntries();
    show("Undo1", room->CanUndo());
    show("mnProperty", true);
    UpdateOpenAndNewEntries();
}

void TOpenGLForm::ShowPopupMenu(const QPoint& atView) {
    PopupPoint = atView;
    PopupMenuPopup();
    PopupMenu->popup(GLSceneViewer->mapToGlobal(atView));
}

std::vector<TIconItem*> TOpenGLForm::CommandItems() const {
    const std::vector<TIconItem*>& selected = room->Pointer->SelectList();
    if (!selected.empty())
        return selected;
    // A key acts on what the user points at now, never on the item a menu was opened on
    // minutes ago.
    if (NewtonBody* body =
            commandFromMenu ? room->Pointer->ContextBody : room->Pointer->EnteredBody)
        if (TIconItem* item = IconItems->FindByBody(body))
            return {item};
    // With nothing under the pointer, a key acts on the item the keyboard's focus is on.
    if (!commandFromMenu)
        if (TIconItem* item = room->Pointer->FocusItem())
            return {item};
    return {};
}

void TOpenGLForm::RunVerb(const QString& verb) {
    if (!SysListView32)
        return;
    const std::vector<TIconItem*> items = CommandItems();
    if (items.empty())
        return;
    if (!room->Pointer->SelectList().empty())
        room->MirrorSelection();
    else
        room->MirrorItem(items.front()->PIDL.get());
    const TVerbResult result = SysListView32->RunVerb(verb, this);
    if (result.Failed > 0 && room->ShowError)
        room->ShowError(result.Message);
}

void TOpenGLForm::mnOpenExecute() {
    // Each item opens after the one before it (its effect has ended).
    LaunchItems(CommandItems());
}

void TOpenGLForm::mnEmptyRecycleBinExecute() {
    if (!TrashHasItems())
        return;
    if (Confirm &&
        !Confirm(UiText("msgEmptyTrashSure", "Delete every item in the Trash for good?")))
        return;
    const bool emptied = EmptyTrashFolders();
    room->TrashWatch->LookNow();
    if (!emptied && room->ShowError)
        room->ShowError(
            UiText("msgTrashNotEmptied", "Some items in the Trash could not be deleted."));
}

void TOpenGLForm::acCutExecute() {
    RunVerb(QStringLiteral("cut"));
}

void TOpenGLForm::acCopyExecute() {
    RunVerb(QStringLiteral("copy"));
}

void TOpenGLForm::acDeleteExecute() {
    room->DeleteItems(CommandItems());
}

void TOpenGLForm::acRenameExecute() {
    const std::vector<TIconItem*> items = CommandItems();
    if (!items.empty())
        RenameItem(items.front());
}

void TOpenGLForm::acPropertyExecute() {
    if (CommandItems().empty()) {
        // The menu's item has left the room since it opened: its properties are nobody's.
        if (commandFromMenu && (room->Pointer->ContextBody || room->Pointer->ContextLeft))
            return;
        OpenDisplaySettings();
        return;
    }
    RunVerb(QStringLiteral("properties"));
}

void TOpenGLForm::acRefreshExecute() {
    room->ForgetArrangement();
    room->Pointer->ClearSelection();
    SaveLayout(QStringLiteral("Items"));
    LoadLayout(QStringLiteral("Items"));
}

int TOpenGLForm::DropItems(const std::vector<ShellItemIdPtr>& dropped,
                           std::optional<QPoint> atView) {
    if (!SysListView32)
        return 0;
    const QByteArray folder = SysListView32->Folder();
    const QString desktopFolder = QFileInfo(QFile::decodeName(folder)).canonicalFilePath();
    // Many dropped items get their shortcuts on a worker, with the progress window.
    std::vector<QByteArray> onWorker;
    const bool many = static_cast<int>(dropped.size()) > DropsOnWorker;
    int made = 0;
    std::vector<QByteArray> names;
    for (const ShellItemIdPtr& id : dropped) {
        if (!id || id->IsTrash())
            continue;
        // The room's own items, and anything already in the desktop folder, need no shortcut.
        const QFileInfo info(QFile::decodeName(id->LocalPath()));
        if (info.absolutePath() == desktopFolder ||
            QFileInfo(info.absolutePath()).canonicalFilePath() == desktopFolder)
            continue;
        if (many) {
            const QByteArray path = id->LocalPath();
            onWorker.push_back(path);
            names.push_back(path.mid(path.lastIndexOf('/') + 1));
        } else if (const QByteArray link = CreateShortcut(*id, folder); !link.isEmpty()) {
            ++made;
            names.push_back(link.mid(link.lastIndexOf('/') + 1));
        } else if (room->ShowError)
            room->ShowError(UiText("msgShortcutFailed", "No shortcut could be made for \"%1\".")
                                .arg(info.fileName()));
    }
    // The shortcuts fall where they were dropped (the list reports them after this returns).
    if (!atView && GLSceneViewer)
        atView = GLSceneViewer->mapFromGlobal(QCursor::pos());
    if (!names.empty())
        room->ExpectItemsAt(names, room->FloorPointAt(atView.value_or(QPoint())));
    if (!onWorker.empty()) {
        made = static_cast<int>(onWorker.size());
        StartCopy(std::move(onWorker), TCopyKind::Link);
    }
    return made;
}

namespace {
// A drop is taken as a link: the source keeps its files whatever the drag offered.
bool AcceptAsLink(QDropEvent* event) {
    if (!event->mimeData() ||
        DecodeUriList(event->mimeData()->data(QStringLiteral("text/uri-list"))).empty())
        return false;
    const Qt::DropActions offered = event->possibleActions();
    if (offered & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else if (offered & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        return false; // a move only: taking it would let the source delete its files
    event->accept();
    return true;
}
} // namespace

void TOpenGLForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!AcceptAsLink(event))
        event->ignore();
}

void TOpenGLForm::dragMoveEvent(QDragMoveEvent* event) {
    if (!AcceptAsLink(event))
        event->ignore();
}

void TOpenGLForm::dropEvent(QDropEvent* event) {
    if (!AcceptAsLink(event)) {
        event->ignore();
        return;
    }
    DropItems(DecodeUriList(event->mimeData()->data(QStringLiteral("text/uri-list"))),
              GLSceneViewer ? GLSceneViewer->mapFrom(this, event->position().toPoint())
                            : event->position().toPoint());
}

void TOpenGLForm::mnIconTypeClick(QAction* entry) {
    if (entry)
        room->SetItemsType(EntryType(entry));
}

void TOpenGLForm::mnSizeClick(QAction* entry) {
    if (entry)
        room->SetItemsSize(EntrySize(entry));
}

void TOpenGLForm::mnAutoArrangeExecute() {
    room->AutoArrange();
}

void TOpenGLForm::mnStackIconsExecute() {
    room->StackIcons();
}

void TOpenGLForm::acUndoExecute() {
    room->Undo(); // the last arrangement command or delete
}

void TOpenGLForm::CheckArrangeEntries() {
    const std::vector<TIconItem*> targets = room->ArrangeTargets();
    for (QAction* entry : mnIconType->actions()) {
        const std::uint8_t type = EntryType(entry);
        entry->setChecked(!targets.empty() && std::all_of(targets.begin(), targets.end(),
                                                          [type](const TIconItem* item) {
                                                              return (item->IconType == 1) ==
                                                                     (type == 1);
                                                          }));
    }
    for (QAction* entry : mnIconSize->actions()) {
        const float size = RoomIconSize(EntrySize(entry));
        entry->setChecked(!targets.empty() && std::all_of(targets.begin(), targets.end(),
                                                          [size](const TIconItem* item) {
                                                              return item->IconSize == size;
                                                          }));
    }
}
