#include "app/KBarPopupMenu.h"

#include <QGlyphRun>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Whether `font`, with the fallback fonts Qt finds for it, has a glyph for every letter of
// `text`: none laid out as glyph 0 (a font's missing glyph) or by Qt's box engine (no font has
// the letter; that engine is no font file and has no character map).
bool DrawsEveryLetter(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return std::none_of(runs.begin(), runs.end(), [](const QGlyphRun& run) {
        return run.glyphIndexes().contains(0u) || run.rawFont().fontTable("cmap").isEmpty();
    });
}

// The widget of a captioned separator: fading line, caption, fading line.
class TSeparatorCaption : public QWidget {
public:
    explicit TSeparatorCaption(const QString& text) : caption(text) {
        setMinimumHeight(18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void SetCaption(const QString& text) {
        caption = text;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        QFont f = CaptionFont();
        QFontMetrics fm(f);
        return {fm.horizontalAdvance(caption) + 48, qMax(18, fm.height() + 4)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = CaptionFont();
        p.setFont(f);
        const QFontMetrics fm(f);
        const int textWidth = fm.horizontalAdvance(caption);
        const int y = height() / 2;
        const QColor grey(128, 128, 128);
        p.setPen(grey);
        // The caption stands at the menu's leading edge (the right one in right-to-left
        // languages); a flat line fades from it towards the other edge.
        const bool rightToLeft = isRightToLeft();
        const int textLeft = rightToLeft ? width() - 8 - textWidth - 2 : 8;
        p.drawText(QRect(textLeft, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   caption);
        const int lineStart = rightToLeft ? textLeft - 6 : textLeft + textWidth + 6;
        const int lineEnd = rightToLeft ? 4 : width() - 4;
        if (rightToLeft ? lineStart > lineEnd : lineStart < lineEnd) {
            QLinearGradient g(lineStart, 0, lineEnd, 0);
            g.setColorAt(0, grey);
            QColor clear = grey;
            clear.setAlpha(0);
            g.setColorAt(1, clear);
            p.setPen(QPen(QBrush(g), 1));
            p.drawLine(lineStart, y, lineEnd, y);
        }
    }

private:
    QFont CaptionFont() const { return TBarPopupMenu::SeparatorCaptionFont(font(), caption); }

    QString caption;
};

// The action of a captioned separator; every menu that shows it gets its own
// caption widget, and a new text reaches all of them.
class TCaptionAction : public QWidgetAction {
public:
    explicit TCaptionAction(QObject* parent) : QWidgetAction(parent) {
        connect(this, &QAction::changed, this, [this] {
            for (QWidget* w : createdWidgets())
                static_cast<TSeparatorCaption*>(w)->SetCaption(text());
        });
    }

protected:
    QWidget* createWidget(QWidget* parent) override {
        auto* w = new TSeparatorCaption(text());
        w->setParent(parent);
        return w;
    }
};

} // namespace

TBarPopupMenu::TBarPopupMenu(QWidget* parent)
    : QMenu(parent), barStart(QColor(128, 255, 128)), barEnd(QColor(0, 96, 48)) {
    setSeparatorsCollapsible(false);
    PlaceBar();
}

QRect TBarPopupMenu::BarRect() const {
    return isRightToLeft() ? QRect(width() - BarWidth, 0, BarWidth, height())
                           : QRect(0, 0, BarWidth, height());
}

void TBarPopupMenu::PlaceBar() {
    // Room for the bar at the leading edge; the items are drawn beside it. The margins are
    // the same in either direction, so they change sides with the language.
    if (isRightToLeft())
        setContentsMargins(0, 0, BarWidth, 0);
    else
        setContentsMargins(BarWidth, 0, 0, 0);
}

void TBarPopupMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        PlaceBar();
    QMenu::changeEvent(event);
}

void TBarPopupMenu::SetBarColors(const QColor& start, const QColor& end) {
    barStart = start;
    barEnd = end;
    update();
}

void TBarPopupMenu::SetBarPicture(const QPixmap& picture) {
    barPicture = picture;
    update();
}

QAction* TBarPopupMenu::AddCaptionedSeparator(const QString& name, const QString& caption,
                                              QMenu* menu) {
    QMenu* target = menu ? menu : this;
    auto* action = new TCaptionAction(target);
    action->setObjectName(name);
    action->setEnabled(false);
    action->setText(caption);
    action->setToolTip(caption);
    target->addAction(action);
    return action;
}

QFont TBarPopupMenu::SeparatorCaptionFont(const QFont& menuFont, const QString& caption) {
    QFont f = menuFont;
    f.setPointSize(8);
    f.setItalic(true);
    if (!DrawsEveryLetter(f, caption))
        f.setItalic(false);
    return f;
}

void TBarPopupMenu::SetSeparatorCaption(QAction* separator, const QString& caption) {
    if (!separator)
        return;
    separator->setText(caption);
    separator->setToolTip(caption);
}

void TBarPopupMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter p(this);
    const QRect bar = BarRect();
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, barStart);
    g.setColorAt(1, barEnd);
    p.fillRect(bar, g);
    if (!barPicture.isNull()) {
        // Aligned to the bar's bottom; a short menu cuts the picture's top off.
        const int pictureHeight = qRound(barPicture.height() / barPicture.devicePixelRatio());
        p.drawPixmap(bar.left(), height() - pictureHeight, barPicture);
    }
}
