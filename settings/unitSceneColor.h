#pragma once

#include <QColor>
#include <QVector4D>

#include <cstdint>

// A colour value as the settings file stores it: 0x00BBGGRR, red in the low byte. Values with
// the high bit set name a system colour by its index in the low byte (see SystemColorRgb).
using TColorValue = std::int32_t;

// A colour as the scene uses it: red, green, blue and alpha, each 0..1.
struct TSceneColor {
    float Red = 0.0f;
    float Green = 0.0f;
    float Blue = 0.0f;
    float Alpha = 0.0f;

    friend bool operator==(const TSceneColor&, const TSceneColor&) = default;
};

constexpr TColorValue ColorValueFromRgb(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// True for values that name a system colour rather than an RGB triple.
constexpr bool IsSystemColor(TColorValue value) {
    return value < 0;
}

// The current RGB value of a colour value: system colours are looked up in the desktop's
// palette (the application palette when there is a GUI application), plain values are
// returned without their unused high byte.
TColorValue ColorValueToRgb(TColorValue value);

// The RGB of system colour `index` (the Windows COLOR_* numbering: 5 window background,
// 13 selection ...) from the desktop palette; black for indices that name no colour.
QColor SystemColorRgb(int index);

// Colour value to scene colour: each byte divided by 255, alpha given separately.
TSceneColor ColorValueToSceneColor(TColorValue value, float alpha);

// Scene colour to colour value: each of red, green and blue times 255, rounded to the nearest
// whole number (half to even) and kept within 0..255. Alpha is not part of a colour value.
TColorValue SceneColorToColorValue(const TSceneColor& color);

// A whole percentage as the settings file stores opacity, and back. The way back multiplies
// in single precision and rounds half to even, so every percentage 0..100 survives the trip.
float PercentToAlpha(int percent);
int AlphaToPercent(float alpha);

// Same for the default icon scale, stored as scale x 100.
float StoredToIconScale(int stored);
int IconScaleToStored(float scale);

// The colour value as a QColor (system colours resolved), opaque.
QColor ColorValueToQColor(TColorValue value);
// The scene colour as a QColor with its alpha (channels rounded as the store does).
QColor SceneColorToQColor(const TSceneColor& color);
// The scene colour as the renderer's material colour, and back.
inline QVector4D SceneColorToVector(const TSceneColor& c) {
    return {c.Red, c.Green, c.Blue, c.Alpha};
}
inline TSceneColor VectorToSceneColor(const QVector4D& v) {
    return {v.x(), v.y(), v.z(), v.w()};
}
