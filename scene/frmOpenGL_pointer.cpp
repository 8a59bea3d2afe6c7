// The pointer on the 3D desktop: Qt's pointer events of the view are handed to the
// room's pointer (scene/unitRoomPointer), which holds the rules; the room draws
// the caption it asks for and the form opens the items it launches (frmOpenGL_launch.cpp).
#include "scene/frmOpenGL.h"

#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPileGestures.h"
#include "scene/unitRoomPointer.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

QPoint PointOf(const QMouseEvent* event) {
    return event->position().toPoint();
}

// When the window system saw the event, in seconds (its time stamps count milliseconds).
double TimeOf(const QMouseEvent* event) {
    return static_cast<double>(event->timestamp()) / 1000.0;
}

// Hands the pointer events of the view to the form's handlers. Installed on the
// view, and on the form for the events that reach it while the view sleeps (a
// sleeping view lets the pointer through).
class TPointerEventFilter : public QObject {
public:
    TPointerEventFilter(TOpenGLForm& owner, QObject* parent) : QObject(parent), form(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        case QEvent::ContextMenu: {
            // The right button's menu, or the keyboard's menu key over the view.
            if (!form.GLSceneViewer || !form.PopupMenu)
                return false;
            if (watched != form.GLSceneViewer.get() && watched != &form)
                return false;
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (menu->reason() == QContextMenuEvent::Keyboard)
                form.ShowKeyboardMenu();
            else {
                const QPoint at = watched == &form ? form.GLSceneViewer->mapFrom(&form, menu->pos())
                                                   : menu->pos();
                // The menu is for what lies under the click now, not what the last frame found.
                form.Room().Pointer->HoverAt(at);
                form.ShowPopupMenu(at);
            }
            event->accept();
            return true;
        }
        case QEvent::Wheel: {
            // The wheel over a pile leafs through it.
            if (watched != form.GLSceneViewer.get() && watched != &form)
                return false;
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint wheelAt =
                watched == &form ? form.GLSceneViewer->mapFrom(&form, wheel->position().toPoint())
                                 : wheel->position().toPoint();
            // A notch is 120; touchpads send parts of one, which add up.
            wheelRest += wheel->angleDelta().y();
            const int notches = wheelRest / 120;
            wheelRest -= notches * 120;
            if (notches != 0) {
                form.SetRendering(true);
                form.Room().PileGestures->Wheel(notches, wheelAt);
            }
            event->accept();
            return true;
        }
        case QEvent::Leave:
            // Off the room (onto a panel, the tray icon, another window): the item under it is
            // left and its caption goes, and the picture shows it at once, also when the room
            // sleeps (a quick move may reach no point of the room between).
            if (watched == form.GLSceneViewer.get() || watched == &form) {
                form.Room().Pointer->PointerLeft();
                if (!form.GLSceneViewer->isEnabled()) // awake, the next frame shows it
                    form.GLSceneViewer->RenderOnceIfChanged();
            }
            return false;
        default:
            return false;
        }
        if (!form.GLSceneViewer)
            return false;
        const bool atView = watched == form.GLSceneViewer.get();
        if (!atView && watched != &form)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at =
            atView ? PointOf(mouse) : form.GLSceneViewer->mapFrom(&form, PointOf(mouse));
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press on a sleeping view wakes it first, so the grab and the band are drawn.
            if (!atView)
                form.SetRendering(true);
            // A click gives the room the keyboard (a desktop window must ask for it).
            form.activateWindow();
            form.setFocus(Qt::MouseFocusReason);
            form.GLSceneViewerMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y(),
                                        TimeOf(mouse));
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double-click arrives as this event alone: the
            // double-click first, then the press that follows it.
            if (mouse->button() == Qt::LeftButton) {
                // The launch waits for its effect, and the program may end meanwhile.
                const QPointer<TOpenGLForm> alive(&form);
                form.GLSceneViewerDblClick();
                if (!alive) {
                    event->accept();
                    return true;
                }
            }
            form.GLSceneViewerMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y(),
                                        TimeOf(mouse));
            break;
        case QEvent::MouseButtonRelease:
            form.GLSceneViewerMouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y(),
                                      TimeOf(mouse));
            break;
        default:
            form.GLSceneViewerMouseMove(mouse->buttons(), mouse->modifiers(), at.x(), at.y(),
                                        TimeOf(mouse));
            break;
        }
        if (!atView)
            return false; // the form's own handling (waking on a move) goes on
        // Handled here: the event does not travel on to the form.
        event->accept();
        return true;
    }

private:
    TOpenGLForm& form;
    // Parts of a wheel notch not yet acted on (a touchpad's small steps).
    int wheelRest = 0;
};

} // namespace

void TOpenGLForm::AttachPointer() {
    auto* filter = new TPointerEventFilter(*this, GLSceneViewer.get());
    filter->setObjectName(QStringLiteral("PointerEvents")); // FormDestroy lets go of it
    GLSceneViewer->installEventFilter(filter);
    installEventFilter(filter);
}

void TOpenGLForm::GLSceneViewerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                         int y, double time) {
    room->Pointer->MouseDown(button, shift, x, y, time);
}

void TOpenGLForm::GLSceneViewerMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift,
                                         int x, int y, double time) {
    room->Pointer->MouseMove(buttons, shift, x, y, time);
}

void TOpenGLForm::GLSceneViewerMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                       int y, double time) {
    room->Pointer->MouseUp(button, shift, x, y, time);
}

void TOpenGLForm::GLSceneViewerDblClick() {
    room->Pointer->DblClick();
}
