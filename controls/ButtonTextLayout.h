// Where an image button draws its texts. The image's width says which kind of
// button it is: a small icon with a caption (and a description) beside it,
// a middle-sized button face, or a large face with a big caption.
#pragma once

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

}  // namespace controls
