// The one place where an engine decides between its results. Every
// strategy yields a candidate: a file the office loaded, with what it
// holds. Where the damaged file still holds the document's own text (the
// yardstick, repair/Yardstick), each candidate is judged by how many of
// its words it holds; elsewhere by its counts against what the file
// promises. The strategies themselves never decide.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace judge {

// Where a candidate came from, in the order of preference between two that
// hold about as much text: the rebuilt streams and the office's own reading
// of the damaged file keep the document's formatting, typed text does not.
enum class Source { RebuiltStreams, OfficeAlone, TypedText };

struct Candidate {
    Source source = Source::TypedText;
    bool opened = false;           // the office loaded and saved it
    std::uint64_t characters = 0;  // characters the office counts in it
    std::int64_t paragraphs = -1;  // paragraphs the office counts in it; -1 unknown
    // Where there is a yardstick: how many of its words the candidate holds
    // over all stories, and how many of its stories it lacks.
    std::uint64_t held = 0;
    std::size_t storiesMissing = 0;
};

// The characters of the main story the FIB promises; 0 when the FIB is
// gone or promises nothing. The office reads a Word 97 document's
// text through its piece table: where that table is destroyed the office
// still counts characters, read from the wrong places (16-bit text read as
// 8-bit, stale pieces), so its count says nothing about the text.
struct Promise {
    std::uint64_t mainCharacters = 0;
    bool officeReadsTheText = true;
    // The intact piece table shows that the main story holds nothing a
    // reader sees (only fields and embedded objects): a loaded result
    // without characters then keeps the promise, and typed field codes
    // never beat it.
    bool nothingShown = false;
    // The paragraphs of the main story that hold text; 0 when unknown.
    std::uint64_t mainParagraphs = 0;
    // The words of the yardstick, over all stories; 0 when the file holds
    // no text readable without the office, and the counts decide.
    std::uint64_t yardWords = 0;
};

// The share of the promised characters a result must hold to stand on its
// own. The promise is what a reader sees of the main story (field codes
// aside) where the piece table holds, ccpText elsewhere. Measured on the 61
// intact corpus documents with text, the office counts 0.80 to 3.16 of the
// characters shown (headers, notes and text boxes are in its count, not in
// the main story), most of them 0.99 to 1.1: the threshold sits well below
// the lowest intact reading, so that only a result that lost a large part
// of its text goes on to the text strategies.
inline constexpr double kEnoughShare = 0.5;
// Where the office cannot read the text (the piece table is lost), one of
// its readings wins over typed text only when it holds more than this many
// times the typed text's characters. Measured: the office's readings through
// a destroyed piece table count 0.77 to 0.97 of the promise while the typed
// text holds the words; with three zeroed 4 KiB blocks reaching into the
// table stream the office's reading held 2.3 times the typed text and
// 0.73 of the words against the typed text's 0.43.
inline constexpr double kUnreadableOfficeMargin = 2.0;
// Two candidates whose text differs by less than this share are taken as
// holding the same text, and the preferred source wins.
inline constexpr double kSameTextShare = 0.02;
// Measured by the yardstick, two candidates hold the same text only when
// they differ by less than this share of its words (or a word): the
// yardstick counts the document's own words, so a text box or a note
// that one of them lost is a real difference, not noise.
inline constexpr double kSameWordsShare = 0.001;

// A loaded result whose paragraphs ran together: the office found the text
// but not where its paragraphs end (the blocks that held their properties
// are lost), so a document of hundreds of paragraphs comes back as one or
// two. Such a result is hard to use and takes the office minutes to lay
// out. Judged only where the story promises this many paragraphs, and only
// when the result holds fewer than this share of them: intact documents
// measure far above it, since the office counts the paragraphs of
// headers, notes and text boxes too.
inline constexpr std::uint64_t kParagraphsToJudge = 20;
inline constexpr double kRunTogetherShare = 0.1;
// Against a result that kept its paragraphs, one whose paragraphs ran
// together counts this share of its text: it wins only when it holds
// clearly more.
inline constexpr double kRunTogetherWeight = 0.8;

bool ParagraphsRanTogether(const Promise& promise, const Candidate& candidate);

// True when the candidate holds enough of the promise that the strategies
// behind it need not run. Without a promise, any loaded result that holds
// text does; an empty one never does, nor an office reading when the
// office cannot read the text.
bool KeepsPromise(const Promise& promise, const Candidate& candidate);

// The candidate to give back. With a yardstick: the one holding the most of
// its words, with the one lacking fewer stories, then the preferred source
// winning among those that hold about as many; a candidate holding none of
// them is no result. Without one: the one holding the most text, counted no
// further than the promise (text beyond it is noise, not document; where
// its paragraphs ran together, only kRunTogetherWeight of it), with the
// preferred source winning among those about equal and a result whose
// paragraphs ran together preferred last. Where the office
// cannot read the text, typed text wins unless an office reading holds more
// than kUnreadableOfficeMargin times as much. A loaded file
// without any text counts only when it is typed text, the last resort.
// Empty when none qualifies.
std::optional<std::size_t> Choose(const Promise& promise, std::span<const Candidate> candidates);

}  // namespace judge
