/*
 * Turns a repair's ResultSummary into a line of text in the chosen language: word, table and
 * picture counts grouped by threes, an optional rounded share that came back, and one sentence per
 * kind of loss. Templates come from LoadLangText and their %N marks are filled in order by Fill.
 * SummaryLine appends LostSentences last, whose output already puts a space before each sentence.
 */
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
        // Only the first occurrence of each mark is replaced; a template without the mark leaves
        // that value unused.
        if (const auto at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace

std::string GroupDigits(std::int64_t n, const std::string& separator)
{
    // The sign is dropped before grouping and put back at the end, so -1234567 with "," gives
    // -1,234,567.
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: for 7 digits that is before i=1 and i=4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string LostSentences(const ResultSummary& summary)
{
    std::string sentences;
    auto add = [&](const std::string& sentence) {
        // Empty texts and any sentence already in the result are skipped, so repeated findings of
        // one kind add their sentence once.
        if (!sentence.empty() && sentences.find(sentence) == std::string::npos)
            sentences += " " + sentence;
    };
    for (const LostFinding& finding : summary.lost) {
        if (finding.what == kLostEndMissing || finding.what == kLostMainPartCut)
            add(LoadLangText("IDS_LOST_END"));
        else if (finding.what == kLostPartsMissing && finding.count && finding.of)
            add(Fill(LoadLangText("IDS_LOST_PARTS"), {std::to_string(*finding.count), std::to_string(*finding.of)}));
        else if (finding.what == kLostTextDamaged)
            add(LoadLangText("IDS_LOST_DAMAGED"));
        else if (finding.what == kLostStoriesMissing)
            add(LoadLangText("IDS_LOST_STORIES"));
        else if (finding.what == kLostFormatting)
            add(LoadLangText("IDS_LOST_FORMATTING"));
    }
    return sentences;
}

std::string SummaryLine(const ResultSummary& summary)
{
    const DocumentContent& content = summary.content;
    if (summary.method == RecoveryMethod::None)
        return {};
    if (summary.emptyDocument)
        return LoadLangText("IDS_EMPTY_DOCUMENT");
    // A negative word count gives no line at all.
    if (content.words < 0)
        return {};
    const std::string separator = LoadLangText("IDS_DIGIT_GROUP");
    // Negative table or picture counts show as "?" instead of dropping the line.
    auto count = [&](std::int64_t n) { return n < 0 ? std::string("?") : GroupDigits(n, separator); };
    std::string line =
        Fill(LoadLangText("IDS_SUMMARY"), {count(content.words), count(content.tables), count(content.pictures)});
    if (summary.completeness) {
        // Rounds half up to a whole percent: 0.874 gives 87.4 + 0.5, floored to 87.
        const auto percent = static_cast<std::int64_t>(std::floor(*summary.completeness * 100.0 + 0.5));
        line += " " + Fill(LoadLangText("IDS_SUMMARY_SHARE"), {std::to_string(percent)});
    }
    return line + LostSentences(summary);
}

}  // namespace app
