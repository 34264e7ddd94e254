/*
 * Places a button's caption and description from the image width alone. Under 50 pixels it is a
 * small icon, under 120 a middle face, and otherwise a large face. FitButtonText then clips a
 * chosen rect to the button and decides between wrapping and eliding.
 */
#include "controls/ButtonTextLayout.h"

#include "controls/UiFont.h"


#include <algorithm>

namespace controls {
namespace {

constexpr int kMiddleLayoutWidth = 50;
constexpr int kLargeLayoutWidth = 120;

void SmallIconTexts(std::vector<ButtonText>& out, const QString& caption, const QString& description,
                    bool modernLook, bool greyText)
{
    const QString face = UiFontFace(modernLook);
    const QRgb colour = greyText ? kButtonTextGrey : kButtonTextWhite;
    const int height = modernLook ? 16 : 14;
    if (description.isEmpty()) {
        // Alone, the modern caption sits two pixels lower to line up with the icon.
        out.push_back({caption, QRect(20, modernLook ? 2 : 0, 120, height), face, 8, colour});
        return;
    }
    out.push_back({caption, QRect(20, 0, 120, height), face, 8, colour});
    // The description starts 5 pixels per caption character after x 20, so a 6-character caption
    // puts it at x 50.
    out.push_back({description, QRect(5 * static_cast<int>(caption.size()) + 20, 0, 500, height), face, 8, colour});
}

}  // namespace

std::vector<ButtonText> ButtonTextLayout(int imageWidth, const QString& caption, const QString& description,
                                         bool modernLook, bool greyText)
{
    std::vector<ButtonText> texts;
    const QString face = QStringLiteral("Segoe UI");
    const auto length = caption.size();
    if (imageWidth < kMiddleLayoutWidth) {
        SmallIconTexts(texts, caption, description, modernLook, greyText);
    } else if (imageWidth < kLargeLayoutWidth) {
        // Captions of up to 9 characters start at x 30 and longer ones at x 10. Middle and large
        // faces always use white Segoe UI, whatever the look and grey flags say.
        texts.push_back({caption, QRect(length <= 9 ? 30 : 10, 5, 200, 16), face, 11, kButtonTextWhite});
    } else if (length <= 8) {
        texts.push_back({caption, QRect(170, 20, 200, 60), face, 28, kButtonTextWhite});
    } else {
        texts.push_back({caption, QRect(130, 20, 300, 60), face, 28, kButtonTextWhite});
    }
    std::erase_if(texts, [](const ButtonText& t) { return t.text.isEmpty(); });
    return texts;
}

FittedText FitButtonText(const QString& text, const QRect& rect, const QFontMetricsF& metrics, int width, int height,
                         int textFlags)
{
    FittedText fitted{text, rect.intersected(QRect(0, 0, width, height)),
                      static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | textFlags};
    // Wrapping is chosen only when two lines fit. With a line spacing of 16, a rect 32 high wraps,
    // while one 31 high is elided on a single line.
    if (fitted.rect.height() >= 2 * metrics.lineSpacing()) {
        fitted.flags |= Qt::TextWordWrap;
        return fitted;
    }
    fitted.flags |= Qt::TextSingleLine;
    // A rect that misses the button leaves no width, and std::max keeps the elide width from going
    // negative.
    fitted.text = metrics.elidedText(text, Qt::ElideRight, std::max(0, fitted.rect.width()), textFlags);
    return fitted;
}

}  // namespace controls
