// The document's own text, story by story, read through its piece table:
// the yardstick every result is measured against.
#include "docengine/FibStories.h"
#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A WordDocument whose 8-bit text at 0x400 holds a main story, a footnote
// story and a text-box story, with the story lengths in the FIB; one piece
// leads to all of it.
struct StoryDocument {
    Bytes wordDocument = Bytes(2048, 0);
    std::vector<wordfile::Piece> pieces;

    StoryDocument(const std::string& main, const std::string& footnotes, const std::string& boxes)
    {
        Put32(wordDocument, 0x4C, static_cast<std::uint32_t>(main.size()));
        Put32(wordDocument, 0x50, static_cast<std::uint32_t>(footnotes.size()));
        Put32(wordDocument, 0x64, static_cast<std::uint32_t>(boxes.size()));
        const std::string all = main + footnotes + boxes + "\r";
        for (std::size_t i = 0; i < all.size(); ++i)
            wordDocument[0x400 + i] = static_cast<std::uint8_t>(all[i]);
        pieces.push_back({0, static_cast<std::uint32_t>(all.size()), 0x400, true});
    }
};

std::u16string Story(const wordfile::StoryReading& reading, wordfile::FibStory story)
{
    return reading.text[static_cast<std::size_t>(story)];
}

TEST(FibStories, EachStoryIsReadAsAReaderSeesIt)
{
    // A hyperlink's code goes and its result stays; a page number, which the
    // office works out afresh, goes with its code.
    const StoryDocument document("Main \x13 HYPERLINK \"x\" \x14see here\x15 text\r"
                                 "Page \x13 PAGE \x14" "7\x15 of it\r",
                                 "\x02 A note\r", "Box text\r");
    const auto reading = wordfile::ReadFibStories(document.wordDocument, document.pieces);
    ASSERT_TRUE(reading);
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Main), u"Main see here text Page  of it ");
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Footnotes), u"  A note ");
    EXPECT_EQ(Story(*reading, wordfile::FibStory::TextBoxes), u"Box text ");
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Headers), u"");
    EXPECT_EQ(reading->lost, 0u);
    EXPECT_FALSE(reading->endMissing);
    EXPECT_STREQ(wordfile::FibStoryName(wordfile::FibStory::TextBoxes), "text boxes");
}

TEST(FibStories, ZeroedTextAndTextPastTheEndAreCountedLost)
{
    // Text in a sector the disk gave back zeroed is lost; a few zeros of
    // the document's own, in a sector that holds more, are not.
    StoryDocument zeroed("One " + std::string(600, 'x') + " two\r", "", "");
    std::fill_n(zeroed.wordDocument.begin() + 0x400, 512, std::uint8_t{0});
    zeroed.wordDocument[0x600 + 20] = 0;
    auto reading = wordfile::ReadFibStories(zeroed.wordDocument, zeroed.pieces);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->promised, 609u);
    EXPECT_EQ(reading->lost, 512u);
    EXPECT_FALSE(reading->endMissing);

    // The file was cut 10 characters into the text: the rest is lost.
    StoryDocument cut("One two three four\r", "", "");
    cut.wordDocument.resize(0x400 + 10);
    reading = wordfile::ReadFibStories(cut.wordDocument, cut.pieces);
    ASSERT_TRUE(reading);
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Main).substr(0, 10), u"One two th");
    EXPECT_EQ(reading->lost, 9u);
    EXPECT_TRUE(reading->endMissing);
}

TEST(FibStories, PiecesThatStopShortOfTheStoriesLeaveTheLaterStoriesOut)
{
    StoryDocument document("Main text\r", "A footnote\r", "");
    // A damaged footnote count reaching far past the pieces costs the notes,
    // not the main text.
    Put32(document.wordDocument, 0x50, 100000);
    const auto reading = wordfile::ReadFibStories(document.wordDocument, document.pieces);
    ASSERT_TRUE(reading);
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Main), u"Main text ");
    EXPECT_EQ(Story(*reading, wordfile::FibStory::Footnotes), u"");
    EXPECT_EQ(reading->promised, 100010u);
    EXPECT_EQ(reading->lost, 100000u);
    // Pieces that do not cover the main story give no reading.
    std::vector<wordfile::Piece> shortPieces{{0, 4, 0x400, true}};
    EXPECT_FALSE(wordfile::ReadFibStories(document.wordDocument, shortPieces));
    EXPECT_FALSE(wordfile::ReadFibStories(document.wordDocument, {}));
}

// On every intact corpus document the stories read through the piece table
// cover what the FIB counts, and nothing of it is lost.
TEST(FibStories, EveryIntactCorpusDocumentIsReadWhole)
{
    QUORVEL_REQUIRE_CORPUS();
    std::size_t read = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc")
            continue;
        const Bytes file = testsupport::ReadFileBytes(entry.file);
        const auto live = wordfile::FindLiveDocument(file);
        if (!live || live->family != wordfile::FibFamily::Word97)
            continue;
        SCOPED_TRACE(entry.name);
        const auto pieces = wordfile::FibPiecesPastEnd(live->WordDocument(), live->Table());
        ASSERT_TRUE(pieces);
        const auto reading = wordfile::ReadFibStories(live->WordDocument(), *pieces);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->lost, 0u);
        EXPECT_FALSE(reading->endMissing);
        const auto lengths = wordfile::FibStoryLengths(live->WordDocument());
        ASSERT_TRUE(lengths);
        EXPECT_EQ(reading->promised, lengths->Total());
        ++read;
    }
    EXPECT_GE(read, 60u);
}

}  // namespace
