// What a repair gave back: how the result was made, what it holds as the
// office counts it (with the start of its text, for a preview), and where
// the damaged file said how much there was, how much of that came back.
// The engines fill it; the save page and quorvel-cli read it.
#pragma once

#include <optional>
#include <string_view>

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

struct ResultSummary {
    RecoveryMethod method = RecoveryMethod::None;
    DocumentContent content;
    // 0 to 1: the share of what the damaged file promised that came back;
    // empty where the file does not say how much there was.
    std::optional<double> completeness;
};
