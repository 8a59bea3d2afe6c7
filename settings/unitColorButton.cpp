/*
 * A tool button that shows one opaque colour as a swatch and changes it through a menu of sixteen
 * palette colours or a colour dialog. Menu entries, dialog and calling code all go through
 * SetColor, which redraws the swatch and signals only a real change. The entries are found by
 * fixed English object names, so their captions can be replaced whenever the language changes.
 */
#include "settings/unitColorButton.h"

#include "platform/UiText.h"

#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

namespace {

// The name serves as the menu entry's object name, not as its caption.
struct TPaletteColor {
    const char* name;
    QRgb rgb;
};

// The sixteen colours of the classic desktop palette.
constexpr TPaletteColor PaletteColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

// The palette's colour names as the user reads them, in the order of PaletteColors.
QStringList PaletteCaptions() {
    // The order must follow PaletteColors, because NamePaletteEntries pairs the two by index.
    return {
        UiText("msgColorBlack", "Black"),   UiText("msgColorMaroon", "Maroon"),
        UiText("msgColorGreen", "Green"),   UiText("msgColorOlive", "Olive"),
        UiText("msgColorNavy", "Navy"),     UiText("msgColorPurple", "Purple"),
        UiText("msgColorTeal", "Teal"),     UiText("msgColorGray", "Gray"),
        UiText("msgColorSilver", "Silver"), UiText("msgColorRed", "Red"),
        UiText("msgColorLime", "Lime"),     UiText("msgColorYellow", "Yellow"),
        UiText("msgColorBlue", "Blue"),     UiText("msgColorFuchsia", "Fuchsia"),
        UiText("msgColorAqua", "Aqua"),     UiText("msgColorWhite", "White"),
    };
}

QPixmap Swatch(const QColor& color, QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(color);
    // A one-pixel outline is drawn one pixel beyond the rectangle's size, so a 16 x 12 picture
    // needs a 15 x 11 rectangle to keep its right and bottom edges.
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return picture;
}

} // namespace

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(40, 12));
    // Read only when "Other" is chosen, so a replacement set later takes effect.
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
        // A cancelled dialog returns an invalid colour; the current one then stays.
        if (chosen.isValid())
            SetColor(chosen);
    });
    other->setObjectName(QStringLiteral("Other"));
    setMenu(palette);
    // Must follow the creation of the entries, which start without text.
    NamePaletteEntries();
    ShowColor();
}

void TColorButton::NamePaletteEntries() {
    const QStringList captions = PaletteCaptions();
    for (int i = 0; i < captions.size(); ++i)
        if (QAction* action = palette->findChild<QAction*>(
                QString::fromLatin1(PaletteColors[i].name), Qt::FindDirectChildrenOnly))
            action->setText(captions[i]);
    if (QAction* other =
            palette->findChild<QAction*>(QStringLiteral("Other"), Qt::FindDirectChildrenOnly))
        other->setText(UiText("msgColorOther", "&Other..."));
}

void TColorButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        NamePaletteEntries();
    QToolButton::changeEvent(event);
}

// Opacity is dropped before comparing, so a half-transparent red equals the opaque red already
// shown and emits nothing. Colour and icon are updated before the signal, so a handler that asks
// the button for its colour gets the new one.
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
