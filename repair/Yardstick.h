// The document's own text, read from the damaged file without the office,
// as the measure of every result. Counts say how long a result is, not
// whether it is the document: the office that followed a looped chain, an
// older save or a wrong code page gives as many characters as the document
// has, and few of its words. A result is measured by how many of the
// yardstick's words (with their repetitions) it holds, over all stories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "word/DocumentContent.h"
#include "word/TextWords.h"

namespace judge {

// A story of the yardstick smaller than this many words is not reported
// missing on its own: a header of two words lost is noise, not a story.
inline constexpr std::uint64_t kStoryWordsToReport = 5;
// A story counts as missing from a result that holds less than this share
// of its words.
inline constexpr double kStoryMissingShare = 0.5;

// How much of one story of the yardstick a result holds.
struct StoryMeasure {
    std::string name;
    std::uint64_t words = 0;
    std::uint64_t held = 0;
};

struct Measure {
    std::uint64_t held = 0;    // the yardstick's words the result holds
    double share = 0;          // held over the yardstick's words
    std::vector<std::string> storiesMissing;  // by their names
    std::vector<StoryMeasure> stories;        // in the order they were added
};

class Yardstick {
public:
    // A story of the document, by the name a report gives it; false when
    // its text holds no word (it is then not kept).
    bool AddStory(std::string name, std::u16string_view text);
    bool AddStory(std::string name, words::WordBag words);
    // How much of the text the file promises could be read: `lost` of the
    // `promised` characters are gone (zeroed, cut off, damaged).
    void SetReadable(std::uint64_t promised, std::uint64_t lost);

    // True when the file held words to measure by.
    bool Known() const { return !m_all.Empty(); }
    std::uint64_t Words() const { return m_all.Total(); }
    // The share of the promised text that the file still holds readably.
    double Readable() const { return m_readable; }

    Measure MeasureWords(const words::WordBag& result) const;
    const words::WordBag& AllWords() const { return m_all; }
    Measure MeasureContent(const DocumentContent& content) const;
    // What the result holds of the document: the share of its words held,
    // times the share of the text that was still there to hold.
    double Completeness(const Measure& measure) const { return measure.share * m_readable; }

private:
    struct Story {
        std::string name;
        words::WordBag words;
    };
    std::vector<Story> m_stories;
    words::WordBag m_all;
    double m_readable = 1.0;
};

// Every story of a result, in one bag.
words::WordBag ContentWords(const DocumentContent& content);

}  // namespace judge
