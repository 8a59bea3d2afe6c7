// The room for screen readers: the view is an accessible list named after the desktop, each item
// of the room a list item of it (its name, and whether it is a file, a folder, a launcher or the
// Trash), and the keyboard's focus moving from item to item is announced.
#include "scene/frmOpenGL.h"

#include "platform/ShellHelpers.h"
#include "platform/UiText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <unordered_map>

namespace {

class TRoomViewAccessible;

// What a screen reader says an item is.
QString ItemKind(const TIconItem& item) {
    if (item.PIDL && item.PIDL->IsTrash())
        return UiText("msgItemKindTrash", "Trash");
    const QByteArray path = item.PIDL ? item.PIDL->LocalPath() : QByteArray();
    if (path.endsWith(".desktop"))
        return UiText("msgItemKindLauncher", "Launcher");
    if (!path.isEmpty() && IsFolder(path))
        return UiText("msgItemKindFolder", "Folder");
    return UiText("msgItemKindFile", "File");
}

// One item of the room as a list item of the view. It has no object of its own; the view's
// bookkeeping (TRoomAccessibility) makes it, lets it go when its item leaves the room and
// deletes it when the view goes.
class TRoomItemAccessible : public QAccessibleInterface {
public:
    TRoomItemAccessible(TOpenGLForm& owner, TIconItem* shown) : form(&owner), item(shown) {}

    // The item has left the room: the interface stays valid for nobody.
    void Forget() { item = nullptr; }
    TIconItem* Item() const { return item; }

    bool isValid() const override { return form && item; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return form ? form->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return form && form->GLSceneViewer
                   ? QAccessible::queryAccessibleInterface(form->GLSceneViewer.get())
                   : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return item->DisplayName;
        case QAccessible::Description:
            return ItemKind(*item);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid() || !form->GLSceneViewer)
            return {};
        const QRect mark = form->Room().ItemViewRect(item).toAlignedRect();
        if (mark.isEmpty())
            return {};
        return QRect(form->GLSceneViewer->mapToGlobal(mark.topLeft()), mark.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.multiSelectable = true;
        s.selected = item->Selected;
        s.focused = form->Room().Pointer->FocusItem() == item && form->isActiveWindow();
        return s;
    }

private:
    QPointer<TOpenGLForm> form;
    TIconItem* item;
};

// The view's accessible children, one per item, made when first asked for. A child of the view;
// every interface it made is deleted with it (or when its item leaves the room).
class TRoomAccessibility : public QObject {
public:
    TRoomAccessibility(TOpenGLForm& owner, QObject* parent) : QObject(parent), form(owner) {
        setObjectName(QStringLiteral("RoomAccessibility"));
    }
    ~TRoomAccessibility() override {
        // The room outlives the view: its pointer must not call into what is gone.
        form.Room().Pointer->OnFocusChanged = {};
        form.Room().Pointer->OnItemLeaving = {};
        for (const auto& [item, id] : made)
            QAccessible::deleteAccessibleInterface(id);
    }

    TRoomItemAccessible* Interface(TIconItem* item) {
        if (!item)
            return nullptr;
        const auto found = made.find(item);
        if (found != made.end())
            return static_cast<TRoomItemAccessible*>(
                QAccessible::accessibleInterface(found->second));
        auto* shown = new TRoomItemAccessible(form, item);
        made.emplace(item, QAccessible::registerAccessibleInterface(shown));
        return shown;
    }

    void ItemLeaving(const TIconItem* item) {
        const auto found = made.find(const_cast<TIconItem*>(item));
        if (found == made.end())
            return;
        auto* gone =
            static_cast<TRoomItemAccessible*>(QAccessible::accessibleInterface(found->second));
        if (gone && QAccessible::isActive()) {
            QAccessibleEvent event(gone, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&event);
        }
        if (gone)
            gone->Forget();
        QAccessible::deleteAccessibleInterface(found->second);
        made.erase(found);
    }

    // Only while a screen reader listens (Qt drops the event otherwise); the entry made for it
    // stays until its item leaves.
    void Announce(TIconItem* item) {
        if (!item || !QAccessible::isActive())
            return;
        QAccessibleEvent event(Interface(item), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

private:
    TOpenGLForm& form;
    std::unordered_map<TIconItem*, QAccessible::Id> made;
};

TRoomAccessibility* AccessibilityOf(const TOpenGLForm& form) {
    return form.GLSceneViewer ? form.GLSceneViewer->findChild<TRoomAccessibility*>(
                                    QStringLiteral("RoomAccessibility"), Qt::FindDirectChildrenOnly)
                              : nullptr;
}

// The room's view: a list of the room's items, named after the desktop.
class TRoomViewAccessible : public QAccessibleWidget {
public:
    TRoomViewAccessible(QWidget* view, TOpenGLForm& owner)
        : QAccessibleWidget(view, QAccessible::List), form(&owner) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return UiText("msgRoomViewName", "Desktop");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return form ? form->IconItems->Count() : 0; }
    QAccessibleInterface* child(int index) const override {
        TRoomAccessibility* children = form ? AccessibilityOf(*form) : nullptr;
        return children ? children->Interface(form->IconItems->GetItem(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* shown = dynamic_cast<const TRoomItemAccessible*>(child);
        return form && shown ? form->IconItems->IndexOf(shown->Item()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        TRoomAccessibility* children = form ? AccessibilityOf(*form) : nullptr;
        return children ? children->Interface(form->Room().Pointer->FocusItem()) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.focused = form && form->hasFocus();
        return s;
    }

private:
    QPointer<TOpenGLForm> form;
};

QAccessibleInterface* RoomAccessibleFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<TGLSceneViewer*>(object);
    if (!view)
        return nullptr;
    // Asked for while the view is being made (a screen reader watches every new widget), so
    // before the form holds it: the form's view is the viewer among its children.
    auto* form = qobject_cast<TOpenGLForm*>(view->parentWidget());
    if (!form)
        return nullptr;
    return new TRoomViewAccessible(view, *form);
}

// Installed as the program starts, before any view is made: Qt keeps the first interface made
// for an object, and a screen reader asks for every widget as it comes.
const bool factoryInstalled = [] {
    QAccessible::installFactory(&RoomAccessibleFactory);
    return true;
}();

} // namespace

void TOpenGLForm::AttachAccessibility() {
    Q_ASSERT(factoryInstalled);
    auto* children = new TRoomAccessibility(*this, GLSceneViewer.get());
    room->Pointer->OnFocusChanged = [children](TIconItem* item) {
        children->Announce(item);
    };
    room->Pointer->OnItemLeaving = [children](const TIconItem* item) {
        children->ItemLeaving(item);
    };
}
