#pragma once

#include <QColor>
#include <QMenu>
#include <QPixmap>

// A popup menu with a coloured side bar on its left edge and separators that
// carry captions.
//
// The bar is filled with a vertical gradient from BarStartColor to
// BarEndColor, with BarPicture aligned to its bottom. Captioned separators are
// made with AddCaptionedSeparator; their caption is drawn in grey italic
// between two fading lines and can be changed later through SetSeparatorCaption
// (the language files translate them).
class TBarPopupMenu : public QMenu {
    Q_OBJECT

public:
    explicit TBarPopupMenu(QWidget* parent = nullptr);

    static constexpr int BarWidth = 32;

    void SetBarColors(const QColor& start, const QColor& end);
    void SetBarPicture(const QPixmap& picture);

    // Adds a separator whose caption is `caption`; the returned action carries
    // `name` as its objectName and the caption as its text and tool tip (hint).
    QAction* AddCaptionedSeparator(const QString& name, const QString& caption,
                                   QMenu* menu = nullptr);
    static void SetSeparatorCaption(QAction* separator, const QString& caption);
    // The font a separator's caption is drawn in, from the menu's font: 8 points, italic
    // when the italic face draws every letter of the caption, upright otherwise (fonts give
    // Arabic, for one, no italic face, and fontconfig's italic match may then lack it).
    static QFont SeparatorCaptionFont(const QFont& menuFont, const QString& caption);

    // Where the bar is drawn: along the menu's leading edge, the left one, or the right one
    // while the menu is laid out right to left.
    QRect BarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceBar();

    QColor barStart;
    QColor barEnd;
    QPixmap barPicture;
};
