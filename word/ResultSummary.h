// What a repair gave back: how the result was made, what it holds as the
// office counts it (with the start of its text, for a preview), and where
// the damaged file said how much there was, how much of that came back.
// The engines fill it; the save page and quorvel-cli read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "word/DocumentContent.h"

enum class RecoveryMethod {
    None,             // nothing came back
    StreamRebuild,    // the streams carried into a new compound file
    OfficeReading,    // the office's own reading of the damaged file
    Text8Bit,         // typed from the 8-bit text
    Text16Bit,        // typed sector by sector from the 16-bit text
    Word6Text,        // typed from the text of a Word 6/95 document
    PieceTableText,   // typed through a piece table found without its FIB
    Package,          // the package's own parts, whole
    SalvagedParts,    // the package with parts salvaged from damaged entries
    MinimalDocument,  // a new document holding the salvaged text of the main part
};

// The method's name in reports: stable, lower case, words joined by '-'.
constexpr std::string_view MethodKey(RecoveryMethod method)
{
    switch (method) {
    case RecoveryMethod::None: return "none";
    case RecoveryMethod::StreamRebuild: return "stream-rebuild";
    case RecoveryMethod::OfficeReading: return "office-reading";
    case RecoveryMethod::Text8Bit: return "text-8-bit";
    case RecoveryMethod::Text16Bit: return "text-16-bit";
    case RecoveryMethod::Word6Text: return "word6-text";
    case RecoveryMethod::PieceTableText: return "piece-table-text";
    case RecoveryMethod::Package: return "package";
    case RecoveryMethod::SalvagedParts: return "salvaged-parts";
    case RecoveryMethod::MinimalDocument: return "minimal-document";
    }
    return "none";
}

// How many characters of the result's text a preview shows: the first
// pages, read once with the counts.
inline constexpr std::int64_t kPreviewCharacters = 20000;

// One thing the checks found lost, for the report (machine-readable) and
// for the message a person reads. `what` is one of the kLost names below.
struct LostFinding {
    std::string what;
    // The share of the document's text this finding cost, 0 to 1, where the
    // checks can tell.
    std::optional<double> share;
    // How many were lost, of how many (parts of a package).
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> of;
    // Which stories ("text boxes", "footnotes", ...).
    std::vector<std::string> names;
};

// The findings' names in reports: stable, lower case.
inline constexpr std::string_view kLostMainPartCut = "main part cut";    // a package's main part ends early
inline constexpr std::string_view kLostEndMissing = "end missing";       // a .doc's text runs past the file's end
inline constexpr std::string_view kLostPartsMissing = "parts missing";   // package parts not given back
inline constexpr std::string_view kLostStoriesMissing = "stories missing";  // notes, headers, text boxes...
inline constexpr std::string_view kLostTextDamaged = "text damaged";     // text whose bytes are damaged, left out
inline constexpr std::string_view kLostFormatting = "formatting lost";   // the text alone came back

struct ResultSummary {
    RecoveryMethod method = RecoveryMethod::None;
    DocumentContent content;
    // 0 to 1: the share of what the damaged file promised that came back,
    // measured against the document's own text where it could be read
    // without the office; empty where nothing can be said.
    std::optional<double> completeness;
    // What the checks found lost; empty when nothing was.
    std::vector<LostFinding> lost;
    // The damaged file itself shows the document held nothing: an empty
    // result is then what it held, not a failure.
    bool emptyDocument = false;
};

// True when the result holds text, a table or a picture as the office
// counts them.
inline bool HoldsContent(const DocumentContent& content)
{
    return content.words > 0 || content.tables > 0 || content.pictures > 0;
}

// False for a result the office counted and found to hold no word, no
// table and no picture, where the damaged file does not show that the
// document was empty: such a result is not a repair. Counts the office
// could not give decide nothing.
inline bool GivesSomethingBack(const ResultSummary& summary)
{
    const DocumentContent& content = summary.content;
    const bool counted = content.words >= 0;
    return summary.emptyDocument || !counted || HoldsContent(content);
}
