#include "app/SummaryText.h"

#include <cmath>

#include "app/LanguageStore.h"

namespace app {
namespace {

// The text with %1, %2, ... replaced by the values, each once.
std::string Fill(std::string text, std::initializer_list<std::string> values)
{
    int number = 1;
    for (const std::string& value : values) {
        const std::string mark = "%" + std::to_string(number++);
        if (const auto at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace

std::string GroupDigits(std::int64_t n, const std::string& separator)
{
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string SummaryLine(const ResultSummary& summary)
{
    const DocumentContent& content = summary.content;
    if (summary.method == RecoveryMethod::None || content.words < 0)
        return {};
    const std::string separator = LoadLangText("IDS_DIGIT_GROUP");
    auto count = [&](std::int64_t n) { return n < 0 ? std::string("?") : GroupDigits(n, separator); };
    std::string line =
        Fill(LoadLangText("IDS_SUMMARY"), {count(content.words), count(content.tables), count(content.pictures)});
    if (summary.completeness) {
        const auto percent = static_cast<std::int64_t>(std::floor(*summary.completeness * 100.0 + 0.5));
        line += " " + Fill(LoadLangText("IDS_SUMMARY_SHARE"), {std::to_string(percent)});
    }
    return line;
}

}  // namespace app
