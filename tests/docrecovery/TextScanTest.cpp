// The text scanners on stretches of bytes built in the test: where segments
// are cut, what each TypeText call carries, the end marks and anchors
// counted, and that no stretch reads past the end of the image.
#include "docengine/DocRecoveryEngine.h"
#include "docengine/TextRecovery.h"
#include "docengine/TextSegment.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "word/EzWordAutomation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::u16string>;

// The image keeps one 512-byte sector of filler in front, so each stretch starts at offset 512 and
// the scanner is handed sector 1.
constexpr std::uint64_t kSector = 512;

// The bytes of a literal, embedded NULs included (its own end NUL left out).
template <std::size_t N>
Bytes FromText(const char (&text)[N])
{
    // N - 1 leaves out only the literal's closing NUL and keeps embedded ones, because the array
    // size is used rather than the first NUL: "ab\0cd" gives 5 bytes.
    return Bytes(text, text + N - 1);
}

// For strings built at run time; a std::string keeps its embedded NULs only if it was built with
// them.
Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// UTF-16LE bytes of ASCII text.
Bytes Wide(std::string_view text)
{
    // Each character becomes its low byte then a zero byte, so "Hi" gives 48 00 69 00.
    Bytes out;
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An engine typing into a fresh fake document.
class Scanner : public ::testing::Test {
protected:
    // The running flag must be 1 before a scan, because a cleared flag makes the scanner finish
    // the document and stop instead of typing.
    void SetUp() override
    {
        g_repairRunning.store(1);
        ASSERT_EQ(word.AddDocument(true), 0);
        engine.m_pWord = &word;
    }
    // Clearing the global flag here keeps one test's setting from reaching the next.
    void TearDown() override { g_repairRunning.store(0); }

    // One entry per TypeText call, in call order, so the expectations see where the scanner cut
    // segments and not only the joined text.
    Texts Typed()
    {
        Texts out;
        for (const auto& call : fake.Journal().CallsOf("Selection", "TypeText"))
            out.push_back(call.args.at(0).text);
        return out;
    }

    // Declared first, the fake is built before the automation object and the engine and destroyed
    // after them.
    fakeword::FakeWord fake;
    CEzWordAutomation word;
    CDocRecoveryEngine engine{workfiles::WorkFolder(), g_repairRunning, &JobEngineHost()};
};

struct ScanCase {
    const char* name;
    // The image is filler, then this stretch at sector 1, then the after bytes; only the scanned
    // length is meant to be read.
    Bytes stretch;        // placed at sector 1
    Bytes after;          // what the image holds behind the stretch
    bool byteMode;
    // Resolved at the ScanTextChunk call: zero means the stretch's own size.
    std::uint64_t length;  // 0: the stretch's own length
    Texts typed;
    std::uint32_t endMarks;
    std::int32_t anchors;
};

// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTextChunkCases : public Scanner, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTextChunkCases, CutsSegmentsAtControlCharacters)
{
    const ScanCase& c = GetParam();
    Bytes image(kSector, 0x5A);
    image.insert(image.end(), c.stretch.begin(), c.stretch.end());
    image.insert(image.end(), c.after.begin(), c.after.end());

    // Bytes from after lie past the length scanned, so "abc" followed by "zzz" must type only
    // "abc" with no end mark.
    ScanTextChunk(engine, image, c.byteMode, c.length ? c.length : c.stretch.size(), 1);

    EXPECT_EQ(Typed(), c.typed);
    EXPECT_EQ(engine.State().endMarks, c.endMarks);
    EXPECT_EQ(engine.State().anchorCount, c.anchors);
}

// 256 16-bit characters fill one 512-byte sector; WideScanStopsAtTheSectorEnd offers 300 (600
// bytes) with a length of 1024 and expects exactly these 256 typed.
const std::u16string kFullSector(256, u'w');

// The end-mark count is 1 where a NUL or a paragraph mark followed by NUL ends the text, and 0
// where the text runs to the chunk's end, the file's end or the sector's end.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanTextChunkCases,
    ::testing::Values(
        ScanCase{"HelloWorldInOneCall", FromText("Hello\rWorld\r\0\0\0\0"), {}, true, 0, {u"Hello\rWorld\r"}, 1, 0},
        ScanCase{"TextUpToTheChunkEndHasNoEndMark", FromText("abc"), FromText("zzz"), true, 0, {u"abc"}, 0, 0},
        ScanCase{"ParagraphMarkThenNulEndsTheText", FromText("ab\r\0tail"), {}, true, 0, {u"ab\r"}, 1, 0},
        ScanCase{"ParagraphMarkThenLineFeedIsText", FromText("ab\r\ncd\0"), {}, true, 0, {u"ab\r\ncd"}, 1, 0},
        ScanCase{"AnchorInAFieldResultStaysInTheSegment", FromText("ab\x01\x14" "cd\0"), {}, true, 0,
                 {u"ab\x01\x14" u"cd"}, 1, 0},
        ScanCase{"PictureAnchorStartsTheNextSegment", FromText("ab\x01" "cd\0"), {}, true, 0, {u"ab", u"\x01" u"cd"},
                 1, 1},
        ScanCase{"DrawnObjectAnchorToo", FromText("ab\x08" "cd\x08\0"), {}, true, 0,
                 {u"ab", u"\x08" u"cd", u"\x08"}, 1, 2},
        ScanCase{"FieldAndFootnoteMarksAreText", FromText("a\x13" "b\x14" "c\x15\x03\x04\0"), {}, true, 0,
                 {u"a\x13" u"b\x14" u"c\x15\x03\x04"}, 1, 0},
        ScanCase{"Windows1252", Bytes{0x80, 0xE9, 0x93, 0x00}, {}, true, 0, {u"\u20AC\u00E9\u201C"}, 1, 0},
        ScanCase{"StretchRunningPastTheFileEnds", FromText("abc"), {}, true, 100, {u"abc"}, 0, 0},
        ScanCase{"WideHi", Concat({Wide("Hi"), Bytes(8, 0)}), {}, false, 0, {u"Hi"}, 1, 0},
        ScanCase{"WideParagraphMarkThenNul", Concat({Wide("a\r"), Bytes(2, 0), Wide("zz")}), {}, false, 0, {u"a\r"},
                 1, 0},
        ScanCase{"WideAnchorInAFieldResult", Concat({Wide("a\x01\x14" "b"), Bytes(4, 0)}), {}, false, 0,
                 {u"a\x01\x14" u"b"}, 1, 0},
        ScanCase{"WidePictureAnchor", Concat({Wide("a\x01" "b"), Bytes(4, 0)}), {}, false, 0, {u"a", u"\x01" u"b"}, 1,
                 1},
        ScanCase{"WideNulBeforeTextEndsWithoutEndMark", Concat({Wide("ab"), Bytes{0, 0, 0, 0x41}}), {}, false, 0,
                 {u"ab"}, 0, 0},
        ScanCase{"WideMisalignedNulIsSkipped", Concat({Wide("A"), Bytes{0, 0, 0x42, 0}, Bytes(4, 0)}), {}, false, 0,
                 {u"A"}, 1, 0},
        ScanCase{"WideScanStopsAtTheSectorEnd", Wide(std::string(300, 'w')), {}, false, 1024, {kFullSector}, 0, 0},
        ScanCase{"WideStretchRunningPastTheFileEnds", Wide("xyz"), {}, false, 512, {u"xyz"}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scanner, SegmentsAreCutAtTheLongestTypedLength)
{
    // A chunk longer than one segment may hold: every byte is typed, in
    // pieces of at most the segment length.
    Bytes image(kSector, 0x5A);
    // The chunk is kMaxSegmentBytes plus 100 bytes of 'q', so at least one cut is needed; only the
    // first piece's size is checked.
    image.resize(kSector + textrecovery::kMaxSegmentBytes + 100, 'q');
    ScanTextChunk(engine, image, true, image.size() - kSector, 1);

    const Texts typed = Typed();
    ASSERT_FALSE(typed.empty());
    EXPECT_LE(typed[0].size(), textrecovery::kMaxSegmentBytes);
}

TEST_F(Scanner, CancelFinishesTheDocumentAndStops)
{
    // Cleared before the scan starts: nothing may be typed, yet the document must still be saved
    // and closed exactly once each.
    g_repairRunning.store(0);
    const Bytes image = Concat({Bytes(kSector, 'x'), FromText("abc\0")});
    ScanTextChunk(engine, image, true, 4, 1);

    EXPECT_TRUE(Typed().empty());
    EXPECT_EQ(fake.Journal().Count("Document", "SaveAs"), 1u);
    EXPECT_EQ(fake.Journal().Count("Document", "Close"), 1u);
}

TEST_F(Scanner, ASectorBeyondTheImageTypesNothing)
{
    // Two sectors only: sector 2 begins exactly at the image's end, and UINT64_MAX / 2 times 512
    // would not fit in 64 bits, so offsets are tested both just past and far past the file.
    const Bytes image = FromText(std::string(kSector * 2, 'x'));
    for (const bool byteMode : {true, false}) {
        ScanTextChunk(engine, image, byteMode, kSector, 2);
        ScanTextChunk(engine, image, byteMode, kSector, 1000);
        ScanTextChunk(engine, image, byteMode, kSector, UINT64_MAX / 2);
    }
    EXPECT_TRUE(Typed().empty());
}

// The sector-by-sector strategy decides each sector's width on its own: a
// document of several scripts keeps 8-bit and 16-bit pieces side by side.
// An 8-bit piece that ends inside its sector, zeros behind it, is still
// read as 8-bit text, not as ideographs.
TEST_F(Scanner, EachSectorIsReadInItsOwnWidth)
{
    std::string english;
    while (english.size() < 383)
        english += "Set a profile to an agent\x13 XE \"Set Profile\" \x15 and register contents. ";
    // 383 bytes of 8-bit text at sector 3 (offset 1536); padding to 2048 leaves 129 zero bytes
    // behind it inside the same sector.
    english.resize(383);
    Bytes image(3 * kSector, 0x5A);
    const Bytes narrow = FromText(english);
    image.insert(image.end(), narrow.begin(), narrow.end());
    image.resize(4 * kSector, 0);
    // The 16-bit text starts at sector 4 (offset 2048) and zeros fill the image to 6 sectors, 3072
    // bytes.
    const Bytes wide = Wide("Select an agent to be used.\r");
    image.insert(image.end(), wide.begin(), wide.end());
    image.resize(6 * kSector, 0);

    RecoverUnicodeText(engine, image, image.size());

    // The typed pieces are joined, since this test checks only that each sector's text arrives
    // readable, not where it was cut.
    std::u16string typed;
    for (const auto& text : Typed())
        typed += text;
    EXPECT_NE(typed.find(u"Set a profile to an agent"), std::u16string::npos) << "the 8-bit sector";
    EXPECT_NE(typed.find(u"Select an agent to be used."), std::u16string::npos) << "the 16-bit sector";
}

// The segment typer on its own: the code page, the NUL end and the cuts.
struct SegmentCase {
    const char* name;
    Bytes image;
    std::uint64_t offset;
    std::uint64_t length;
    bool byteMode;
    // The expected return of Type: true when the offset lies within the image or at its end, false
    // beyond it.
    bool inside;
    std::u16string text;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SegmentCases : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentCases, TypesWhatTheBytesHold)
{
    const SegmentCase& c = GetParam();
    fakeword::FakeWord fake;
    CEzWordAutomation word;
    ASSERT_EQ(word.AddDocument(true), 0);
    TextSegmentTyper typer;

    // Offset 3 in a 3-byte image still returns true and types nothing; offset 4 returns false.
    EXPECT_EQ(typer.Type(&word, c.image, c.offset, c.length, c.byteMode), c.inside);

    const auto calls = fake.Journal().CallsOf("Selection", "TypeText");
    // An empty expectation means no TypeText call at all, not a call carrying empty text.
    if (c.text.empty()) {
        EXPECT_TRUE(calls.empty());
    } else {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args.at(0).text, c.text);
    }
}

// In 16-bit mode the bytes 3A 04 are read little-endian as U+043A, a length of 3 keeps only the
// one whole character, and two zero bytes end the text.
INSTANTIATE_TEST_SUITE_P(
    Table, SegmentCases,
    ::testing::Values(SegmentCase{"EightBit", FromText("xxHello"), 2, 5, true, true, u"Hello"},
                      SegmentCase{"EndsAtTheFirstNul", FromText("ab\0cd"), 0, 5, true, true, u"ab"},
                      SegmentCase{"CutAtTheFileEnd", FromText("abcdef"), 3, 1000, true, true, u"def"},
                      SegmentCase{"AtTheFileEndIsEmpty", FromText("abc"), 3, 10, true, true, u""},
                      SegmentCase{"BeyondTheFileIsRefused", FromText("abc"), 4, 1, true, false, u""},
                      SegmentCase{"SixteenBit", Concat({Wide("Hi"), Bytes{0x3A, 0x04}}), 0, 6, false, true,
                                  u"Hi\u043A"},
                      SegmentCase{"SixteenBitOddByteDropped", Wide("Hi"), 0, 3, false, true, u"H"},
                      SegmentCase{"SixteenBitEndsAtNul", Concat({Wide("a"), Bytes{0, 0}, Wide("b")}), 0, 6, false,
                                  true, u"a"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
