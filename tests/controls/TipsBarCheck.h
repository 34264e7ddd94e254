// What a person sees in the tips bar and the tip popup, checked the same way
// on every platform plugin: each text is measured in the font it is drawn
// with, on the widget that draws it, so the same check means the same thing
// offscreen and in a real X window, whose resolution and hinting differ.
#pragma once

#include "controls/TipOfTheDay.h"
#include "controls/TipsDlg.h"
#include "controls/XCmdBtn.h"

#include <QFontMetricsF>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

inline const char* const kLanguageNames[] = {"English", "French", "German", "Italian", "Spanish"};

// The non-empty lines of the tips file the build places beside the programs.
inline std::vector<QString> ShippedTips()
{
    std::vector<QString> tips;
    std::ifstream file(std::string(QUORVEL_BIN_DIR) + "/Tips.Txt", std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            tips.push_back(QString::fromStdString(line));
    }
    return tips;
}

// A text of a language file beside the programs, blanks kept (the bar
// places the tip by the caption's length); empty when the file has none.
inline QString ShippedText(const std::string& language, const std::string& key)
{
    std::ifstream file(std::string(QUORVEL_BIN_DIR) + "/Lang/" + language + ".INI", std::ios::binary);
    for (std::string line; std::getline(file, line);)
        if (line.rfind(key + "=", 0) == 0) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            return QString::fromStdString(line.substr(key.size() + 1));
        }
    return {};
}

inline QString ShippedTipsCaption(const std::string& language) { return ShippedText(language, "IDS_TIPS"); }

// The five tips as a language shows them: its translations of the tips
// file's lines, or the lines themselves where it has none.
inline std::vector<QString> ShippedTips(const std::string& language)
{
    std::vector<QString> tips = ShippedTips();
    for (std::size_t i = 0; i < tips.size() && i < static_cast<std::size_t>(controls::kTipCount); ++i) {
        const QString translated = ShippedText(language, "IDS_TIP" + std::to_string(i + 1));
        if (!translated.isEmpty())
            tips[i] = translated;
    }
    return tips;
}

// The bar shows caption and tip: the tip on one line that is not cut through,
// whole or as its own start with "…", inside the bar and after the caption.
inline void ExpectTipOnOneLine(const CXCmdBtn& bar, const QString& caption, const QString& tip)
{
    const auto texts = bar.DrawnTexts();
    ASSERT_EQ(texts.size(), 2u) << "a caption and a tip";
    const auto& shownCaption = texts[0];
    const auto& shown = texts[1];
    const QFontMetricsF captionMetrics(shownCaption.font, &bar);
    const QFontMetricsF metrics(shown.font, &bar);
    EXPECT_EQ(shownCaption.text, caption);
    EXPECT_FALSE(shown.flags & Qt::TextWordWrap);
    EXPECT_TRUE(shown.flags & Qt::TextSingleLine);
    EXPECT_TRUE(bar.rect().contains(shown.rect)) << "the tip is drawn outside the bar";
    EXPECT_LE(metrics.height(), shown.rect.height()) << "the line is cut through";
    EXPECT_LE(metrics.horizontalAdvance(shown.text), shown.rect.width()) << shown.text.toStdString();
    EXPECT_LE(shownCaption.rect.left() + captionMetrics.horizontalAdvance(caption.trimmed()), shown.rect.left())
        << "the caption runs into the tip";
    if (shown.text != tip) {
        ASSERT_TRUE(shown.text.endsWith(QChar(0x2026))) << shown.text.toStdString();
        const QString start = shown.text.chopped(1);
        EXPECT_FALSE(start.trimmed().isEmpty()) << "nothing of the tip is left";
        EXPECT_TRUE(tip.startsWith(start)) << shown.text.toStdString();
    }
}

// The popup shows the whole tip, wrapped at words, inside the box it draws
// the text in, which lies inside the popup.
inline void ExpectWholeTipInPopup(const CTipsDlg& popup, const QString& tip)
{
    const QRect box = popup.TextRect();
    EXPECT_TRUE(popup.rect().contains(box));
    const QFontMetricsF metrics(popup.TextFont(), &popup);
    const QRectF needed = metrics.boundingRect(QRectF(box), CTipsDlg::kTextFlags, tip);
    EXPECT_LE(needed.height(), box.height()) << "the popup cuts off the tip's last lines: " << tip.toStdString();
    EXPECT_LE(needed.width(), box.width()) << tip.toStdString();
}

}  // namespace testsupport
