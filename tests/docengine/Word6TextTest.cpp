// Word 6/95 documents: found without their container, and their text read
// from WordDocument alone.
#include "docengine/Word6Text.h"
#include "docengine/CompoundDirectory.h"
#include "docengine/FibCandidates.h"
#include "docengine/LiveDocument.h"
#include "job/FileSignatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t kFcMin = 0x300;

// A Word 6 WordDocument saved whole: its text from 0x300 on, in the code
// page of `lid`.
Bytes Word6Document(const std::string& text, std::uint16_t lid, std::uint16_t flags = 0)
{
    Bytes document(kFcMin + text.size() + 0x200, 0);
    document[0] = 0xDC, document[1] = 0xA5;
    Put16(document, 2, 0x65);
    Put16(document, 6, lid);
    Put16(document, 0x0A, flags);
    Put32(document, 0x18, kFcMin);
    Put32(document, 0x1C, static_cast<std::uint32_t>(kFcMin + text.size()));
    Put32(document, 0x20, static_cast<std::uint32_t>(document.size()));
    Put32(document, 0x34, static_cast<std::uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), document.begin() + kFcMin);
    return document;
}

TEST(Word6Text, ReadsTheTextAsAPersonReadsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t lid;
        std::u16string expected;
    };
    const Case cases[] = {
        {"plain English", "Hello world\r", 0x409, u"Hello world\r"},
        {"Windows-1252 accents", "caf\xE9 \x93quoted\x94\r", 0x409, u"caf\u00E9 \u201Cquoted\u201D\r"},
        {"Russian in Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2\r", 0x419, u"\u041F\u0440\u0438\u0432\u0435\u0442\r"},
        {"Polish in Windows-1250", "\xB3\xF3\xBF\xEA\xB9\r", 0x415, u"\u0142\u00F3\u017C\u0119\u0105\r"},
        {"a field: its code left out, its result kept", "Page \x13 PAGE \x14"
                                                          "3\x15 of 9\r",
         0x409, u"Page 3 of 9\r"},
        {"a field without a result", "A\x13 TC \"x\" \x15"
                                     "B\r",
         0x409, u"AB\r"},
        {"nested fields", "<\x13 IF \x13 PAGE \x14"
                          "1\x15 = 1 \x14yes\x15>\r",
         0x409, u"<yes>\r"},
        {"table cells", "a\x07"
                        "b\x07\x07\r",
         0x409, u"a\tb\t\t\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wordfile::Word6DocumentText(Word6Document(c.bytes, c.lid)), c.expected);
    }
    // Not a Word 6 FIB: nothing.
    Bytes word97 = Word6Document("text\r", 0x409);
    word97[0] = 0xEC;
    EXPECT_TRUE(wordfile::Word6DocumentText(word97).empty());
}

// A fast-saved Word 6 document keeps its text in pieces anywhere in
// WordDocument, in the order its own piece table gives.
TEST(Word6Text, FollowsTheOwnPieceTableOfAFastSavedDocument)
{
    Bytes document = Word6Document("world\rHello ", 0x409, 0x0014);
    const std::size_t clx = document.size() - 0x100;
    // Two pieces: "Hello " (6 characters at 0x306), then "world\r" (at 0x300).
    const Bytes pieceTable = {0x02, 28, 0, 0, 0,                      // pcdt, lcb = 3*4 + 2*8
                              0, 0, 0, 0, 6, 0, 0, 0, 12, 0, 0, 0,    // cp 0, 6, 12
                              0, 0, 0x06, 0x03, 0, 0, 0, 0,           // piece 1 at 0x306
                              0, 0, 0x00, 0x03, 0, 0, 0, 0};          // piece 2 at 0x300
    std::copy(pieceTable.begin(), pieceTable.end(), document.begin() + static_cast<std::ptrdiff_t>(clx));
    Put32(document, 0x160, static_cast<std::uint32_t>(clx));
    Put32(document, 0x164, static_cast<std::uint32_t>(pieceTable.size()));
    EXPECT_EQ(wordfile::Word6DocumentText(document), u"Hello world\r");

    // A piece table that points outside WordDocument no longer holds: the
    // text is read as one run from fcMin.
    Put32(document, 0x160 + 0, static_cast<std::uint32_t>(clx));
    document[clx + 5 + 12 + 2 + 1] = 0x7F;
    EXPECT_EQ(wordfile::Word6DocumentText(document), u"world\rHello ");
}

// A Word 6 FIB is found where a Word 97 one would be; beside a Word 97
// FIB it is an older document embedded as an object, and loses.
TEST(Word6Text, AWord6FibIsACandidateButAWord97OneWins)
{
    Bytes file(64 * 512, 0);
    const Bytes word6 = Word6Document("Hello world\r", 0x409, 0x00F4);  // fifteen quick saves
    std::copy(word6.begin(), word6.end(), file.begin() + 512);
    auto best = wordfile::BestFibCandidate(file);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->family, wordfile::FibFamily::Word6);
    EXPECT_EQ(best->offset, 512u);
    EXPECT_EQ(best->mainChars, 12u);

    const std::size_t at = 32 * 512;
    file[at] = 0xEC, file[at + 1] = 0xA5;
    Put16(file, at + 2, 0xC1);
    Put16(file, at + 0x20, 14);
    Put16(file, at + 0x3E, 22);
    Put32(file, at + 0x40, 4096);
    best = wordfile::BestFibCandidate(file);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->family, wordfile::FibFamily::Word97);
    EXPECT_EQ(best->offset, at);

    // Text bounds that do not rise, or text that starts past the end of the
    // file: no candidate. A WordDocument longer than the file whose text
    // starts inside it is a file cut short, and is one.
    Bytes broken(64 * 512, 0);
    std::copy(word6.begin(), word6.end(), broken.begin() + 512);
    Put32(broken, 512 + 0x1C, 0x100);
    EXPECT_TRUE(wordfile::FindFibCandidates(broken).empty());
    Put32(broken, 512 + 0x1C, 0x400);
    Put32(broken, 512 + 0x20, 0x1000000);
    EXPECT_EQ(wordfile::FindFibCandidates(broken).size(), 1u);
    Put32(broken, 512 + 0x18, 0x1000000);
    Put32(broken, 512 + 0x1C, 0x1000000);
    EXPECT_TRUE(wordfile::FindFibCandidates(broken).empty());
}

TEST(Word6Text, CorpusDocumentsAreFoundAndReadWithoutTheirContainer)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc" || entry.name.rfind("doc/", 0) != 0)
            continue;
        Bytes file = testsupport::ReadFileBytes(entry.file);
        const auto live = wordfile::FindLiveDocument(file);
        if (!live || live->family != wordfile::FibFamily::Word6)
            continue;
        SCOPED_TRACE(entry.name);
        ++checked;
        const auto text = wordfile::Word6DocumentText(live->WordDocument());
        const std::uint32_t ccpText = live->WordDocument()[0x34] | live->WordDocument()[0x35] << 8 |
                                      live->WordDocument()[0x36] << 16 | live->WordDocument()[0x37] << 24;
        // Every story's characters, fields and all, less the field codes.
        EXPECT_GE(text.size(), ccpText * 9 / 10);
        struct Phrase {
            const char* file;
            std::u16string words;
        };
        const Phrase phrases[] = {
            {"poi_bug50955", u"\u041E\u041F\u0415\u0420\u0410\u0426\u0418\u042F \"\u0425\u0410\u041E\u0421\""},
            {"poi_cn.orthodox", u"Apostle James, Son of Zebedee"},
        };
        for (const Phrase& phrase : phrases)
            if (entry.name.find(phrase.file) != std::string::npos) {
                EXPECT_NE(text.find(phrase.words), std::u16string::npos) << "the text lacks a phrase it holds";
            }

        const auto sectors = cfbread::StreamSectors(live->directory, file, live->wordDocumentEntry);
        ASSERT_FALSE(sectors.empty());
        // The header and the directory gone: the live FIB is still found.
        const std::uint32_t directory = file[48] | file[49] << 8 | file[50] << 16 | file[51] << 24;
        std::fill_n(file.begin() + (std::uint64_t{directory} + 1) * 512, 512, 0);
        std::fill_n(file.begin(), 512, 0);
        EXPECT_TRUE(HoldsWordFib(file)) << "taken for a Word document without its header";
        const auto best = wordfile::BestFibCandidate(file);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->family, wordfile::FibFamily::Word6);
        EXPECT_EQ(best->offset, (std::uint64_t{sectors[0]} + 1) * 512);
    }
    EXPECT_EQ(checked, 3);
}

}  // namespace
