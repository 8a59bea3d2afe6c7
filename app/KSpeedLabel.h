#pragma once

#include "app/KLabel.h"

#include <QColor>

// A label whose text colour follows the pointer and the left button:
//   pointer enters          MouseDownColor while the button is down, else MouseEnterColor
//   pointer leaves          MouseDownColor while the button is down, else NormalColor
//   left button pressed     MouseDownColor
//   left button released    MouseEnterColor while the pointer is inside, else NormalColor
// Other buttons change nothing. The label's signals fire after the colour changed.
class TKSpeedLabel : public TKLabel {
    Q_OBJECT

public:
    explicit TKSpeedLabel(QWidget* parent = nullptr);
    TKSpeedLabel(const QString& text, QWidget* parent);

    // The text colour outside; at first the text colour the label had when it was made.
    // Setting it also colours the text at once.
    QColor NormalColor() const { return normalColor; }
    void SetNormalColor(const QColor& colour);
    QColor MouseDownColor() const { return mouseDownColor; } // red at first
    void SetMouseDownColor(const QColor& colour) { mouseDownColor = colour; }
    QColor MouseEnterColor() const { return mouseEnterColor; } // blue at first
    void SetMouseEnterColor(const QColor& colour) { mouseEnterColor = colour; }

    // The colour the text is drawn in now.
    QColor FontColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetFontColor(const QColor& colour);

    QColor normalColor;
    QColor mouseDownColor = Qt::red;
    QColor mouseEnterColor = Qt::blue;
    bool inside = false;
    bool down = false;
};
