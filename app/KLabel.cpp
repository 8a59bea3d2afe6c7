#include "app/KLabel.h"

#include <QMouseEvent>

TKLabel::TKLabel(QWidget* parent) : QLabel(parent) {}

TKLabel::TKLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TKLabel::Click() {
    Q_EMIT OnClick(this);
}

void TKLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    Q_EMIT OnMouseEnter(this);
}

void TKLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    Q_EMIT OnMouseLeave(this);
}

void TKLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        clickPending = true;
    QLabel::mousePressEvent(event);
    Q_EMIT OnMouseDown(this, event->button());
}

void TKLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = event->button() == Qt::LeftButton && clickPending &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        clickPending = false;
    QLabel::mouseReleaseEvent(event);
    Q_EMIT OnMouseUp(this, event->button());
    // Last: a click may close the window the label is on.
    if (click)
        Click();
}

void TKLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like the first, but its release is no
    // second click: a link opens once.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        clickPending = false;
        Q_EMIT OnDblClick(this);
    }
}
