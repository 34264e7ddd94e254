// The text of every story a Word 97 document's FIB counts, read through its
// piece table from the damaged file's own bytes, without the office. It is
// what the document says it holds, and so the yardstick every result is
// measured against: a reading that followed a looped chain, an older save
// or a wrong code page holds few of these words, however long it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docengine/PieceTable.h"
#include "docengine/ReadInt.h"

namespace wordfile {

// The stories in the order the FIB counts them (the macro story, which
// holds no document text, left out).
enum class FibStory { Main, Footnotes, Headers, Comments, Endnotes, TextBoxes, HeaderTextBoxes };
inline constexpr std::size_t kFibStories = 7;

// The name a report gives the story: lower case, as a person says it.
const char* FibStoryName(FibStory story);

// The characters the FIB counts for each story (ccpText ... ccpHdrTxbx).
struct StoryLengths {
    std::uint64_t of[kFibStories] = {};
    std::uint64_t Total() const;
};
std::optional<StoryLengths> FibStoryLengths(ByteImage wordDocument);

struct StoryReading {
    // Each story's shown text: field codes left out, Word's marks (paragraph
    // and cell ends, anchors, breaks) read as the ends of words.
    std::u16string text[kFibStories];
    // The characters the FIB counts over all stories, and of those the ones
    // whose bytes are lost: zeroed, or past the end of WordDocument.
    std::uint64_t promised = 0;
    std::uint64_t lost = 0;
    // WordDocument ends before the text it holds does (the file was cut).
    bool endMissing = false;
};

// Reads the stories through `pieces` (the piece table, from wherever it was
// found). A piece may reach past the end of WordDocument: what lies beyond
// counts as lost. Empty when the pieces do not cover the stories the FIB
// counts or the FIB cannot be read. Bounded by the FIB's own counts and by
// WordDocument's size.
std::optional<StoryReading> ReadFibStories(ByteImage wordDocument, const std::vector<Piece>& pieces);

}  // namespace wordfile
