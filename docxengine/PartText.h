// The text a reader sees in the parts of a WordprocessingML package: the
// runs' text (w:t), with tabs, breaks and paragraph ends between words;
// deleted text and field instructions are not shown, and the fallback copy
// an older reader gets of a drawing (mc:Fallback, a text box written twice)
// is not read twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "word/TextWords.h"

namespace docx {

// The stories of a package, as the yardstick and the report name them.
// Text boxes and drawn shapes are in the main part. The glossary document
// holds the building blocks, among them the placeholder texts the office
// shows in empty content controls: some of its text is on the page.
enum class PartStory { None, Main, HeadersAndFooters, Footnotes, Endnotes, Comments, Glossary };

// "main text", "headers and footers", "footnotes", "endnotes", "comments",
// "placeholder texts".
const char* StoryName(PartStory story);

// The story a part's root element (by its local name) holds: document,
// hdr, ftr, footnotes, endnotes, comments, glossaryDocument; None for every
// other part.
PartStory StoryOfRoot(std::string_view localName);

struct PartText {
    PartStory story = PartStory::None;
    // Each paragraph's text (UTF-8) in document order; a paragraph inside
    // another (a text box, a cell) is one of its own.
    std::vector<std::string> paragraphs;
    // Tables, pictures or embedded objects.
    bool holdsObjects = false;
};

PartText TextOfPart(const xmlDoc* doc);

// The text of the runs in bytes that need not be well-formed (a stretch of
// an inflated part, cut anywhere): text between a w:t start tag and the
// next tag, entities read, paragraph ends, tabs and breaks as marks.
std::u16string TextOfFragment(std::string_view bytes);

// The words of a text as the yardstick keeps them: a run of more than
// kLongestRun characters without a space is no word a reader reads (a
// part's noise, a hostile part's one letter repeated) and is left out, so
// that what is kept of a part stays small whatever the part holds.
inline constexpr std::size_t kLongestRun = 256;
words::WordBag ReadableWords(std::u16string_view text);

// True when bytes hold a table, a picture or an embedded object, outside
// the fallback copies.
bool FragmentHoldsObjects(std::string_view bytes);

// The paragraphs as one UTF-16 text, a paragraph mark after each.
std::u16string JoinedText(const std::vector<std::string>& paragraphs);

}  // namespace docx
