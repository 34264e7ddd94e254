// Damaged XML parts made well-formed again, keeping the WordprocessingML
// structure around the text wherever its bytes are. The salvaged bytes may
// be cut short, hold stretches marked lost (kLostByte) where inflating
// resumed, and hold bytes XML does not allow. libxml2's recovering parser
// has the last word; what it is handed first is mended at the places it
// cannot judge: the seams around lost stretches and the cut end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "docxengine/XmlDoc.h"

namespace docx {

class WorkBudget;

// The deepest element nesting kept; deeper start tags are passed over and
// their content joins the nearest kept ancestor (libxml2's own limit).
inline constexpr std::size_t kMaxXmlDepth = 256;

// Well-formed XML (UTF-8) from salvaged bytes; nullopt when no root element
// survives.
// Linear in the bytes; nullopt too when the budget stops the work.
std::optional<std::string> RepairXml(std::string_view salvaged, WorkBudget* budget = nullptr);

// True when text parses as XML without any repair.
bool IsWellFormedXml(std::string_view text, WorkBudget* budget = nullptr);
// The text parsed as XML without any repair; null when it does not parse
// (or the budget stopped the work).
XmlDocPtr ParseWellFormed(std::string_view text, WorkBudget* budget = nullptr);

// The salvaged bytes with every byte sequence removed that is not valid
// UTF-8 or is a character XML 1.0 forbids, except the lost marks.
std::string KeepXmlCharacters(std::string_view bytes, WorkBudget* budget = nullptr);

// The mending before the parser: each stretch between lost marks is cut
// back to its last complete tag and, after a mark, starts at its next tag;
// end tags close the elements they name (those above them too) or are
// dropped when nothing open has their name; table cells and rows outside
// their row and table are passed over; what is still open at the end is
// closed. The result has balanced tags.
std::string BalanceTags(std::string_view text, WorkBudget* budget = nullptr);

}  // namespace docx
