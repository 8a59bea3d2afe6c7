/*
 * Paints the program's pictures with QPainter instead of loading image files: the program icon,
 * the splash banner, the menu's side bar and images, the language flags, the portrait for the
 * about box and the donate button. Each call paints afresh and nothing is kept between calls.
 * Small menu images and flags go through Draw16, which runs one drawing at two resolutions, while
 * the portrait and the button take the screen's device pixel ratio. The cube mark is shared by
 * icon, banner and portrait. ProgramIconImage works on a QImage and so needs no running
 * application; the functions that return a QPixmap or QIcon do.
 */
#include "app/unitArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>
#include <QtMath>
#include <cmath>
#include <functional>

namespace {

QPixmap Transparent(int w, int h) {
    QPixmap p(w, h);
    // A new QPixmap starts with undefined contents, so without this fill stray pixels could show
    // wherever a drawing leaves gaps.
    p.fill(Qt::transparent);
    return p;
}

// A small isometric cube: the program's mark. `size` is the cube's width.
void DrawCubeMark(QPainter& p, QPointF centre, qreal size) {
    // s is half the width and q a quarter, so the slanted edges move one unit down for every two
    // across. The cube is as high as it is wide: size 26 around (52, 114) gives s = 13 and q =
    // 6.5, with the top corner at y 101 and the bottom one at y 127.
    const qreal s = size / 2.0;
    const qreal q = s / 2.0;
    const QPointF top(centre.x(), centre.y() - s);
    const QPointF left(centre.x() - s, centre.y() - q);
    const QPointF right(centre.x() + s, centre.y() - q);
    const QPointF mid(centre.x(), centre.y());
    const QPointF bottomLeft(centre.x() - s, centre.y() + q);
    const QPointF bottomRight(centre.x() + s, centre.y() + q);
    const QPointF bottom(centre.x(), centre.y() + s);
    // The faces carry no outline and meet along shared edges. The painter keeps this pen and the
    // last brush afterwards, so a caller that draws on must set its own.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 102));
    p.drawPolygon(QPolygonF({top, right, mid, left}));
    p.setBrush(QColor(64, 160, 230));
    p.drawPolygon(QPolygonF({left, mid, bottom, bottomLeft}));
    p.setBrush(QColor(32, 104, 176));
    p.drawPolygon(QPolygonF({mid, right, bottomRight, bottom}));
}

QPixmap ProgramIconAt(int size) {
    // QPixmap needs a running GUI application, which is why the conversion stands here and not in
    // ProgramIconImage, which the icon build tool calls without one.
    return QPixmap::fromImage(ProgramIconImage(size));
}

// Runs the drawing twice, on 16 x 16 and 32 x 32 pixels, so that QIcon has a sharp picture for
// high-density screens too. The drawing works in a 16 x 16 grid both times and must give the same
// result on each run.
QIcon Draw16(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm = Transparent(16 * scale, 16 * scale);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Pen widths and font sizes grow with the coordinates: a pen of 1.2 becomes 2.4 pixels
        // wide in the larger picture.
        p.scale(scale, scale);
        draw(p);
        // Painting has to be finished before the icon takes the pixmap, as a pixmap should not be
        // copied while a painter is active on it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

struct Stripes {
    bool vertical;
    std::initializer_list<QRgb> colours;
};

// Splits r into equal bands in the order of the list, side by side when vertical is true, else
// from top to bottom. Three colours on the 16 x 12 flag at y 2 give bands 4 high at y 2, 6 and 10.
// An empty list draws nothing, since the division by n happens only inside the loop.
void DrawStripes(QPainter& p, const QRectF& r, bool vertical, std::initializer_list<QRgb> colours) {
    const int n = int(colours.size());
    int i = 0;
    for (QRgb c : colours) {
        QRectF band = vertical
                          ? QRectF(r.x() + r.width() * i / n, r.y(), r.width() / n, r.height())
                          : QRectF(r.x(), r.y() + r.height() * i / n, r.width(), r.height() / n);
        p.fillRect(band, QColor(c));
        ++i;
    }
}

// Nordic cross flag.
void DrawNordic(QPainter& p, const QRectF& r, QRgb field, QRgb cross, QRgb inner = 0) {
    p.fillRect(r, QColor(field));
    // The cross is a quarter of the height wide and its upright starts at 30% of the width. On the
    // 16 x 12 flag w is 3, the upright covers x 4.8 to 7.8 and the bar y 6.5 to 9.5.
    const qreal w = r.height() / 4.0;
    p.fillRect(QRectF(r.x() + r.width() * 0.3, r.y(), w, r.height()), QColor(cross));
    p.fillRect(QRectF(r.x(), r.center().y() - w / 2, r.width(), w), QColor(cross));
    // Zero stands for no inner cross. Black stays possible, because qRgb sets the alpha bits and
    // so never returns 0.
    if (inner) {
        // Half as wide as the outer cross and centred in it: for w = 3 it is 1.5 wide and starts
        // 0.75 in, which leaves an equal border on both sides.
        const qreal iw = w / 2.0;
        p.fillRect(QRectF(r.x() + r.width() * 0.3 + (w - iw) / 2, r.y(), iw, r.height()),
                   QColor(inner));
        p.fillRect(QRectF(r.x(), r.center().y() - iw / 2, r.width(), iw), QColor(inner));
    }
}

// Leaves the painter without a pen and with this brush, as DrawStar does too; whatever is drawn
// next must not count on earlier settings.
void DrawDisc(QPainter& p, QPointF c, qreal radius, QRgb colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(colour));
    p.drawEllipse(c, radius, radius);
}

void DrawStar(QPainter& p, QPointF c, qreal radius, QRgb colour) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, alternate between the tips and the notches at 45% of the
        // radius. The first angle is minus 90 degrees, which points up because y grows downwards:
        // radius 2.4 around (4, 5.5) puts the first tip at (4, 3.1).
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rr = (i % 2 == 0) ? radius : radius * 0.45;
        star << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(colour));
    p.drawPolygon(star);
}

// A heart filling `box` (drawn on a 16 x 16 grid and scaled).
QPainterPath HeartPath(const QRectF& box) {
    QPainterPath heart;
    // The outline starts at the lower tip, climbs the left side to the notch at (8, 4.5) and comes
    // back down the right side to the tip, so the path closes.
    heart.moveTo(8, 14.5);
    heart.cubicTo(1, 9, 0.5, 4, 4.5, 2.5);
    heart.cubicTo(6.5, 2, 7.8, 3.3, 8, 4.5);
    heart.cubicTo(8.2, 3.3, 9.5, 2, 11.5, 2.5);
    heart.cubicTo(15.5, 4, 15, 9, 8, 14.5);
    // The scaling acts on the points first and the shift after it, although it is written second.
    // For the box at (4, 8.5) with side 15 the tip (8, 14.5) lands at about (11.5, 22.1).
    QTransform toBox;
    toBox.translate(box.x(), box.y());
    toBox.scale(box.width() / 16.0, box.height() / 16.0);
    // The path itself is mapped, not the painter, so the caller's pen keeps its width whatever the
    // size of the box.
    return toBox.map(heart);
}

// A transparent picture of w x h device-independent pixels for a device pixel ratio.
QPixmap TransparentAt(int w, int h, qreal devicePixelRatio) {
    // Rounded up, so that a fractional ratio does not cut off the last row or column: 62 x 31 at
    // 1.25 is 77.5 x 38.75 and becomes 78 x 39 pixels.
    QPixmap p(qCeil(w * devicePixelRatio), qCeil(h * devicePixelRatio));
    // From here a painter on this pixmap works in units of w x h, so the drawings need no scaling
    // of their own. It must be set before the painter is opened.
    p.setDevicePixelRatio(devicePixelRatio);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

// All measures follow from size, so the same drawing serves each icon size. The size must be
// positive: for zero or less the image is null and nothing can be painted.
QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A dark rounded room with the cube standing in it.
    QLinearGradient back(0, 0, 0, size);
    back.setColorAt(0, QColor(40, 48, 72));
    back.setColorAt(1, QColor(18, 22, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    // Corners are rounded by a fifth of the size, and the half-pixel inset below keeps the
    // smoothed edge inside the image.
    const qreal r = size / 5.0;
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), r, r);
    // The cube takes 72% of the width and sits 4% below the middle. At size 64 it is about 46 wide
    // around y 34.6 and reaches from y 11.5 to 57.6.
    DrawCubeMark(p, QPointF(size / 2.0, size / 2.0 + size * 0.04), size * 0.72);
    p.end();
    return image;
}

QPixmap SplashBanner() {
    QPixmap pm(189, 34);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 189, 34);
    g.setColorAt(0, QColor(22, 28, 48));
    g.setColorAt(1, QColor(24, 84, 120));
    // Covers the whole pixmap with opaque colour, so its undefined initial contents need no
    // separate clearing.
    p.fillRect(pm.rect(), g);
    // A floor line in perspective, hinting at the room.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // The lines fan out from the horizon at y 22 to the lower edge; each upper end keeps 35% of
    // its distance from the centre, 94.5. The line ending at x 8 starts at about x 64.2. The range
    // goes past both sides so that the outer corners of the floor get lines too.
    for (int x = -40; x < 240; x += 24)
        p.drawLine(QPointF(94.5 + (x - 94.5) * 0.35, 22), QPointF(x, 34));
    p.drawLine(QPointF(0, 22), QPointF(189, 22));
    DrawCubeMark(p, QPointF(20, 17), 22);
    QFont f(QStringLiteral("Sans Serif"));
    // Pixel sizes, not point sizes, keep the text in proportion to a picture of fixed pixels,
    // whatever the screen's resolution.
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    // The dark copy goes first, one pixel right and down, so that the light text painted over it
    // leaves only a thin shadow.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(39, 1, 150, 34), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Lumiroom"));
    p.setPen(QColor(245, 248, 255));
    p.drawText(QRectF(38, 0, 150, 34), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Lumiroom"));
    QFont small = f;
    small.setBold(false);
    small.setPixelSize(8);
    p.setFont(small);
    p.setPen(QColor(180, 210, 235));
    p.drawText(QRectF(38, 0, 146, 32), Qt::AlignBottom | Qt::AlignRight,
               QStringLiteral("3D desktop"));
    return pm;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is drawn on its own rather than scaled from one picture. QIcon picks among them
    // and does not enlarge a pixmap, so a request above 128 still yields 128 pixels.
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(ProgramIconAt(size));
    return icon;
}

QPixmap SideBarPicture() {
    // Only the name is painted; the rest stays transparent and lets the background behind the
    // picture show.
    QPixmap pm = Transparent(32, 300);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The name reads bottom to top along the bar.
    p.translate(0, 300);
    // With the origin moved to the lower left corner first, x now runs up the bar and y to the
    // right: the point (8, 16) lands at (16, 292). The text boxes below are therefore given as if
    // the bar lay on its side.
    p.rotate(-90);
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    // Because of the rotation, the shadow's offset of one in x and y shows as one pixel up and one
    // to the right.
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(QRectF(9, 1, 290, 32), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Lumiroom"));
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 0, 290, 32), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Lumiroom"));
    return pm;
}

// The index chooses the picture, so the numbers must stay in step with the callers. An unknown
// index gives a null icon.
QIcon MenuImage(int index) {
    const QColor ink(52, 84, 140);
    switch (index) {
    case 0: // language: a globe
        // Capturing by reference is fine in these drawings, since Draw16 runs them before it
        // returns, while ink is still alive.
        return Draw16([&](QPainter& p) {
            p.setPen(QPen(ink, 1.2));
            p.setBrush(QColor(200, 228, 255));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(5, 1.5, 6, 13));
            p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
            p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        });
    case 1: // options: sliders
        return Draw16([&](QPainter& p) {
            p.setPen(QPen(QColor(90, 90, 90), 1.4));
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(2, 3.5 + i * 4.5), QPointF(14, 3.5 + i * 4.5));
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(120, 180, 240));
            // The values are the knobs' centres along x. Each knob is 4 high and starts 2 above
            // its track, so it sits centred on the lines at y 3.5, 8 and 12.5.
            const qreal knobs[3] = {10, 5, 8};
            for (int i = 0; i < 3; ++i)
                p.drawRoundedRect(QRectF(knobs[i] - 2, 1.5 + i * 4.5, 4, 4), 1, 1);
        });
    case 2: // help: question mark in a circle
        return Draw16([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(60, 130, 210));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            QFont f(QStringLiteral("Sans Serif"));
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        });
    case 3: // discussion: two speech bubbles
        return Draw16([&](QPainter& p) {
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(255, 236, 160));
            p.drawRoundedRect(QRectF(0.5, 1.5, 10, 7), 2, 2);
            p.setBrush(QColor(190, 225, 255));
            // Painted second, so it covers the first bubble where they overlap, from x 5.5 to 10.5
            // and y 6.5 to 8.5.
            p.drawRoundedRect(QRectF(5.5, 6.5, 10, 7), 2, 2);
            p.drawLine(QPointF(12, 13.5), QPointF(13.5, 15.5));
        });
    case 4: // donation: a heart
        return Draw16([&](QPainter& p) {
            p.setPen(QPen(QColor(150, 20, 40), 1));
            p.setBrush(QColor(225, 50, 70));
            p.drawPath(HeartPath(QRectF(0, 0, 16, 16)));
        });
    case 5: // about: "i" in a circle
        return Draw16([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 150, 110));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            // Dot and stem are plain shapes, so this letter does not depend on the installed fonts
            // as the question mark does.
            p.drawEllipse(QRectF(7, 3.2, 2.2, 2.2));
            p.drawRect(QRectF(7, 6.5, 2.2, 6));
        });
    case 6: // exit: a power symbol
        return Draw16([&](QPainter& p) {
            p.setPen(QPen(QColor(200, 40, 40), 1.8, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at 120 and spanning 300 degrees, the arc ends at 60 and leaves a gap at the
            // top for the upright line.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 120 * 16, 300 * 16);
            p.drawLine(QPointF(8, 1.5), QPointF(8, 7.5));
        });
    default:
        return {};
    }
}

// The index follows the order of the cases below and must match the caller's list of languages. An
// unknown index still returns an icon, but with two fully transparent pictures, unlike the null
// icon of MenuImage.
QIcon FlagImage(int index) {
    return Draw16([index](QPainter& p) {
        // The flag is 16 x 12 and centred in the square, with 2 units free above and below; the
        // fixed coordinates in the cases rely on this.
        const QRectF r(0, 2, 16, 12);
        switch (index) {
        case 0: // Korea: white field, red and blue disc
            p.fillRect(r, Qt::white);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(205, 46, 58));
            // The first half turn from three o'clock is the upper half of the disc; the second,
            // started at 180 degrees, fills the lower one.
            p.drawPie(QRectF(5, 5, 6, 6), 0, 180 * 16);
            p.setBrush(QColor(0, 71, 160));
            p.drawPie(QRectF(5, 5, 6, 6), 180 * 16, 180 * 16);
            p.setPen(QPen(Qt::black, 0.8));
            for (QPointF c :
                 {QPointF(2.5, 4.5), QPointF(13.5, 4.5), QPointF(2.5, 11.5), QPointF(13.5, 11.5)})
                p.drawLine(c - QPointF(1, 0.6), c + QPointF(1, 0.6));
            break;
        case 1: // Arabic: green field, white band
            p.fillRect(r, QColor(0, 108, 53));
            p.fillRect(QRectF(3, 9, 10, 1.2), Qt::white);
            break;
        case 2: // Brazil
            p.fillRect(r, QColor(0, 151, 57));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(254, 221, 0));
            p.drawPolygon(
                QPolygonF({QPointF(8, 3), QPointF(15, 8), QPointF(8, 13), QPointF(1, 8)}));
            DrawDisc(p, QPointF(8, 8), 2.8, qRgb(1, 33, 105));
            break;
        case 3: // Chinese
            p.fillRect(r, QColor(222, 41, 16));
            DrawStar(p, QPointF(4, 5.5), 2.4, qRgb(255, 222, 0));
            DrawStar(p, QPointF(7.5, 3.8), 0.8, qRgb(255, 222, 0));
            DrawStar(p, QPointF(8.3, 6), 0.8, qRgb(255, 222, 0));
            break;
        case 4: // Czech
            DrawStripes(p, r, false, {qRgb(255, 255, 255), qRgb(215, 20, 26)});
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(17, 69, 126));
            // Drawn over both stripes, with its point in the middle of the flag at (8, 8).
            p.drawPolygon(QPolygonF({r.topLeft(), QPointF(8, 8), r.bottomLeft()}));
            break;
        case 5: // Danish
            DrawNordic(p, r, qRgb(200, 16, 46), qRgb(255, 255, 255));
            break;
        case 6: // Dutch
            DrawStripes(p, r, false, {qRgb(174, 28, 40), qRgb(255, 255, 255), qRgb(33, 70, 139)});
            break;
        case 7: // English: blue field with a red cross on white
            p.fillRect(r, QColor(1, 33, 105));
            p.setPen(QPen(Qt::white, 2.4));
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.topRight());
            // The order makes the borders: the white cross, 4 wide, covers the diagonals, and the
            // red one, 2 wide, goes on top and leaves one unit of white on either side.
            p.fillRect(QRectF(6, 2, 4, 12), Qt::white);
            p.fillRect(QRectF(0, 6, 16, 4), Qt::white);
            p.fillRect(QRectF(7, 2, 2, 12), QColor(200, 16, 46));
            p.fillRect(QRectF(0, 7, 16, 2), QColor(200, 16, 46));
            break;
        case 8: // Finnish
            DrawNordic(p, r, qRgb(255, 255, 255), qRgb(0, 47, 108));
            break;
        case 9: // French
            DrawStripes(p, r, true, {qRgb(0, 35, 149), qRgb(255, 255, 255), qRgb(237, 41, 57)});
            break;
        case 10: // German
            DrawStripes(p, r, false, {qRgb(0, 0, 0), qRgb(221, 0, 0), qRgb(255, 206, 0)});
            break;
        case 11: // Greek
            DrawStripes(p, r, false,
                        {qRgb(13, 94, 175), qRgb(255, 255, 255), qRgb(13, 94, 175),
                         qRgb(255, 255, 255), qRgb(13, 94, 175), qRgb(255, 255, 255),
                         qRgb(13, 94, 175), qRgb(255, 255, 255), qRgb(13, 94, 175)});
            // The square covers about five of the nine stripes, each 12 / 9 = 1.33 high. The arms
            // of the cross are 1.4 wide and start 2.6 in, which centres them in the 6.6.
            p.fillRect(QRectF(0, 2, 6.6, 6.6), QColor(13, 94, 175));
            p.fillRect(QRectF(2.6, 2, 1.4, 6.6), Qt::white);
            p.fillRect(QRectF(0, 4.6, 6.6, 1.4), Qt::white);
            break;
        case 12: // Hebrew
            p.fillRect(r, Qt::white);
            p.fillRect(QRectF(0, 3.2, 16, 1.6), QColor(0, 56, 184));
            p.fillRect(QRectF(0, 11.2, 16, 1.6), QColor(0, 56, 184));
            p.setPen(QPen(QColor(0, 56, 184), 0.9));
            p.setBrush(Qt::NoBrush);
            // The two triangles mirror each other about y 8, the middle of the flag: 5.5 answers
            // to 10.5 and 9.3 to 6.7. They have outlines only, so both stay visible.
            p.drawPolygon(QPolygonF({QPointF(8, 5.5), QPointF(10.2, 9.3), QPointF(5.8, 9.3)}));
            p.drawPolygon(QPolygonF({QPointF(8, 10.5), QPointF(10.2, 6.7), QPointF(5.8, 6.7)}));
            break;
        case 13: // Hungarian
            DrawStripes(p, r, false, {qRgb(206, 41, 57), qRgb(255, 255, 255), qRgb(71, 112, 80)});
            break;
        case 14: // Italian
            DrawStripes(p, r, true, {qRgb(0, 146, 70), qRgb(255, 255, 255), qRgb(206, 43, 55)});
            break;
        case 15: // Japanese
            p.fillRect(r, Qt::white);
            DrawDisc(p, QPointF(8, 8), 3.3, qRgb(188, 0, 45));
            break;
        case 16: // Norwegian
            DrawNordic(p, r, qRgb(186, 12, 47), qRgb(255, 255, 255), qRgb(0, 32, 91));
            break;
        case 17: // Polish
            DrawStripes(p, r, false, {qRgb(255, 255, 255), qRgb(220, 20, 60)});
            break;
        case 18: // Portuguese
            p.fillRect(r, QColor(255, 0, 0));
            // The green part takes two fifths of the width, 6.4 of 16, and the disc below is
            // centred on the line where the colours meet.
            p.fillRect(QRectF(0, 2, 6.4, 12), QColor(0, 102, 0));
            DrawDisc(p, QPointF(6.4, 8), 2.4, qRgb(255, 204, 0));
            break;
        case 19: // Russian
            DrawStripes(p, r, false, {qRgb(255, 255, 255), qRgb(0, 57, 166), qRgb(213, 43, 30)});
            break;
        case 20: // Slovak
            DrawStripes(p, r, false, {qRgb(255, 255, 255), qRgb(11, 78, 162), qRgb(238, 28, 37)});
            p.setPen(QPen(Qt::white, 0.8));
            p.setBrush(QColor(238, 28, 37));
            p.drawRoundedRect(QRectF(3, 4.5, 4.5, 6), 1.5, 1.5);
            break;
        case 21: // Slovenian
            DrawStripes(p, r, false, {qRgb(255, 255, 255), qRgb(0, 93, 164), qRgb(237, 28, 36)});
            p.setPen(QPen(QColor(237, 28, 36), 0.8));
            p.setBrush(QColor(0, 93, 164));
            p.drawRoundedRect(QRectF(3, 3.5, 3.5, 4.5), 1, 1);
            break;
        case 22: // Spanish
            // Yellow is listed twice because the bands are equal: four bands of 3 make a yellow
            // one of 6 between two red ones of 3.
            DrawStripes(
                p, r, false,
                {qRgb(170, 21, 27), qRgb(241, 191, 0), qRgb(241, 191, 0), qRgb(170, 21, 27)});
            break;
        case 23: // Swedish
            DrawNordic(p, r, qRgb(0, 106, 167), qRgb(254, 204, 0));
            break;
        case 24: // Turkish
            p.fillRect(r, QColor(227, 10, 23));
            DrawDisc(p, QPointF(6, 8), 3, qRgb(255, 255, 255));
            // A smaller disc in the field's colour, shifted 0.9 to the right, cuts the white one
            // into a crescent. It reaches x 9.3, past the white edge at 9, so the crescent is open
            // on that side.
            DrawDisc(p, QPointF(6.9, 8), 2.4, qRgb(227, 10, 23));
            DrawStar(p, QPointF(10.3, 8), 1.4, qRgb(255, 255, 255));
            break;
        default:
            // Leaves before the frame is drawn, so that no empty outline appears for an unknown
            // index.
            return;
        }
        // The thin frame sets white fields off from a light background. It is inset by half the
        // pen's width, so the stroke stays within the flag.
        p.setPen(QPen(QColor(0, 0, 0, 70), 0.6));
        // Several cases leave a brush set; without this line the rectangle would be filled and
        // hide the flag.
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.3, 0.3, -0.3, -0.3));
    });
}

QPixmap AboutPortrait(qreal devicePixelRatio) {
    constexpr int W = 100;
    constexpr int H = 200;
    QPixmap pm = TransparentAt(W, H, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The room seen through its open front: back wall, two side walls, ceiling and floor meet
    // at one vanishing point, as the room's own camera sees it from above the floor.
    const QPointF vanish(50, 96);
    // The wall is centred on the vanishing point, with 26 units to either side and 38 above and
    // below.
    const QRectF back(24, 58, 52, 76);
    // The corners must be given in order around the face, or the polygon would cross itself.
    // Neighbouring faces share their corners and so leave no gaps.
    const auto quad = [&](QPointF a, QPointF b, QPointF c, QPointF d, const QBrush& brush) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawPolygon(QPolygonF({a, b, c, d}));
    };
    QLinearGradient ceiling(0, 0, 0, back.top());
    ceiling.setColorAt(0, QColor(24, 30, 52));
    ceiling.setColorAt(1, QColor(44, 56, 92));
    quad({0, 0}, {W, 0}, back.topRight(), back.topLeft(), ceiling);
    QLinearGradient left(0, 0, back.left(), 0);
    left.setColorAt(0, QColor(30, 70, 110));
    left.setColorAt(1, QColor(58, 110, 156));
    quad({0, 0}, back.topLeft(), back.bottomLeft(), {0, H}, left);
    QLinearGradient right(W, 0, back.right(), 0);
    right.setColorAt(0, QColor(26, 60, 98));
    right.setColorAt(1, QColor(52, 100, 146));
    quad({W, 0}, back.topRight(), back.bottomRight(), {W, H}, right);
    QLinearGradient wall(0, back.top(), 0, back.bottom());
    wall.setColorAt(0, QColor(92, 146, 190));
    wall.setColorAt(1, QColor(70, 122, 168));
    quad(back.topLeft(), back.topRight(), back.bottomRight(), back.bottomLeft(), wall);
    QLinearGradient floor(0, back.bottom(), 0, H);
    floor.setColorAt(0, QColor(176, 136, 96));
    floor.setColorAt(1, QColor(120, 82, 52));
    quad(back.bottomLeft(), back.bottomRight(), {W, H}, {0, H}, floor);

    // Floor boards running towards the back wall.
    p.setPen(QPen(QColor(90, 60, 36, 110), 0.8));
    for (int i = 1; i < 6; ++i) {
        const qreal front = W * i / 6.0;
        // The share of the distance from the vanishing point that is left at the back wall: (134 -
        // 96) / (200 - 96), about 0.365. The first board line meets the front edge at x 16.7 and
        // so the wall at about x 37.8.
        const qreal t = (back.bottom() - vanish.y()) / (H - vanish.y());
        p.drawLine(QPointF(vanish.x() + (front - vanish.x()) * t, back.bottom()),
                   QPointF(front, H));
    }
    // The edges where the walls meet.
    p.setPen(QPen(QColor(255, 255, 255, 50), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(back);
    for (QPointF corner : {back.topLeft(), back.topRight(), back.bottomLeft(), back.bottomRight()})
        p.drawLine(corner,
                   QPointF(corner.x() < vanish.x() ? 0 : W, corner.y() < vanish.y() ? 0 : H));

    // The light below the ceiling and its glow on the back wall.
    QRadialGradient glow(QPointF(50, 44), 40);
    glow.setColorAt(0, QColor(255, 244, 200, 170));
    // The glow fades to nothing at radius 40, the same as the ellipse drawn with it, so no edge
    // shows.
    glow.setColorAt(1, QColor(255, 244, 200, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(50, 44), 40, 40);
    DrawDisc(p, QPointF(50, 40), 4.5, qRgb(255, 250, 225));

    // Items: tiles lying on the floor, each with its shadow, and the cube falling in.
    const auto tile = [&](QPointF at, qreal w, QRgb colour, QRgb mark) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 24, 12, 80));
        p.drawEllipse(QRectF(at.x() - w * 0.55, at.y() + w * 0.12, w * 1.2, w * 0.36));
        // For w = 20 the face is 8.4 high, and its far edge is shifted right by a fifth of that,
        // 1.68, which gives the slant.
        const qreal h = w * 0.42; // a square seen at a slant
        QPolygonF face({QPointF(at.x() - w / 2 + h * 0.2, at.y() - h / 2),
                        QPointF(at.x() + w / 2 + h * 0.2, at.y() - h / 2),
                        QPointF(at.x() + w / 2, at.y() + h / 2),
                        QPointF(at.x() - w / 2, at.y() + h / 2)});
        p.setPen(QPen(QColor(255, 255, 255, 160), 0.6));
        p.setBrush(QColor(colour));
        p.drawPolygon(face);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(mark));
        p.drawEllipse(QRectF(at.x() - w * 0.14, at.y() - h * 0.26, w * 0.32, h * 0.5));
    };
    // The tiles are painted from the back of the room to the front, so a nearer one would cover a
    // farther one.
    tile(QPointF(36, 150), 20, qRgb(236, 200, 80), qRgb(150, 100, 20));
    tile(QPointF(70, 160), 22, qRgb(120, 200, 140), qRgb(40, 110, 60));
    tile(QPointF(26, 182), 26, qRgb(230, 110, 110), qRgb(140, 40, 40));
    tile(QPointF(72, 188), 24, qRgb(170, 150, 230), qRgb(80, 60, 150));
    p.setBrush(QColor(40, 24, 12, 70));
    // The shadow lies on the floor at y 168 to 175, straight below the cube, which ends at y 127;
    // the gap between them makes the cube hang in the air. It has no outline because the last tile
    // left the pen off.
    p.drawEllipse(QRectF(40, 168, 24, 7));
    DrawCubeMark(p, QPointF(52, 114), 26);
    p.end();
    return pm;
}

QPixmap DonateButtonPicture(const QString& word, qreal devicePixelRatio) {
    constexpr int W = 62;
    constexpr int H = 31;
    QPixmap pm = TransparentAt(W, H, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Inset by half a pixel, so that the pen of width 1 falls wholly inside the picture.
    const QRectF button(0.5, 0.5, W - 1, H - 1);
    QLinearGradient face(0, 0, 0, H);
    face.setColorAt(0, QColor(255, 246, 240));
    face.setColorAt(1, QColor(246, 206, 208));
    p.setPen(QPen(QColor(176, 64, 82), 1));
    p.setBrush(face);
    p.drawRoundedRect(button, 7, 7);

    const QRectF heartBox(4, 8.5, 15, 15);
    p.setPen(QPen(QColor(150, 20, 40), 0.8));
    p.setBrush(QColor(225, 50, 70));
    p.drawPath(HeartPath(heartBox));

    // The word beside the heart, as large as fits (a word in any language), at least 7 pixels;
    // a word longer than that is cut short with an ellipsis.
    QRectF room(heartBox.right() + 2, 2, W - heartBox.right() - 5, H - 4);
    QFont f(QStringLiteral("Sans Serif"));
    // Tells Qt which kind of font to take when the named family is not found.
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    int pixels = 12;
    // Sizes 12 down to 8 are measured and the first that fits the 38 units beside the heart is
    // kept. If none fits, the loop ends at 7, which is not measured.
    for (; pixels > 7; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetricsF(f).horizontalAdvance(word) <= room.width())
            break;
    }
    // Needed when the loop ran out: the font was last set to 8 while pixels is already 7.
    f.setPixelSize(pixels);
    p.setFont(f);
    p.setPen(QColor(120, 24, 40));
    // Returns the word unchanged when it fits, so only a word too wide at 7 pixels is shortened.
    const QString shown = QFontMetricsF(f).elidedText(word, Qt::ElideRight, room.width());
    p.drawText(room, Qt::AlignCenter, shown);
    p.end();
    return pm;
}
