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

// When the named face is missing, a face of about the same width stands in
// before the generic sans-serif family: the windows place texts at fixed
// positions measured for the named faces, and a much wider face would make
// neighbouring texts run into each other.
QString InstalledFace(const QString& face)
{
    if (QFontDatabase::hasFamily(face))
        return face;
    for (const char* substitute : {"Liberation Sans", "Arimo", "Arial"}) {
        const QString candidate = QString::fromLatin1(substitute);
        if (QFontDatabase::hasFamily(candidate))
            return candidate;
    }
    return QStringLiteral("Sans Serif");
}

// A cell height includes the leading above the characters. The named faces'
// own proportions convert it, so a stand-in face draws at the size the
// layouts were made for; other faces are measured.
qreal CellToCharacterRatio(const QString& face, QFont font)
{
    if (face == QLatin1String("Segoe UI"))
        return 2724.0 / 2048.0;
    if (face == QLatin1String("Trebuchet MS"))
        return 2378.0 / 2048.0;
    font.setPixelSize(100);
    const qreal cell = QFontMetricsF(font).height();
    return cell > 0 ? cell / 100.0 : 1.0;
}

QFont WithSansFallback(const QString& face)
{
    QFont font;
    font.setFamily(InstalledFace(face));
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
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(height / CellToCharacterRatio(face, font)))));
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
