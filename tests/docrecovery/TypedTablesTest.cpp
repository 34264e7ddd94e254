// Tables of real documents through the text strategies, without the office:
// the corpus documents with their table stream destroyed (and cut short)
// are repaired against the fake Word, which takes the typed document's
// pieces in (Selection.InsertFile) as the office does, and the document it
// ends up holding is compared with the intact document's own structure:
// its tables, rows and cells, read through its piece table and its
// paragraph properties. The paragraph property pages found by their shape
// are checked against the pages the intact table stream names.
#include "CompoundDamage.h"
#include "docengine/DocRecoveryEngine.h"
#include "docengine/LiveDocument.h"
#include "docengine/ParagraphMarks.h"
#include "docengine/PieceTable.h"
#include "docengine/TextRecovery.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "platform/TempFolder.h"
#include "word/EzWordAutomation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;

constexpr std::uint64_t kCcpText = 0x4C;            // in the FIB
constexpr std::uint64_t kFcPlcfBtePapx = 0x102;     // and its length behind it

struct Structure {
    std::size_t tables = 0;
    std::size_t rows = 0;
    std::size_t cells = 0;
    std::size_t paragraphs = 0;  // of the body (not in cells), those holding text
};

std::string Show(const Structure& s)
{
    return std::to_string(s.tables) + " tables, " + std::to_string(s.rows) + " rows, " + std::to_string(s.cells) +
           " cells, " + std::to_string(s.paragraphs) + " paragraphs";
}

// The main story's tables as the intact document has them: its text
// through the piece table, its paragraphs' properties through the pages the
// table stream names.
std::optional<Structure> IntactStructure(const Bytes& file)
{
    const auto live = wordfile::FindLiveDocument(file);
    if (!live || live->family != wordfile::FibFamily::Word97 || !live->tableFound)
        return std::nullopt;
    const auto pieces = wordfile::FibPieces(live->WordDocument(), live->Table());
    const auto ccpText = ReadInt(live->WordDocument(), kCcpText, false, true);
    if (!pieces || !ccpText)
        return std::nullopt;
    const auto marks = wordfile::ParagraphMarks::Find(live->WordDocument(), live->Data(), nullptr);
    Structure structure;
    bool inTable = false;
    bool text = false;  // the paragraph under way holds a character that shows
    for (const auto& piece : *pieces) {
        const std::uint64_t width = piece.eightBit ? 1 : 2;
        for (std::uint32_t cp = piece.from; cp < piece.to && cp < *ccpText; ++cp) {
            const std::uint64_t fc = piece.offset + (cp - piece.from) * width;
            const auto c = ReadInt(live->WordDocument(), fc, false, false);
            if (!c)
                return std::nullopt;
            const std::uint32_t ch = piece.eightBit ? (*c & 0xFF) : *c;
            if (ch != 0x0D && ch != 0x07 && ch != 0x0C) {
                text = text || ch > 0x20;
                continue;
            }
            const wordfile::ParagraphMark* mark = marks.Holding(fc);
            const bool table = mark && mark->inTable;
            structure.tables += table && !inTable ? 1 : 0;
            inTable = table;
            if (ch == 0x07 && mark && mark->rowEnd)
                ++structure.rows;
            else if (ch == 0x07)
                ++structure.cells;
            else if (!table && text)
                ++structure.paragraphs;
            text = false;
        }
    }
    return structure;
}

// The pages of paragraph properties the intact table stream names
// (PlcfBtePapx: the page numbers behind the runs' limits).
std::set<std::uint32_t> NamedPages(const wordfile::LiveDocument& live)
{
    std::set<std::uint32_t> pages;
    const auto at = ReadInt(live.WordDocument(), kFcPlcfBtePapx, false, true);
    const auto length = ReadInt(live.WordDocument(), kFcPlcfBtePapx + 4, false, true);
    if (!at || !length || *length < 12)
        return pages;
    const std::uint64_t count = (*length - 4) / 8;
    for (std::uint64_t i = 0; i < count; ++i)
        if (const auto page = ReadInt(live.Table(), *at + 4 * (count + 1) + 4 * i, false, true))
            pages.insert(*page & 0x3FFFFF);
    return pages;
}

struct TypedDocument {
    Structure structure;
    std::size_t pieces = 0;
    std::vector<std::u16string> paragraphs;
};

// The damaged bytes repaired against a fake Word that takes files; the
// typed document (the one the engine added) as it ends.
std::optional<TypedDocument> Typed(const Bytes& damaged)
{
    testsupport::ScratchDir scratch;
    const char* old = std::getenv("TMPDIR");
    const std::string before = old ? old : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    std::optional<TypedDocument> typed;
    {
        fakeword::FakeWord fake;
        fake.SetTakesFiles(true);
        fake.Journal().SetKeepFilter([](const fakeword::Call& call) { return call.member == "InsertFile"; });
        g_repairRunning.store(1);
        CDocRecoveryEngine* engine = CreateJobDocEngine();
        engine->Repair(damaged);
        DestroyDocEngine();
        for (const auto& document : fake.Documents()) {
            if (document.openedFrom)
                continue;
            TypedDocument result;
            for (const auto& table : document.model.Tables()) {
                ++result.structure.tables;
                result.structure.rows += table.rows.size();
                for (const auto& row : table.rows)
                    result.structure.cells += row.size();
            }
            result.paragraphs = document.model.Paragraphs();
            for (const auto& paragraph : result.paragraphs)
                result.structure.paragraphs +=
                    std::any_of(paragraph.begin(), paragraph.end(), [](char16_t c) { return c > 0x20; }) ? 1 : 0;
            result.pieces = fake.Journal().Count("Selection", "InsertFile");
            typed = result;
        }
    }
    if (old)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
    g_repairRunning.store(0);
    return typed;
}

// ---- a paragraph property page made here ----------------------------------

// 8-bit text at WordDocument offset 0x400, and a paragraph property page
// behind it that puts each of its paragraphs (ending at `ends`) in a table
// or not, at a row's end or not.
struct TableParagraph {
    std::string text;  // ending with its mark
    bool inTable;
    bool rowEnd;
};

Bytes WordDocumentWithPage(const std::vector<TableParagraph>& paragraphs)
{
    constexpr std::size_t kText = 0x400, kPage = 0x800;
    Bytes wordDocument(kPage + 512, 0);
    std::size_t at = kText;
    std::vector<std::uint32_t> ends = {static_cast<std::uint32_t>(kText)};
    for (const auto& paragraph : paragraphs) {
        std::copy(paragraph.text.begin(), paragraph.text.end(), wordDocument.begin() + static_cast<std::ptrdiff_t>(at));
        at += paragraph.text.size();
        ends.push_back(static_cast<std::uint32_t>(at));
    }
    std::uint8_t* page = wordDocument.data() + kPage;
    const auto put32 = [](std::uint8_t* to, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            to[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (std::size_t i = 0; i < ends.size(); ++i)
        put32(page + 4 * i, ends[i]);
    const std::size_t runs = paragraphs.size();
    page[511] = static_cast<std::uint8_t>(runs);
    // The property lists from the page's end down: a zero, the size in
    // words, the style, then the sprms.
    std::size_t free = 510;
    for (std::size_t i = 0; i < runs; ++i) {
        if (!paragraphs[i].inTable)
            continue;
        std::vector<std::uint8_t> list = {0, 0, 0x16, 0x24, 1};  // istd 0, sprmPFInTable
        if (paragraphs[i].rowEnd)
            list.insert(list.end(), {0x17, 0x24, 1});  // sprmPFTtp
        if (list.size() % 2)
            list.push_back(0);
        free = (free - list.size() - 2) & ~std::size_t{1};
        page[free] = 0;
        page[free + 1] = static_cast<std::uint8_t>(list.size() / 2);
        std::copy(list.begin(), list.end(), page + free + 2);
        page[4 * (runs + 1) + 13 * i] = static_cast<std::uint8_t>(free / 2);
    }
    return wordDocument;
}

// A cell mark in front of a row's mark is an empty cell, not a row's end,
// where the paragraph properties say so; and text in front of a table that
// is no cell stays out of it.
TEST(TypedTables, EmptyCellsAndTheirRowsAsTheParagraphPagesSay)
{
    const Bytes wordDocument = WordDocumentWithPage({
        {"Lead\r", false, false},
        {"A\x07", true, false},
        {"\x07", true, false},
        {"B\x07", true, false},
        {"\x07", true, true},
        {"C\x07", true, false},
        {"\x07", true, false},
        {"D\x07", true, false},
        {"\x07", true, true},
        {"Between\r", false, false},
        {"E\x07", true, false},
        {"\x07", true, true},
        {"After\r", false, false},
    });
    const auto marks = wordfile::ParagraphMarks::Find(wordDocument, {}, nullptr);
    ASSERT_EQ(marks.All().size(), 13u);
    EXPECT_TRUE(marks.All()[4].rowEnd);
    EXPECT_FALSE(marks.All()[2].rowEnd);

    // The image as the engine reads it: WordDocument behind a sector.
    Bytes image(512, 0);
    image.insert(image.end(), wordDocument.begin(), wordDocument.end());
    fakeword::FakeWord fake;
    CEzWordAutomation word;
    ASSERT_EQ(word.AddDocument(true), 0);
    g_repairRunning.store(1);
    CDocRecoveryEngine engine{fs::path(), g_repairRunning};
    engine.m_pWord = &word;
    engine.State().paragraphMarks = marks;
    ScanTextChunk(engine, image, true, 0x7E00, 3);
    g_repairRunning.store(0);

    const auto model = fake.LastDocument()->model;
    const auto tables = model.Tables();
    ASSERT_EQ(tables.size(), 2u);
    using Rows = std::vector<std::vector<std::u16string>>;
    EXPECT_EQ(tables[0].rows, (Rows{{u"A", u"", u"B"}, {u"C", u"", u"D"}}));
    EXPECT_EQ(tables[1].rows, (Rows{{u"E"}}));
    // The text behind a table is the paragraph below it.
    EXPECT_EQ(model.Paragraphs(), (std::vector<std::u16string>{u"Lead", u"Between", u"After", u""}));
}

// Documents whose tables lie in the main story, in 8-bit text and in
// 16-bit text read sector by sector, the text strategies reading all of it.
const std::vector<std::string> kTableDocuments = {
    "doc/poi_53446.doc",       "doc/poi_aioob-tap.doc",           "doc/poi_headerfooterproblematic.doc",
    "doc/poi_bug47286.doc",    "doc/poi_53379.doc",               "doc/abiword_12353-beleidsplan.doc",
    "doc/poi_parentinvguid.doc",
};

TEST(TypedTables, PagesFoundByTheirShapeAreThePagesTheTableStreamNames)
{
    QUORVEL_REQUIRE_CORPUS();
    for (const std::string& doc : kTableDocuments) {
        SCOPED_TRACE(doc);
        const Bytes file = testsupport::ReadFileBytes(testsupport::CorpusDir() / doc);
        const auto live = wordfile::FindLiveDocument(file);
        ASSERT_TRUE(live);
        const auto found = wordfile::ParagraphMarks::Find(live->WordDocument(), live->Data(), nullptr).Pages();
        const auto named = NamedPages(*live);
        std::printf("%-44s pages named %3zu found %3zu\n", doc.c_str(), named.size(), found.size());

        EXPECT_EQ(std::set<std::uint32_t>(found.begin(), found.end()), named);
    }
}

// Table stream destroyed, and the file cut short as well: the paragraph
// property pages in WordDocument give every row its own cells and every
// table its rows. The body's paragraphs are the main story's, and those of
// the stories behind it (headers, notes) that the text strategies read on.
TEST(TypedTables, TablesComeBackWithTheirRowsAndCells)
{
    QUORVEL_REQUIRE_CORPUS();
    for (const std::string& doc : kTableDocuments) {
        const Bytes intact = testsupport::ReadFileBytes(testsupport::CorpusDir() / doc);
        const auto truth = IntactStructure(intact);
        ASSERT_TRUE(truth) << doc;
        Bytes damaged = intact;
        ASSERT_TRUE(DestroyTableStream(damaged)) << doc;
        for (const int kept : {100, 90}) {
            SCOPED_TRACE(doc + " cut at " + std::to_string(kept) + " %");
            Bytes bytes = damaged;
            bytes.resize(bytes.size() * static_cast<std::size_t>(kept) / 100);
            const auto typed = Typed(bytes);
            ASSERT_TRUE(typed);
            std::printf("%-40s %3d %%: intact %s | typed %s\n", doc.c_str(), kept, Show(*truth).c_str(),
                        Show(typed->structure).c_str());
            EXPECT_GE(typed->pieces, 2u);  // the pieces, then the rest
            EXPECT_GT(truth->tables, 0u);
            EXPECT_EQ(typed->structure.tables, truth->tables);
            EXPECT_EQ(typed->structure.rows, truth->rows);
            EXPECT_EQ(typed->structure.cells, truth->cells);
            EXPECT_GE(typed->structure.paragraphs, truth->paragraphs);
            EXPECT_LE(typed->structure.paragraphs, truth->paragraphs + truth->paragraphs / 20 + 2);
        }
    }
}

}  // namespace
