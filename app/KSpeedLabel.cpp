/*
 * Each event handler first updates the inside or down flag it is concerned with, then writes the
 * matching colour into the palette, and only then calls TKLabel, which emits the signals.
 */
#include "app/KSpeedLabel.h"

#include <QMouseEvent>

TKSpeedLabel::TKSpeedLabel(QWidget* parent) : TKSpeedLabel(QString(), parent) {}

// FontColor can be read here because the TKLabel base, and with it the palette, is already built.
TKSpeedLabel::TKSpeedLabel(const QString& text, QWidget* parent)
    : TKLabel(text, parent), normalColor(FontColor()) {}

QColor TKSpeedLabel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TKSpeedLabel::SetFontColor(const QColor& colour) {
    // Starting from the current palette leaves its other roles and the Disabled group as they
    // were.
    QPalette p = palette();
    // Whether the window is active or not: a dialog behind another keeps its link's colour.
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    setPalette(p);
}

void TKSpeedLabel::SetNormalColor(const QColor& colour) {
    normalColor = colour;
    SetFontColor(colour);
}

void TKSpeedLabel::enterEvent(QEnterEvent* event) {
    inside = true;
    SetFontColor(down ? mouseDownColor : mouseEnterColor);
    TKLabel::enterEvent(event);
}

void TKSpeedLabel::leaveEvent(QEvent* event) {
    inside = false;
    SetFontColor(down ? mouseDownColor : normalColor);
    TKLabel::leaveEvent(event);
}

void TKSpeedLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        down = true;
        SetFontColor(mouseDownColor);
    }
    TKLabel::mousePressEvent(event);
}

void TKSpeedLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        down = false;
        SetFontColor(inside ? mouseEnterColor : normalColor);
    }
    // Nothing follows this call, because a slot on OnClick may close the label's window.
    TKLabel::mouseReleaseEvent(event);
}
