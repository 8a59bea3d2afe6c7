#pragma once

#include <QLabel>

// A label that tells when the pointer enters and leaves it and when it is clicked: a press of
// the left button on it that is released over it, as a button would count it.
class TKLabel : public QLabel {
    Q_OBJECT

public:
    explicit TKLabel(QWidget* parent = nullptr);
    TKLabel(const QString& text, QWidget* parent);

Q_SIGNALS:
    void OnMouseEnter(TKLabel* sender);
    void OnMouseLeave(TKLabel* sender);
    // A press and release of the left button on the label.
    void OnClick(TKLabel* sender);
    void OnDblClick(TKLabel* sender);
    // Any button, after the label's own handling of it.
    void OnMouseDown(TKLabel* sender, Qt::MouseButton button);
    void OnMouseUp(TKLabel* sender, Qt::MouseButton button);

protected:
    // Fires OnClick; a derived label adds what a click does after that.
    virtual void Click();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool clickPending = false; // the left button went down on the label
};
