// Where an image button draws its texts. The image's width says which kind of
// button it is: a small icon with a caption (and a description) beside it,
// a middle-sized button face, or a large face with a big caption.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QRgb>
#include <QString>

#include <vector>

namespace controls {

constexpr QRgb kButtonTextWhite = 0xFFFFFFFF;
constexpr QRgb kButtonTextGrey = 0xFF808080;

struct ButtonText {
    QString text;
    QRect rect;  // relative to the button
    QString face;
    int points = 0;
    QRgb colour = kButtonTextWhite;
    bool operator==(const ButtonText&) const = default;
};

// The texts to draw, in order, on an image imageWidth pixels wide. Empty
// texts are left out.
std::vector<ButtonText> ButtonTextLayout(int imageWidth, const QString& caption, const QString& description,
                                         bool modernLook, bool greyText);

// How a text is drawn into rect on a button widthxheight pixels, measured
// by metrics: the rect cut to the button; where that leaves room for one
// line only, the text on that line, elided with "…" at its end when it does
// not fit, instead of wrapped onto lines that fall outside the button.
// The metrics must be those of the font on the device that paints it
// (QFontMetricsF(font, widget)): a point size becomes pixels by that
// device's resolution, and the platform's hinting changes the advances, so
// a measure taken anywhere else can elide too little.
struct FittedText {
    QString text;
    QRect rect;
    int flags = 0;  // Qt alignment and wrapping flags for QPainter::drawText
};
// textFlags: Qt::TextShowMnemonic for a caption whose ampersand marks its
// mnemonic (measured and drawn without it).
FittedText FitButtonText(const QString& text, const QRect& rect, const QFontMetricsF& metrics, int width, int height,
                         int textFlags = 0);

}  // namespace controls
