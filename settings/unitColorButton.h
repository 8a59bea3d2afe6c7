#pragma once

#include <QColor>
#include <QToolButton>

#include <functional>

class QMenu;

// A button that shows a colour and drops down a palette of common colours when pressed; the
// palette's last entry, "&Other...", asks for any colour through the system colour dialog.
// Colours are opaque.
class TColorButton : public QToolButton {
    Q_OBJECT

public:
    explicit TColorButton(QWidget* parent = nullptr);

    QColor Color() const { return color; }
    // Shows the colour; emits ColorChanged when it differs from the one shown.
    void SetColor(const QColor& value);

    // The drop-down palette: one entry per colour (its objectName the colour's name), a
    // separator, then "&Other...".
    QMenu* Palette() const { return palette; }
    // How "Other..." asks for a colour: the system colour dialog unless replaced (tests).
    // An invalid colour means the user cancelled.
    std::function<QColor(const QColor& current)> AskColor;

Q_SIGNALS:
    void ColorChanged(const QColor& color);

protected:
    // A new interface language names the palette's colours anew.
    void changeEvent(QEvent* event) override;

private:
    void ShowColor();
    void NamePaletteEntries();

    QColor color = Qt::black;
    QMenu* palette = nullptr;
};
