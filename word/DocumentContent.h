// What a document the office has loaded holds, as the office counts it, and
// the start of its text: read from the office's model before the document
// is closed, so that a result is never loaded again only to be described.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A document's stories, numbered as Word's object model numbers them
// (StoryRanges): text boxes and the text of drawn shapes are in TextFrames.
enum class StoryKind : int {
    Main = 1,
    Footnotes = 2,
    Endnotes = 3,
    Comments = 4,
    TextFrames = 5,
    EvenPagesHeader = 6,
    PrimaryHeader = 7,
    EvenPagesFooter = 8,
    PrimaryFooter = 9,
    FirstPageHeader = 10,
    FirstPageFooter = 11,
};
inline constexpr int kFirstStory = 1, kLastStory = 11;

struct DocumentContent {
    // -1 where the office could not say. Words are counted over every
    // story (word/TextWords), the other counts as the office counts them.
    std::int64_t words = -1;
    std::int64_t characters = -1;
    std::int64_t paragraphs = -1;
    std::int64_t tables = -1;
    std::int64_t pictures = -1;
    // The first characters of the main text, paragraphs ending in '\r' or '\n'.
    std::u16string text;
    // Every story that holds text, whole, in the order of StoryKind.
    std::vector<std::pair<StoryKind, std::u16string>> stories;
    // Floating shapes: text boxes, frames and drawings (Word's Shapes).
    std::int64_t shapes = -1;
};
