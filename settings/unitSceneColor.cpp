/*
 * Converts colours between the stored integer, the scene's float channels and QColor, and
 * percentages and icon scales between whole numbers and floats. System colours are resolved
 * against the current palette in ColorValueToRgb, so the conversions built on it see a plain
 * triple with red lowest. Resolving is one-way: a scene colour turned back into a colour value is
 * a fixed RGB that no longer follows the palette. The ways back from float share one rounding
 * function, so they treat halves alike.
 */
#include "settings/unitSceneColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest whole number, half to even, saturating at the int range; not a
// number gives 0.
int RoundHalfEven(double value) {
    // NaN compares false with everything, so it would slip through both range tests below and
    // reach the cast, whose result would be undefined.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    const double whole = std::floor(value);
    const double fraction = value - whole;
    double result = whole;
    // The fraction is never negative, because floor goes downwards: 2.5 stays 2, 3.5 becomes 4,
    // and -1.5 has whole -2 and stays there. The test is "not 0" because fmod gives -1 for
    // negative odd numbers.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        result = whole + 1.0;
    return static_cast<int>(result);
}

int ByteOf(float channel) {
    // A channel of 0.5 gives 127.5 and so 128. Channels outside 0..1 are clamped after rounding,
    // and a NaN channel becomes 0.
    const int value = RoundHalfEven(static_cast<double>(static_cast<float>(channel * 255.0f)));
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

QPalette DesktopPalette() {
    // The application palette is used only if the running application object is a GUI one; with a
    // plain QCoreApplication, or none, a default palette is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::palette();
    return QPalette();
}

} // namespace

QColor SystemColorRgb(int index) {
    const QPalette palette = DesktopPalette();
    const auto active = [&](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    const auto inactive = [&](QPalette::ColorRole role) {
        return palette.color(QPalette::Inactive, role);
    };
    switch (index) {
    case 0: // scroll bar
        return active(QPalette::Mid);
    case 1: // desktop background
        return active(QPalette::Dark);
    case 2:  // active caption
    case 27: // its gradient
        return active(QPalette::Highlight);
    case 3:  // inactive caption
    case 28: // its gradient
        return inactive(QPalette::Highlight);
    case 4:  // menu
    case 10: // active border
    case 11: // inactive border
    case 30: // menu bar
        return active(QPalette::Window);
    case 5: // window background
        return active(QPalette::Base);
    case 6: // window frame
        return active(QPalette::Shadow);
    case 7: // menu text
        return active(QPalette::WindowText);
    case 8: // window text
        return active(QPalette::Text);
    case 9:  // caption text
    case 14: // selected text
        return active(QPalette::HighlightedText);
    case 12: // application work space
        return active(QPalette::Mid);
    case 13: // selection
    case 29: // menu selection
        return active(QPalette::Highlight);
    case 15: // button face
        return active(QPalette::Button);
    case 16: // button shadow
        return active(QPalette::Dark);
    case 17: // disabled text
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return active(QPalette::ButtonText);
    case 19: // inactive caption text
        return inactive(QPalette::HighlightedText);
    case 20: // button highlight
        return active(QPalette::Light);
    case 21: // 3D dark shadow
        return active(QPalette::Shadow);
    case 22: // 3D light
        return active(QPalette::Midlight);
    case 23: // tooltip text
        return active(QPalette::ToolTipText);
    case 24: // tooltip background
        return active(QPalette::ToolTipBase);
    case 26: // hot-tracked item, links
        return active(QPalette::Link);
    // Index 25 has no case and ends here, as does everything above 30.
    default:
        return QColor(0, 0, 0);
    }
}

TColorValue ColorValueToRgb(TColorValue value) {
    if (!IsSystemColor(value))
        return value & 0x00FFFFFF;
    // Only the low byte counts as the index: 0x80000005 is negative as a signed value, gives index
    // 5 and resolves to the Base role.
    const QColor rgb = SystemColorRgb(value & 0xFF);
    return ColorValueFromRgb(rgb.red(), rgb.green(), rgb.blue());
}

TSceneColor ColorValueToSceneColor(TColorValue value, float alpha) {
    const TColorValue rgb = ColorValueToRgb(value);
    // The lowest byte is red: 0x000080FF gives red 1, green 128/255 (about 0.502) and blue 0.
    return TSceneColor{static_cast<float>(rgb & 0xFF) / 255.0f,
                       static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, alpha};
}

TColorValue SceneColorToColorValue(const TSceneColor& color) {
    return ColorValueFromRgb(ByteOf(color.Red), ByteOf(color.Green), ByteOf(color.Blue));
}

float PercentToAlpha(int percent) {
    // Dividing by 100.0 rather than 100 keeps the fraction; whole-number division would turn 75
    // into 0. Nothing is clamped, so 150 gives 1.5.
    return static_cast<float>(percent / 100.0);
}

int AlphaToPercent(float alpha) {
    const float product = alpha * 100.0f;
    return RoundHalfEven(static_cast<double>(product));
}

float StoredToIconScale(int stored) {
    return static_cast<float>(stored / 100.0);
}

int IconScaleToStored(float scale) {
    // A scale of 0.125 gives 12.5, which rounds to the even 12.
    const float product = scale * 100.0f;
    return RoundHalfEven(static_cast<double>(product));
}

QColor ColorValueToQColor(TColorValue value) {
    const TColorValue rgb = ColorValueToRgb(value);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QColor SceneColorToQColor(const TSceneColor& color) {
    // Passing through the colour value gives the same bytes as storing would. The packed value is
    // never negative, so it cannot be taken for a system colour. Alpha is set afterwards because
    // the QColor comes back opaque.
    QColor result = ColorValueToQColor(SceneColorToColorValue(color));
    result.setAlphaF(std::clamp(color.Alpha, 0.0f, 1.0f));
    return result;
}
