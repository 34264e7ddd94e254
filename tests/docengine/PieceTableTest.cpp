// The check that tells whether the office can read a document's text
// through its piece table: real documents pass, each kind of destruction
// fails.
#include "docengine/PieceTable.h"
#include "docengine/LiveDocument.h"
#include "docengine/LostFibText.h"
#include "docengine/Word6Text.h"

#include <gtest/gtest.h>

#include <functional>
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

// A WordDocument of 4096 bytes with ccpText 100, and a table stream whose
// CLX at 64 holds an empty property run and two pieces: 60 8-bit characters at
// 0x400 and 40 16-bit characters at 0x800.
struct Document {
    Bytes wordDocument = Bytes(4096, 0);
    Bytes table = Bytes(512, 0);

    Document()
    {
        Put32(wordDocument, 0x4C, 100);
        Put32(wordDocument, 0x1A2, 64);
        const std::uint32_t lcbPlc = 4 * 3 + 8 * 2;
        Put32(wordDocument, 0x1A6, 3 + 5 + lcbPlc);
        table[64] = 0x01;  // an empty property run
        table[67] = 0x02;
        Put32(table, 68, lcbPlc);
        Put32(table, 72, 0);
        Put32(table, 76, 60);
        Put32(table, 80, 100);
        Put32(table, 84 + 2, (0x400 * 2) | 0x40000000);
        Put32(table, 92 + 2, 0x800);
    }
    bool Holds() const { return wordfile::PieceTableHolds(wordDocument, table); }
};

// The corpus's Word 97 documents, each with its live document as the
// directory leads to it.
struct CorpusDocument {
    std::string name;
    Bytes file;
    wordfile::LiveDocument live;
};

std::vector<CorpusDocument> Word97CorpusDocuments()
{
    std::vector<CorpusDocument> documents;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc" || entry.name.rfind("doc/", 0) != 0)
            continue;
        Bytes file = testsupport::ReadFileBytes(entry.file);
        auto live = wordfile::FindLiveDocument(file);
        if (!live) {
            ADD_FAILURE() << entry.name << ": no live document";
            continue;
        }
        if (live->family == wordfile::FibFamily::Word97)
            documents.push_back({entry.name, std::move(file), std::move(*live)});
    }
    return documents;
}

TEST(PieceTable, HoldsOnlyWhileEveryPartChecksOut)
{
    EXPECT_TRUE(Document().Holds());
    struct Case {
        const char* what;
        std::function<void(Document&)> damage;
    };
    const Case cases[] = {
        {"the table stream is zeroed", [](Document& d) { std::fill(d.table.begin(), d.table.end(), 0); }},
        {"the CLX lies beyond the table stream", [](Document& d) { Put32(d.wordDocument, 0x1A2, 500); }},
        {"no CLX length", [](Document& d) { Put32(d.wordDocument, 0x1A6, 0); }},
        {"the piece table's length is off", [](Document& d) { Put32(d.table, 68, 27); }},
        {"the first piece does not start at 0", [](Document& d) { Put32(d.table, 72, 1); }},
        {"the pieces go backwards", [](Document& d) { Put32(d.table, 76, 120); }},
        {"a piece lies past WordDocument", [](Document& d) { Put32(d.table, 92 + 2, 4050); }},
        {"the pieces cover less than the main story", [](Document& d) { Put32(d.wordDocument, 0x4C, 101); }},
        {"WordDocument is too short for the FIB", [](Document& d) { d.wordDocument.resize(0x1A0); }},
        {"the table stream is empty", [](Document& d) { d.table.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document;
        c.damage(document);
        EXPECT_FALSE(document.Holds());
    }
}

// What a reader sees of the main story: the 8-bit piece and the 16-bit one
// read as they lie, field codes and control marks left out.
TEST(PieceTable, CountsTheCharactersAReaderSees)
{
    Document document;
    auto put8 = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), document.wordDocument.begin() + static_cast<std::ptrdiff_t>(at));
    };
    auto put16 = [&](std::size_t at, const std::u16string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            document.wordDocument[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
            document.wordDocument[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        }
    };
    // 60 8-bit characters: a hyperlink field with a 4-character result,
    // then text up to a paragraph mark, and an empty paragraph.
    std::string first = std::string("\x13 HYPERLINK \"http://a.b\" \x14") + "link" + "\x15";
    const std::size_t firstText = 58 - first.size();
    first += std::string(firstText, 'x') + "\r\r";
    ASSERT_EQ(first.size(), 60u);
    put8(0x400, first);
    // 40 16-bit characters: a field without a result, nested in one with,
    // and text; the last 10 characters lie beyond ccpText.
    std::u16string second = u"\x13 IF \x13 PAGE \x15 \x14yes\x15";
    const std::size_t secondText = 30 - second.size();
    second += std::u16string(secondText, u'y');
    second += std::u16string(10, u'z');
    ASSERT_EQ(second.size(), 40u);
    put16(0x800, second);
    Put32(document.wordDocument, 0x4C, 90);
    const auto story = wordfile::ShownMainStory(document.wordDocument, document.table);
    ASSERT_TRUE(story);
    EXPECT_EQ(story->characters, 4 + firstText + 3 + secondText);
    EXPECT_EQ(story->paragraphs, 2u) << "the empty paragraph is not counted, the open last one is";

    Put32(document.table, 92 + 2, 4050);  // a piece past WordDocument: nothing to count
    EXPECT_FALSE(wordfile::ShownMainStory(document.wordDocument, document.table));
}

// A flipped character position or offset spoils the pieces it bounds, not
// the table: the office still reads the rest, so the story is counted
// without them, up to a tenth of the pieces.
TEST(PieceTable, AFewDamagedPiecesAreReadAround)
{
    // 20 pieces of 10 8-bit characters each, "aaaaaaaaa\r", at 0x400 on.
    constexpr std::uint32_t kPieces = 20;
    Bytes wordDocument(4096, 0), table(512, 0);
    Put32(wordDocument, 0x4C, 10 * kPieces);
    Put32(wordDocument, 0x1A2, 0);
    const std::uint32_t lcbPlc = 4 * (kPieces + 1) + 8 * kPieces;
    Put32(wordDocument, 0x1A6, 5 + lcbPlc);
    table[0] = 0x02;
    Put32(table, 1, lcbPlc);
    for (std::uint32_t i = 0; i <= kPieces; ++i)
        Put32(table, 5 + 4 * i, 10 * i);
    for (std::uint32_t i = 0; i < kPieces; ++i) {
        Put32(table, 5 + 4 * (kPieces + 1) + 8 * i + 2, ((0x400 + 10 * i) * 2) | 0x40000000);
        std::fill_n(wordDocument.begin() + 0x400 + 10 * i, 9, std::uint8_t{'a'});
        wordDocument[0x400 + 10 * i + 9] = '\r';
    }
    ASSERT_TRUE(wordfile::PieceTableHolds(wordDocument, table));
    EXPECT_EQ(wordfile::ShownMainStory(wordDocument, table)->characters, 9u * kPieces);

    // One position flipped: the two pieces it bounds are left out.
    Put32(table, 5 + 4 * 7, 0x10000046);
    EXPECT_FALSE(wordfile::PieceTableHolds(wordDocument, table));
    const auto story = wordfile::ShownMainStory(wordDocument, table);
    ASSERT_TRUE(story);
    EXPECT_EQ(story->characters, 9u * (kPieces - 2));
    EXPECT_EQ(story->paragraphs, kPieces - 2);

    // Two more: six pieces, more than a tenth, and the table is not read.
    Put32(table, 5 + 4 * 12, 0x20000000);
    Put32(table, 5 + 4 * 16, 0x30000000);
    EXPECT_FALSE(wordfile::ShownMainStory(wordDocument, table));
}

// Every intact Word 97 document of the corpus passes.
TEST(PieceTable, HoldsInEveryIntactCorpusDocument)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto documents = Word97CorpusDocuments();
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        EXPECT_TRUE(wordfile::PieceTableHolds(document.live.WordDocument(), document.live.Table()));
    }
    EXPECT_EQ(documents.size(), 65u);
}

// With the FIB lost, the piece table is searched for in the table stream:
// found wherever it lies, and its text read as the document's; a table that
// leads outside WordDocument or to no text is not one.
TEST(PieceTable, IsFoundWithoutTheFib)
{
    const auto withText = [] {
        Document d;
        std::fill_n(d.wordDocument.begin() + 0x400, 60, std::uint8_t{'a'});
        d.wordDocument[0x400 + 59] = '\r';
        for (std::size_t i = 0; i < 40; ++i)
            d.wordDocument[0x800 + 2 * i] = i + 1 == 40 ? '\r' : 'b';
        std::fill_n(d.wordDocument.begin(), 512, std::uint8_t{0});  // the FIB's sector
        return d;
    };
    const std::u16string text = std::u16string(59, u'a') + u"\r" + std::u16string(39, u'b') + u"\r";
    {
        const Document d = withText();
        const auto pieces = wordfile::SearchPieceTable(d.wordDocument, d.table);
        ASSERT_TRUE(pieces);
        ASSERT_EQ(pieces->size(), 2u);
        EXPECT_EQ(wordfile::PieceText(d.wordDocument, *pieces), text);
    }
    {
        // A block of the text zeroed (with the FIB, as a lost first block
        // takes both): what is left of the text still leads to the table.
        Document d = withText();
        std::fill_n(d.wordDocument.begin() + 0x400, 60, std::uint8_t{0});
        const auto pieces = wordfile::SearchPieceTable(d.wordDocument, d.table);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(wordfile::PieceText(d.wordDocument, *pieces), std::u16string(60, u'\0') + text.substr(60));
    }
    struct Case {
        const char* what;
        std::function<void(Document&)> change;
        bool found;
    };
    const Case cases[] = {
        {"it lies elsewhere in the stream, behind bytes like its own start",
         [](Document& d) {
             Bytes moved(d.table.begin() + 67, d.table.begin() + 67 + 5 + 28);
             std::fill(d.table.begin(), d.table.end(), std::uint8_t{0x02});
             std::copy(moved.begin(), moved.end(), d.table.begin() + 300);
         },
         true},
        {"an older, shorter table lies before it",
         [](Document& d) {
             // One 8-bit piece of 20 characters at 0x400, the older save's.
             d.table[8] = 0x02;
             Put32(d.table, 9, 16);
             Put32(d.table, 13, 0);
             Put32(d.table, 17, 20);
             Put32(d.table, 21 + 2, (0x400 * 2) | 0x40000000);
         },
         true},
        {"a piece lies past WordDocument", [](Document& d) { Put32(d.table, 92 + 2, 4050); }, false},
        {"the pieces go backwards", [](Document& d) { Put32(d.table, 76, 120); }, false},
        {"its text is not text", [](Document& d) { std::fill_n(d.wordDocument.begin() + 0x400, 60, std::uint8_t{6}); },
         false},
        {"the table stream is zeroed", [](Document& d) { std::fill(d.table.begin(), d.table.end(), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document d = withText();
        c.change(d);
        const auto pieces = wordfile::SearchPieceTable(d.wordDocument, d.table);
        ASSERT_EQ(pieces.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(wordfile::PieceText(d.wordDocument, *pieces), text);
        }
    }
}

// A fast save leaves its older tables in the table stream; the live one is
// the one the FIB still places, even one field off its own length, and
// never an older save's that happens to reach farther.
TEST(PieceTable, TheLiveTableIsTheOneTheFibPlaces)
{
    const auto withOlderTable = [] {
        Document d;
        std::fill_n(d.wordDocument.begin() + 0x400, 60, std::uint8_t{'a'});
        for (std::size_t i = 0; i < 40; ++i)
            d.wordDocument[0x800 + 2 * i] = 'b';
        std::fill_n(d.wordDocument.begin() + 0xC00, 100, std::uint8_t{'o'});
        // An older save's table at 300: one 8-bit piece of 100 characters at
        // 0xC00, reaching farther into WordDocument than the live one.
        d.table[300] = 0x02;
        Put32(d.table, 301, 16);
        Put32(d.table, 305, 0);
        Put32(d.table, 309, 100);
        Put32(d.table, 313 + 2, (0xC00 * 2) | 0x40000000);
        return d;
    };
    {
        // The FIB's lcbClx damaged: its fcClx still leads to the live table.
        Document d = withOlderTable();
        Put32(d.wordDocument, 0x1A6, 9999);
        EXPECT_FALSE(d.Holds());
        const auto place = wordfile::SearchClx(d.wordDocument, d.table);
        ASSERT_TRUE(place);
        // The live Pcdt at 67 (no piece names the empty run before it), not
        // the older one at 300.
        EXPECT_EQ(place->offset, 67u);
        EXPECT_EQ(place->length, 5u + 28);
    }
    {
        // The Pcdt's own length field damaged by one bit: read around with
        // the length the FIB gives, and mended for the office.
        Document d = withOlderTable();
        Put32(d.table, 68, 28 ^ 1);
        EXPECT_FALSE(d.Holds());
        const auto mend = wordfile::PcdtLengthOff(d.wordDocument, d.table);
        ASSERT_TRUE(mend);
        EXPECT_EQ(mend->offset, 68u);
        EXPECT_EQ(mend->value, 28u);
        const auto pieces = wordfile::FibPiecesPastEnd(d.wordDocument, d.table);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(wordfile::PieceText(d.wordDocument, *pieces), std::u16string(60, u'a') + std::u16string(40, u'b'));
        Put32(d.table, 68, mend->value);
        EXPECT_TRUE(d.Holds());
        EXPECT_FALSE(wordfile::PcdtLengthOff(d.wordDocument, d.table));
    }
    {
        // Without a FIB that places it, the table reaching farthest.
        Document d = withOlderTable();
        Put32(d.wordDocument, 0x1A2, 0);
        const auto pieces = wordfile::SearchPieceTable(d.wordDocument, d.table);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(pieces->size(), 1u);
    }
}

// Every Word 97 document of the corpus with its FIB's sector zeroed: the
// text found without the FIB is the text its own piece table leads to.
TEST(PieceTable, TheCorpusTextComesBackWithoutTheFib)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto documents = Word97CorpusDocuments();
    std::size_t same = 0;
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const auto& live = document.live;
        const auto wordDocumentSectors = cfbread::StreamSectors(live.directory, document.file, live.wordDocumentEntry);
        ASSERT_FALSE(wordDocumentSectors.empty());
        // The text as the intact FIB's piece table gives it.
        const auto pieces = wordfile::FibPieces(live.WordDocument(), live.Table());
        ASSERT_TRUE(pieces);
        const std::u16string expected = wordfile::TextAsRead(wordfile::PieceText(live.WordDocument(), *pieces));

        Bytes file = document.file;
        const std::size_t sectorBytes = live.directory.sectorBytes;
        const std::size_t fib = (std::size_t{wordDocumentSectors.front()} + 1) * sectorBytes;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(fib), sectorBytes, std::uint8_t{0});
        const std::u16string found = wordfile::LostFibText(file);
        if (found == expected)
            ++same;
        else
            ADD_FAILURE() << "found " << found.size() << " characters, expected " << expected.size();
    }
    EXPECT_EQ(documents.size(), 65u);
    EXPECT_EQ(same, documents.size());
}

// The FIB's own place of the CLX damaged: the search finds where the CLX
// lies, property runs in front of it included, in every corpus document.
TEST(PieceTable, TheCorpusClxIsFoundWhereItsFibLostItsPlace)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto documents = Word97CorpusDocuments();
    int withRuns = 0;
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const auto wordDocument = document.live.WordDocument();
        const std::uint64_t fcClx = ReadInt(wordDocument, 0x1A2, false, true).value_or(0);
        const std::uint64_t lcbClx = ReadInt(wordDocument, 0x1A6, false, true).value_or(0);
        const auto found = wordfile::SearchClx(wordDocument, document.live.Table());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->offset, fcClx);
        EXPECT_EQ(found->length, lcbClx);
        withRuns += document.live.Table()[fcClx] == 0x01 ? 1 : 0;
    }
    EXPECT_EQ(documents.size(), 65u);
    EXPECT_GT(withRuns, 0) << "no corpus document has property runs in front of its piece table";
}

}  // namespace
