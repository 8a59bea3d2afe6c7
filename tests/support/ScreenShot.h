#pragma once

// What the X server shows, read back from the root window: the pixels a person
// sees, after the window system composed every window, not a widget's own
// framebuffer.
#include "support/WaitFor.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace lumiroom::test {

// The screen's pixels under a top-level widget's frame, after the event loop ran
// long enough for pending paints and exposures to reach the server.
inline QImage ScreenShotOf(const QWidget& widget, int settleMs = 300) {
    WaitFor([] { return false; }, settleMs);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Mean colour of the 5 x 5 square around a point given as a fraction of the image.
inline QColor MeanColourAt(const QImage& image, QPointF at) {
    const int x0 = int(at.x() * image.width());
    const int y0 = int(at.y() * image.height());
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0 - 2; y <= y0 + 2; ++y)
        for (int x = x0 - 2; x <= x0 + 2; ++x) {
            if (!image.valid(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Whether two colours differ by at most `tolerance` in every channel.
inline bool SameColour(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace lumiroom::test
