// Tables in the text strategies, against the recording fake Word: the calls
// the builder makes for each row (Tables.Add, the cell texts, the moves), the
// table the fake document ends up holding, the text around it, and the
// stretches that are not tables or end inside one.
#include "docengine/DocRecoveryEngine.h"
#include "docengine/TableBuilder.h"
#include "docengine/TextRecovery.h"
#include "CancellingWord.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "word/EzWordAutomation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Script = std::vector<std::string>;
using Rows = std::vector<std::vector<std::u16string>>;

constexpr std::uint64_t kSector = 512;

Bytes Narrow(const std::string& text) { return Bytes(text.begin(), text.end()); }

// UTF-16LE bytes of 8-bit text, control characters included.
Bytes Wide(const std::string& text)
{
    Bytes out;
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

Bytes Encode(const std::string& text, bool byteMode) { return byteMode ? Narrow(text) : Wide(text); }

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A Word document typed into by an engine, with the image placed so that
// the stretch under test starts at sector 1.
class Tables : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_repairRunning.store(1);
        ASSERT_EQ(word.AddDocument(true), 0);
        engine.m_pWord = &word;
    }
    void TearDown() override { g_repairRunning.store(0); }

    static Bytes Image(const Bytes& stretch)
    {
        Bytes image(kSector + stretch.size(), 0x5A);
        std::copy(stretch.begin(), stretch.end(), image.begin() + kSector);
        return image;
    }

    // The Word calls that shape the document, in order: "table 1x2",
    // "type <text>", "right", "down".
    Script Calls()
    {
        Script script;
        for (const auto& call : fake.Journal().Calls()) {
            if (call.Name() == "Tables.Add") {
                // Arguments arrive last first: ..., columns, rows, range.
                const auto n = call.args.size();
                script.push_back("table " + std::to_string(call.args[n - 2].number) + "x"
                                 + std::to_string(call.args[n - 3].number));
            } else if (call.Name() == "Selection.TypeText") {
                script.push_back("type " + Ascii(call.args.at(0).text));
            } else if (call.Name() == "Selection.MoveRight") {
                script.push_back("right");
            } else if (call.Name() == "Selection.MoveDown") {
                script.push_back("down");
            }
        }
        return script;
    }

    std::u16string AllTyped()
    {
        std::u16string all;
        for (const auto& call : fake.Journal().CallsOf("Selection", "TypeText"))
            all += call.args.at(0).text;
        return all;
    }

    fakeword::FakeDocumentModel Model() { return fake.LastDocument()->model; }

    Rows OnlyTable()
    {
        const auto tables = Model().Tables();
        EXPECT_EQ(tables.size(), 1u);
        return tables.empty() ? Rows{} : tables[0].rows;
    }

    fakeword::FakeWord fake;
    CEzWordAutomation word;
    CDocRecoveryEngine engine{workfiles::WorkFolder(), g_repairRunning, &JobEngineHost()};
};

// ---- tables typed from the text, 8-bit and 16-bit ------------------------

struct TableCase {
    const char* name;
    std::string text;      // in the text's own width; the stretch is its length
    Script calls;          // what reaches Word
    Rows table;            // the one table the document holds
    std::vector<std::u16string> paragraphs;  // the body's paragraphs, tables left out
    std::int32_t anchors;  // picture anchors met in the cells
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class TableCases : public Tables, public ::testing::WithParamInterface<std::tuple<TableCase, bool>> {};

TEST_P(TableCases, BuildsOneWordTableRowPerRow)
{
    const auto& [c, byteMode] = GetParam();
    const Bytes stretch = Encode(c.text, byteMode);
    ScanTextChunk(engine, Image(stretch), byteMode, stretch.size(), 1);

    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(OnlyTable(), c.table);
    EXPECT_EQ(Model().Paragraphs(), c.paragraphs);
    EXPECT_EQ(engine.State().anchorCount, c.anchors);
    EXPECT_EQ(engine.State().endMarks, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TableCases,
    ::testing::Combine(
        ::testing::Values(
            TableCase{"OneRowOfTwoCells",
                      "A\x07" "B\x07\x07\r\0"s,
                      {"table 1x2", "type A", "right", "type B", "right", "right", "down", "type \r"},
                      {{u"A", u"B"}},
                      {u"", u""},
                      0},
            TableCase{"TwoRowsJoinIntoOneTable",
                      "A\x07" "B\x07\x07" "C\x07" "D\x07\x07\r\0"s,
                      {"table 1x2", "type A", "right", "type B", "right", "right", "down", "table 1x2", "type C",
                       "right", "type D", "right", "right", "down", "type \r"},
                      {{u"A", u"B"}, {u"C", u"D"}},
                      {u"", u""},
                      0},
            TableCase{"TextBeforeAndAfter",
                      "Lead\rIntro\rA\x07" "B\x07\x07\rAfter\r\0"s,
                      {"type Lead\rIntro\r", "table 1x2", "type A", "right", "type B", "right", "right", "down",
                       "type \rAfter\r"},
                      {{u"A", u"B"}},
                      {u"Lead", u"Intro", u"", u"After", u""},
                      0},
            TableCase{"FieldResultAnchorBecomesTwoSpaces",
                      "A\x01\x14x\x07" "B\x07\x07\r\0"s,
                      {"table 1x2", "type A  x", "right", "type B", "right", "right", "down", "type \r"},
                      {{u"A  x", u"B"}},
                      {u"", u""},
                      0},
            TableCase{"FieldAndFootnoteCharactersBecomeSpaces",
                      "\x13P\x14" "1\x15\x07\x03\x04\x07\x07\r\0"s,
                      {"table 1x2", "type  P 1 ", "right", "type   ", "right", "right", "down", "type \r"},
                      {{u" P 1 ", u"  "}},
                      {u"", u""},
                      0},
            TableCase{"PictureAnchorSplitsTheCellText",
                      "A\x07" "B\x01" "C\x07\x07\r\0"s,
                      {"table 1x2", "type A", "right", "type B", "type C", "right", "right", "down", "type \r"},
                      {{u"A", u"BC"}},
                      {u"", u""},
                      1},
            TableCase{"ThirdMarkEndsAnEmptyCell",
                      "A\x07\x07\x07" "B\x07\x07\r\0"s,
                      {"table 1x2", "type A", "right", "right", "right", "down", "table 1x1", "type B", "right",
                       "right", "down", "type \r"},
                      {{u"A", u""}, {u"B"}},
                      {u"", u""},
                      0},
            TableCase{"EmptyFirstCell",
                      "P\r\r\x07" "B\x07\x07\r\0"s,
                      {"type P\r\r", "table 1x2", "right", "type B", "right", "right", "down", "type \r"},
                      {{u"", u"B"}},
                      {u"P", u"", u"", u""},
                      0}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_8bit" : "_16bit");
    });

// ---- stretches that are not tables, or end inside one ---------------------

struct PlainCase {
    const char* name;
    std::string text;
    std::uint64_t extraLength;  // the scan is told the stretch runs this much longer
    Rows table;                 // empty: no table at all
    std::uint32_t endMarks;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainCases : public Tables, public ::testing::WithParamInterface<std::tuple<PlainCase, bool>> {};

// Nothing typed twice, nothing lost: every character of the text (NULs and
// what follows them aside) reaches Word once, as cell text or as text.
TEST_P(PlainCases, EveryCharacterIsTypedOnce)
{
    const auto& [c, byteMode] = GetParam();
    const Bytes stretch = Encode(c.text, byteMode);
    ScanTextChunk(engine, Image(stretch), byteMode, stretch.size() + c.extraLength, 1);

    std::u16string expected = U16(c.text.substr(0, c.text.find('\0')));
    std::u16string typed = AllTyped();
    if (!c.table.empty()) {
        // Cell marks of built rows are not typed: compare without them.
        std::erase(expected, u'\x07');
        std::erase(typed, u'\x07');
    }
    EXPECT_EQ(typed, expected);
    const auto tables = Model().Tables();
    if (c.table.empty()) {
        EXPECT_TRUE(tables.empty());
    } else {
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].rows, c.table);
    }
    EXPECT_EQ(engine.State().endMarks, c.endMarks);
}

const std::string kSpread(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, PlainCases,
    ::testing::Combine(
        ::testing::Values(
            PlainCase{"MarksSpreadOver600Characters", "A\x07" + kSpread + "\x07" "B\r\0\0\0"s, 0, {},
                      1},
            PlainCase{"FileEndsRightBehindTheRowMark", "A\x07" "B\x07\x07", 0, {{u"A", u"B"}}, 0},
            PlainCase{"FileEndsInsideTheFirstRow", "A\x07" "B\x07", 0, {}, 0},
            PlainCase{"FileEndsInsideTheSecondRow", "A\x07" "B\x07\x07" "C\x07" "D", 0, {{u"A", u"B"}}, 0},
            PlainCase{"StretchSaidLongerThanTheFile", "A\x07" "B\x07\x07" "C", 4096, {{u"A", u"B"}}, 0},
            PlainCase{"TextEndsInsideARow", "A\x07" "B\0\0\x07\x07"s, 0, {}, 1}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_8bit" : "_16bit");
    });

// ---- the builder and the look-back on their own ---------------------------

TEST_F(Tables, ResultCarriesTheScanBehindTheLastRowMark)
{
    for (const bool byteMode : {true, false}) {
        SCOPED_TRACE(byteMode ? "8-bit" : "16-bit");
        const std::string rows = "A\x07" "B\x07\x07" "C\x07" "D\x07\x07"s;
        const Bytes image = Image(Encode("xy" + rows + "\rtail", byteMode));
        const std::uint64_t width = byteMode ? 1 : 2;

        EXPECT_EQ(BuildTable(engine, image, 1, 2 * width, byteMode), rows.size() * width);
    }
}

TEST_F(Tables, LookBackStopsWhereTheFirstCellBegins)
{
    struct Case {
        std::string text;  // ending in the cell mark looked back from
        std::uint64_t floor;
        std::uint64_t start;
        TableStart::Code code;
    };
    const std::vector<Case> cases = {
        {"One\rTwo\rA\x07", 0, 8, TableStart::AfterParagraph},
        {"Two A\x07", 0, 0, TableStart::AfterParagraph},  // the stretch's start
        {"xx\x07\x07" "A\x07", 0, 4, TableStart::AfterCellMark},  // behind an earlier row
        {"xx\x01" "A\x07", 0, 3, TableStart::AfterAnchor},        // behind a placed picture
        {"xx\x01\x14" "A\x07", 0, 0, TableStart::AfterParagraph},  // an anchor of a field result is text
        {"xx\0A\x07"s, 0, 3, TableStart::AfterParagraph},
        {"already typed|A\x07", 14, 14, TableStart::AfterParagraph},  // never before the pending text
    };
    for (const bool byteMode : {true, false}) {
        const std::uint64_t width = byteMode ? 1 : 2;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text + (byteMode ? " 8-bit" : " 16-bit"));
            const Bytes image = Image(Encode(c.text, byteMode));
            const std::uint64_t pos = (c.text.size() - 1) * width;
            const TableStart found = FindTableStart(image, kSector, c.floor * width, pos, byteMode);
            EXPECT_EQ(found.start, c.start * width);
            EXPECT_EQ(found.code, c.code);
        }
    }
}

TEST_F(Tables, LookBackNeverLeavesTheRowSearchOutOfReach)
{
    for (const bool byteMode : {true, false}) {
        const std::uint64_t width = byteMode ? 1 : 2;
        const Bytes image = Image(Encode(std::string(2000, 'x') + "\x07", byteMode));
        const TableStart found = FindTableStart(image, kSector, 0, 2000 * width, byteMode);
        EXPECT_LT(2000 * width - found.start, tables::kRowSearchChars * width);
    }
}

TEST_F(Tables, SectorBeyondTheFileBuildsNothing)
{
    const Bytes image = Image(Narrow("A\x07" "B\x07\x07\r"));
    for (const std::uint64_t sector : {std::uint64_t{2}, std::uint64_t{3}, UINT64_MAX / 512, UINT64_MAX}) {
        EXPECT_EQ(BuildTable(engine, image, sector, 0, true), 0u);
        EXPECT_EQ(BuildTable(engine, image, sector, 0, false), 0u);
    }
    EXPECT_TRUE(Calls().empty());
}

// ---- 16-bit text: a table reaching into the next sector -------------------

TEST_F(Tables, WideTableMovesTheSectorCursorOn)
{
    // A 16-bit sector scanned alone: the table starting in it ends in the
    // next sector, where the scan goes on to the end of the text.
    const std::string cell(150, 'c');
    const std::string text = std::string(100, 'p') + "\r" + cell + "\x07" + cell + "\x07\x07" + "\rTail\r";
    Bytes stretch = Wide(text);
    stretch.resize(stretch.size() + 8, 0);
    ASSERT_GT(stretch.size(), kSector);
    engine.State().sectorCursor = 1;
    ScanTextChunk(engine, Image(stretch), false, kSector, 1);

    EXPECT_EQ(OnlyTable(), (Rows{{U16(cell), U16(cell)}}));
    EXPECT_EQ(Model().Paragraphs(), (std::vector<std::u16string>{std::u16string(100, u'p'), u"", u"Tail", u""}));
    EXPECT_EQ(engine.State().sectorCursor, 2u);
    EXPECT_EQ(engine.State().endMarks, 1u);
}

// ---- cancellation ---------------------------------------------------------

class TableCancel : public Tables, public ::testing::WithParamInterface<bool> {};

TEST_P(TableCancel, CancelInsideATableFinishesTheDocument)
{
    // The flag is cleared while the first row's first cell is typed: the
    // builder stops at the next cell mark, and the scanner saves what Word
    // has.
    const bool byteMode = GetParam();
    HookWordApplication([](std::string_view member) {
        if (member == "TypeText")
            g_repairRunning.exchange(0);
    });
    CEzWordAutomation hooked;
    ASSERT_EQ(hooked.AddDocument(true), 0);
    engine.m_pWord = &hooked;
    fake.Journal().Clear();

    const Bytes stretch = Encode("A\x07" "B\x07\x07" "C\x07" "D\x07\x07\rmore\r\0"s, byteMode);
    ScanTextChunk(engine, Image(stretch), byteMode, stretch.size(), 1);

    EXPECT_EQ(Calls(), (Script{"table 1x2", "type A", "right"}));
    EXPECT_EQ(fake.Journal().Count("Document", "SaveAs"), 1u);
    EXPECT_EQ(fake.Journal().Count("Document", "Close"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, TableCancel, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "8bit" : "16bit"); });

}  // namespace
