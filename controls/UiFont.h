// Fonts of the windows. Every text font follows one rule: the face by the
// look ("Segoe UI" modern, "Trebuchet MS" otherwise) and a character height in
// pixels scaled from points by the screen's vertical resolution. Button texts
// use point-sized fonts that fall back to the generic sans-serif family when
// the face is not installed.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace controls {

constexpr int kFontWeightNormal = 400;
constexpr int kFontWeightBold = 700;

// number * numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);

QString UiFontFace(bool modernLook);

// The vertical logical resolution of a window's screen (96 without a screen).
int LogicalDpiY(const QWidget* window);

// A font with the common attributes (missing faces fall back as for buttons) (no italic, underline or strike-out) of
// the given face and weight (400 or 700). A negative height is the character
// height in pixels, a positive one the cell height (ascent plus descent).
QFont MakeGdiFont(const QString& face, int height, int weight);

// The UI font rule: face by the look, height -MulDiv(points, dpi, 72).
QFont MakeUiFont(const QWidget* window, int points, int weight, bool modernLook);

// The font of button texts: family at points, regular. A family that is not
// installed falls back to a sans-serif face of about the same width
// (Liberation Sans, Arimo or Arial), else to the generic sans-serif family.
QFont MakeButtonFont(const QString& family, qreal points);

}  // namespace controls
