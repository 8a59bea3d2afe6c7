#include "settings/unitColorButton.h"

#include "platform/UiText.h"

#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

struct TPaletteColor {
    const char* name;
    QRgb rgb;
    // The colour's name as the user reads it, in the interface language.
    QString (*caption)();
};

// The sixteen colours of the classic desktop palette.
constexpr TPaletteColor PaletteColors[] = {
    {"Black", 0x000000, [] { return UiText("msgColorBlack", "Black"); }},
    {"Maroon", 0x800000, [] { return UiText("msgColorMaroon", "Maroon"); }},
    {"Green", 0x008000, [] { return UiText("msgColorGreen", "Green"); }},
    {"Olive", 0x808000, [] { return UiText("msgColorOlive", "Olive"); }},
    {"Navy", 0x000080, [] { return UiText("msgColorNavy", "Navy"); }},
    {"Purple", 0x800080, [] { return UiText("msgColorPurple", "Purple"); }},
    {"Teal", 0x008080, [] { return UiText("msgColorTeal", "Teal"); }},
    {"Gray", 0x808080, [] { return UiText("msgColorGray", "Gray"); }},
    {"Silver", 0xC0C0C0, [] { return UiText("msgColorSilver", "Silver"); }},
    {"Red", 0xFF0000, [] { return UiText("msgColorRed", "Red"); }},
    {"Lime", 0x00FF00, [] { return UiText("msgColorLime", "Lime"); }},
    {"Yellow", 0xFFFF00, [] { return UiText("msgColorYellow", "Yellow"); }},
    {"Blue", 0x0000FF, [] { return UiText("msgColorBlue", "Blue"); }},
    {"Fuchsia", 0xFF00FF, [] { return UiText("msgColorFuchsia", "Fuchsia"); }},
    {"Aqua", 0x00FFFF, [] { return UiText("msgColorAqua", "Aqua"); }},
    {"White", 0xFFFFFF, [] { return UiText("msgColorWhite", "White"); }},
};

QPixmap Swatch(const QColor& color, QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(color);
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return picture;
}

} // namespace

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(40, 12));
    AskColor = [this](const QColor& current) {
        return QColorDialog::getColor(current, this);
    };

    palette = new QMenu(this);
    for (const TPaletteColor& entry : PaletteColors) {
        const QColor swatchColor = QColor::fromRgb(entry.rgb);
        QAction* action = palette->addAction(QIcon(Swatch(swatchColor, QSize(16, 12))), QString(),
                                             this, [this, swatchColor] { SetColor(swatchColor); });
        action->setObjectName(QString::fromLatin1(entry.name));
    }
    palette->addSeparator();
    QAction* other = palette->addAction(QString(), this, [this] {
        const QColor chosen = AskColor(color);
        if (chosen.isValid())
            SetColor(chosen);
    });
    other->setObjectName(QStringLiteral("Other"));
    setMenu(palette);
    NamePaletteEntries();
    ShowColor();
}

void TColorButton::NamePaletteEntries() {
    for (const TPaletteColor& entry : PaletteColors)
        if (QAction* action =
                palette->findChild<QAction*>(QString::fromLatin1(entry.name),
                                             Qt::FindDirectChildrenOnly))
            action->setText(entry.caption());
    if (QAction* other =
            palette->findChild<QAction*>(QStringLiteral("Other"), Qt::FindDirectChildrenOnly))
        other->setText(UiText("msgColorOther", "&Other..."));
}

void TColorButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        NamePaletteEntries();
    QToolButton::changeEvent(event);
}

void TColorButton::SetColor(const QColor& value) {
    QColor opaque = value;
    opaque.setAlpha(255);
    if (opaque == color)
        return;
    color = opaque;
    ShowColor();
    Q_EMIT ColorChanged(color);
}

void TColorButton::ShowColor() {
    setIcon(QIcon(Swatch(color, iconSize())));
    setToolTip(color.name(QColor::HexRgb).toUpper());
}
