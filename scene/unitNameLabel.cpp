/*
 * Paints a name into a label image of fixed size: the text is cut to fit, a box is sized around
 * it, and both are drawn in view pixels on a canvas of device pixels.
 */
#include "scene/unitNameLabel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

QFont CaptionFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    font.setBold(true);
    return font;
}

QImage NameLabelPicture(const QString& name, const QColor& text, const QColor& background,
                        qreal pixelRatio) {
    const qreal ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    // A ratio of 1.25 gives 130 x 25 device pixels; a zero or negative one counts as 1.
    const QSize device(std::max(1, int(std::lround(NameLabelSize.width() * ratio))),
                       std::max(1, int(std::lround(NameLabelSize.height() * ratio))));
    QImage picture(device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts uninitialised, and nothing below paints outside the box.
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);

    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    constexpr int padding = 4;
    // 104 - 8 - 2 leaves 94 for text, so the widest box is 102, one pixel clear at each side.
    const int room = NameLabelSize.width() - 2 * padding - 2; // the box clear of the edges
    const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
    const int width = std::min(room, metrics.horizontalAdvance(shown)) + 2 * padding;
    const QRectF box((NameLabelSize.width() - width) / 2.0, 1.0, width,
                     NameLabelSize.height() - 2.0);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(box, 3.0, 3.0);
        painter.setFont(font);
        const QRectF line = box.adjusted(padding, 0, -padding, 0);
        painter.setPen(QColor(0, 0, 0, 160));
        // The shadow goes first, so that the text covers it.
        painter.drawText(line.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, shown);
        painter.setPen(text);
        painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    picture.setDevicePixelRatio(1.0);
    return picture.convertToFormat(QImage::Format_ARGB32);
}
