#include "controls/UiFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace controls {
namespace {

// When the named face is missing, the generic sans-serif family stands in:
// the faces of the rule are sans-serif faces, so this keeps the look closest.
QFont WithSansFallback(const QString& face)
{
    QFont font;
    if (QFontDatabase::hasFamily(face)) {
        font.setFamily(face);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
    }
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString UiFontFace(bool modernLook)
{
    return modernLook ? QStringLiteral("Segoe UI") : QStringLiteral("Trebuchet MS");
}

int LogicalDpiY(const QWidget* window)
{
    if (window)
        return window->logicalDpiY();
    return 96;
}

QFont MakeGdiFont(const QString& face, int height, int weight)
{
    QFont font = WithSansFallback(face);
    font.setWeight(weight >= kFontWeightBold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height includes the leading above the characters: scale the
        // character height down by the face's own proportions.
        font.setPixelSize(height);
        const qreal cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
    }
    return font;
}

QFont MakeUiFont(const QWidget* window, int points, int weight, bool modernLook)
{
    return MakeGdiFont(UiFontFace(modernLook), -MulDiv(points, LogicalDpiY(window), 72), weight);
}

QFont MakeButtonFont(const QString& family, qreal points)
{
    QFont font = WithSansFallback(family);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

}  // namespace controls
