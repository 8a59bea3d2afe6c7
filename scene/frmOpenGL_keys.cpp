// The keyboard in the room: Qt's key events of the form handed to the room's focus rules
// (TRoom::MoveFocus and the rest, unitRoom_focus.cpp), the focus mark drawn over the picture, and
// the menu opened from the keyboard.
#include "scene/frmOpenGL.h"

#include "render/GLCanvas.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <QKeyEvent>

#include <cmath>

namespace {

// Hands the form's key presses to the room. Installed on the form (which takes the keyboard
// when clicked; the view lets go of it whenever it sleeps) and on the view. Shortcuts of the
// form's actions (Ctrl+A, Del, Alt+Enter ...) are taken by Qt before any key press arrives.
class TKeyEventFilter : public QObject {
public:
    TKeyEventFilter(TOpenGLForm& owner, QObject* parent) : QObject(parent), form(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        if (watched != &form && watched != form.GLSceneViewer.get())
            return false;
        if (!form.RoomKeyPress(static_cast<QKeyEvent*>(event)))
            return false;
        event->accept();
        return true;
    }

private:
    TOpenGLForm& form;
};

// Whether the text of a key press is something to look names up by: printable, and not a
// command (Ctrl or Alt held).
bool IsTypedText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

} // namespace

void TOpenGLForm::AttachKeys() {
    auto* filter = new TKeyEventFilter(*this, GLSceneViewer.get());
    filter->setObjectName(QStringLiteral("KeyEvents"));
    GLSceneViewer->installEventFilter(filter);
    installEventFilter(filter);
}

bool TOpenGLForm::RoomKeyPress(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool plain = !(modifiers & ~Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!plain)
            return false;
        const TFocusDirection direction = event->key() == Qt::Key_Left    ? TFocusDirection::Left
                                          : event->key() == Qt::Key_Right ? TFocusDirection::Right
                                          : event->key() == Qt::Key_Up    ? TFocusDirection::Up
                                                                          : TFocusDirection::Down;
        room->MoveFocus(direction, shift);
        return true;
    }
    case Qt::Key_Space:
        if (modifiers == Qt::ControlModifier) {
            room->ToggleFocusSelection();
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            room->Touch();
            // Each item opens after the one before it; the form may be gone afterwards.
            LaunchItems(room->OpenTargets());
            return true;
        }
        return false;
    default:
        break;
    }
    // A blank only counts inside a word ("my file"): alone it would find every name with one.
    if (!IsTypedText(event))
        return false;
    if (event->text().trimmed().isEmpty() && !room->TypingWord())
        return false;
    room->TypeAhead(event->text());
    return true;
}

void TOpenGLForm::ShowKeyboardMenu() {
    if (TIconItem* item = room->Pointer->FocusItem()) {
        const QRectF mark = room->FocusMarkRect();
        if (!mark.isEmpty()) {
            keyMenuBody = item->Body;
            ShowPopupMenu(mark.center().toPoint());
            return;
        }
    }
    ShowPopupMenu(room->Pointer->EnteredBody ? room->Pointer->MousePos
                                             : GLSceneViewer->rect().center());
}

void TOpenGLForm::DrawFocusMark(TGLCanvas& canvas) {
    const QRectF mark = room->FocusMarkRect();
    if (mark.isEmpty())
        return;
    // Two rings, dark around light, so that the mark shows on any floor and any picture; a
    // frame around the item, which neither the hover (a brighter picture) nor the selection (the
    // box's colour) draws.
    const auto ring = [&canvas](const QRectF& r) {
        const double left = std::floor(r.left()) + 0.5, top = std::floor(r.top()) + 0.5;
        const double right = std::floor(r.right()) + 0.5, bottom = std::floor(r.bottom()) + 0.5;
        canvas.LineLoop({QPointF(left, top), QPointF(right, top), QPointF(right, bottom),
                         QPointF(left, bottom)});
    };
    canvas.SetPenAlpha(1.0f);
    canvas.SetPenColor(QColor::fromRgb(FocusMarkDark));
    ring(mark.adjusted(-1, -1, 1, 1));
    ring(mark.adjusted(2, 2, -2, -2));
    canvas.SetPenColor(QColor::fromRgb(FocusMarkLight));
    ring(mark);
    ring(mark.adjusted(1, 1, -1, -1));
}
