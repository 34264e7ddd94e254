// The fake Word object model itself: what later engine tests rely on when
// they assert on the typed document instead of on call lists.
#include "fakes/FakeWord.h"

#include "support/TestSupport.h"
#include "word/EzWordAutomation.h"

#include <gtest/gtest.h>

namespace {

using fakeword::FakeWord;
using Rows = std::vector<std::vector<std::u16string>>;

// The automation's own direction and unit codes, so these tests drive the fake through the same
// calls the engines make.
constexpr int kRight = CEzWordAutomation::MOVE_RIGHT;
constexpr int kDown = CEzWordAutomation::MOVE_DOWN;
constexpr int kCharacter = CEzWordAutomation::UNIT_CHARACTER;

// The fake is declared before the automation, so it is registered before the automation is built
// and destroyed only after it; SetUp starts each test with one document added through the
// automation.
class FakeWordModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(word.AddDocument(false), 0); }
    // Returns a copy of the newest document's model, so each call sees the state at that moment.
    fakeword::FakeDocumentModel Model() const { return fake.LastDocument()->model; }

    FakeWord fake;
    CEzWordAutomation word;
};

TEST_F(FakeWordModel, TypedTextSplitsIntoParagraphsAtParagraphMarks)
{
    // A paragraph mark ends a paragraph while 0x0B stays inside one; Text ends in a final
    // paragraph mark even though the last insert typed none.
    word.InsertText(u"Hello\rWorld\r");
    word.InsertText(u"tail\x0B" u"line");

    const auto model = Model();
    EXPECT_EQ(model.Paragraphs(), (std::vector<std::u16string>{u"Hello", u"World", u"tail\x0Bline"}));
    EXPECT_EQ(model.Text(), u"Hello\rWorld\rtail\x0Bline\r");
    EXPECT_TRUE(model.Tables().empty());
}

TEST_F(FakeWordModel, StatisticsCountWordsCharactersAndParagraphsWithText)
{
    word.InsertText(u"one two\t three\r\rfour");
    struct Case {
        std::int32_t statistic;
        std::int64_t expected;
    };
    // Worked case for "one two\t three\r\rfour": four words; 14 characters in the first paragraph
    // (spaces and the tab included) plus 4, paragraph marks not counted; two paragraphs, since the
    // empty one between them has no text.
    for (const Case c : {Case{CEzWordAutomation::kStatisticWords, 4},
                         Case{CEzWordAutomation::kStatisticCharacters, 14 + 4},
                         Case{CEzWordAutomation::kStatisticParagraphs, 2}}) {
        std::int64_t value = -1;
        EXPECT_EQ(word.ComputeStatistics(c.statistic, value), 0) << c.statistic;
        EXPECT_EQ(value, c.expected) << c.statistic;
    }
    // An unknown statistic fails and leaves the output as it was, and an automation with no
    // document answers E_FAIL.
    std::int64_t untouched = 42;
    EXPECT_LT(word.ComputeStatistics(99, untouched), 0);
    EXPECT_EQ(untouched, 42);
    CEzWordAutomation noDocument;
    EXPECT_EQ(noDocument.ComputeStatistics(CEzWordAutomation::kStatisticWords, untouched), E_FAIL);
}

// The table builder's sequence: a one-row table per row, each cell typed
// and left to the right, then right and down out of the row.
TEST_F(FakeWordModel, RowsAddedBelowATableJoinIt)
{
    word.InsertText(u"before\r");
    for (const auto& row : Rows{{u"A", u"B"}, {u"C", u"D"}}) {
        word.InsertTable(1, 2);
        for (const auto& cell : row) {
            word.InsertText(cell);
            word.MoveSelection(kRight, false, 1, kCharacter);
        }
        word.MoveSelection(kRight, false, 1, kCharacter);
        word.MoveSelection(kDown, false, 1, kCharacter);
    }
    word.InsertText(u"after");

    const auto model = Model();
    ASSERT_EQ(model.Tables().size(), 1u);
    EXPECT_EQ(model.Tables()[0].rows, (Rows{{u"A", u"B"}, {u"C", u"D"}}));
    EXPECT_EQ(model.Paragraphs(), (std::vector<std::u16string>{u"before", u"after"}));
    // Each cell ends in \a and each row in one more, so the two Tables.Add calls yield one two-row
    // table between the paragraphs.
    EXPECT_EQ(model.Text(), u"before\rA\aB\a\aC\aD\a\aafter\r");
    EXPECT_EQ(fake.Journal().Count("Tables", "Add"), 2u);
}

TEST_F(FakeWordModel, TextBetweenTablesKeepsThemApart)
{
    for (const char16_t* text : {u"one", u"two"}) {
        word.InsertTable(1, 1);
        word.InsertText(text);
        // Moving right twice from the only cell passes its end and the row's end, leaving the
        // table; the typed "gap" paragraph keeps the next Add from joining this table.
        word.MoveSelection(kRight, false, 2, kCharacter);
        word.InsertText(u"gap\r");
    }
    const auto model = Model();
    ASSERT_EQ(model.Tables().size(), 2u);
    // Each one-cell table reads as its cell mark and row mark, and the last "\r" is the document's
    // final paragraph mark after the second "gap".
    EXPECT_EQ(model.Text(), u"one\a\agap\rtwo\a\agap\r\r");
}

TEST_F(FakeWordModel, MoveDownKeepsTheColumnAndLeavesAfterTheLastRow)
{
    word.InsertTable(2, 2);
    // The table starts with the selection in row 0 column 0; moving right reaches column 1, each
    // move down keeps that column, and the second one leaves the table below its last row.
    word.MoveSelection(kRight, false, 1, kCharacter);
    word.InsertText(u"r0c1");
    word.MoveSelection(kDown, false, 1, kCharacter);
    word.InsertText(u"r1c1");
    word.MoveSelection(kDown, false, 1, kCharacter);
    EXPECT_FALSE(Model().InTable());
    word.InsertText(u"below");

    const auto model = Model();
    ASSERT_EQ(model.Tables().size(), 1u);
    EXPECT_EQ(model.Tables()[0].rows, (Rows{{u"", u"r0c1"}, {u"", u"r1c1"}}));
    // Text inside the table is not counted among the Paragraphs.
    EXPECT_EQ(model.Paragraphs(), (std::vector<std::u16string>{u"below"}));
}

TEST_F(FakeWordModel, PictureIsKeptWithItsBytesAndPlace)
{
    testsupport::ScratchDir dir;
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
    testsupport::WriteFileBytes(dir / "1.png", png);

    word.InsertText(u"ab");
    EXPECT_EQ(word.InsertPicture(dir / "1.png"), S_OK);
    // A missing file is refused and adds nothing, so only one picture is kept.
    EXPECT_LT(word.InsertPicture(dir / "missing.png"), 0);

    const auto pictures = Model().Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].bytes, png);
    EXPECT_EQ(pictures[0].file, dir / "1.png");
    // The offset is where the picture went in: after the two typed characters.
    EXPECT_EQ(pictures[0].offset, 2u);
    EXPECT_FALSE(pictures[0].linkToFile);
    EXPECT_TRUE(pictures[0].saveWithDocument);
}

TEST_F(FakeWordModel, FontPutsChangeTheFontInEffect)
{
    word.SetFont(u"Times New Roman", 12, true, false, 0x0000FF);
    // SetFont takes bold and italic before the colour, while the expected FakeFont lists the
    // colour first.
    const fakeword::FakeFont expected{u"Times New Roman", 12, 0x0000FF, true, false};
    EXPECT_EQ(Model().font, expected);
}

// What Word refuses, the fake refuses, so a faulty caller shows.
TEST(FakeWordObjects, RefusesWhatWordRefuses)
{
    FakeWord fake;
    DispatchPtr application;
    ASSERT_EQ(ClassRegistry::Create("Word.Application", application), S_OK);
    Variant documents, document, selection;
    ASSERT_EQ(application->Invoke("Documents", DISPATCH_PROPERTYGET, {}, &documents), S_OK);
    ASSERT_EQ(documents.AsObject()->Invoke("Add", DISPATCH_METHOD, {}, &document), S_OK);
    ASSERT_EQ(application->Invoke("Selection", DISPATCH_PROPERTYGET, {}, &selection), S_OK);
    Variant tables, range;
    ASSERT_EQ(document.AsObject()->Invoke("Tables", DISPATCH_PROPERTYGET, {}, &tables), S_OK);
    ASSERT_EQ(selection.AsObject()->Invoke("Range", DISPATCH_PROPERTYGET, {}, &range), S_OK);

    struct Case {
        const char* what;
        DispatchPtr object;
        const char* member;
        DispatchKind kind;
        std::vector<Variant> args;
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"unknown member", application, "Caption", DISPATCH_PROPERTYGET, {}, DISP_E_UNKNOWNNAME},
        {"put to a read-only property", application, "Version", DISPATCH_PROPERTYPUT, {Variant::Text(u"9")},
         DISP_E_MEMBERNOTFOUND},
        {"text given as a number", selection.AsObject(), "TypeText", DISPATCH_METHOD, {Variant::Int(5)},
         DISP_E_TYPEMISMATCH},
        {"no text at all", selection.AsObject(), "TypeText", DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        {"range that is not a range", tables.AsObject(), "Add", DISPATCH_METHOD,
         {Variant::Byte(2), Variant::Byte(2), Variant::Byte(1), Variant::Int(0)}, DISP_E_TYPEMISMATCH},
        {"zero rows", tables.AsObject(), "Add", DISPATCH_METHOD,
         {Variant::Byte(2), Variant::Byte(2), Variant::Byte(0), range}, DISP_E_EXCEPTION},
        {"open a null name", documents.AsObject(), "Open", DISPATCH_METHOD, {Variant::Null()}, DISP_E_EXCEPTION},
    };
    // Each refused call must still be the journal's last entry, with the refusal as its status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.object->Invoke(c.member, c.kind, c.args, nullptr), c.expected);
        const auto calls = fake.Journal().Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().member, c.member);
        EXPECT_EQ(calls.back().status, c.expected);
    }
}

TEST(FakeWordObjects, InjectedFailureIsAnsweredAndRecorded)
{
    FakeWord fake;
    constexpr HRESULT kDamaged = static_cast<HRESULT>(0x800A1066u);
    fake.FailMember("Documents", "Open", kDamaged);
    CEzWordAutomation word;
    // The path does not exist, but the injected failure is answered before any file check, and the
    // call is still journaled once with that status.
    EXPECT_EQ(word.OpenDocument(std::filesystem::path("/nonexistent/x.doc"), false), kDamaged);
    const auto opens = fake.Journal().CallsOf("Documents", "Open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].status, kDamaged);
    // A failed open leaves the automation with no document.
    EXPECT_FALSE(word.HasDocument());
}

TEST(FakeWordObjects, ObjectsOfAnEndedProcessAreDisconnected)
{
    FakeWord fake;
    DispatchPtr application;
    ASSERT_EQ(ClassRegistry::Create("Word.Application", application), S_OK);
    EXPECT_TRUE(OfficeProcesses::Get().AnyRunning());
    // Goes through the process tracker that the FakeWord installed; with close requests not
    // ignored, it ends every application.
    OfficeProcesses::Get().RequestClose();
    EXPECT_FALSE(fake.AnyRunning());
    // An object of an ended process answers RPC_E_DISCONNECTED even to a plain property get.
    EXPECT_EQ(application->Invoke("Version", DISPATCH_PROPERTYGET, {}, nullptr), RPC_E_DISCONNECTED);
}

TEST(FakeWordObjects, SavesWriteTheOpenedBytesOrTheTypedText)
{
    FakeWord fake;
    testsupport::ScratchDir dir;
    const std::vector<std::uint8_t> original{0xD0, 0xCF, 0x11, 0xE0, 7, 7};
    testsupport::WriteFileBytes(dir / "in.doc", original);

    CEzWordAutomation opened;
    ASSERT_EQ(opened.OpenDocument(dir / "in.doc", false), 0);
    EXPECT_EQ(opened.SaveDocumentAs(dir / "copy.doc"), 1);
    // An opened document is written back as the bytes it was opened from.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "copy.doc"), original);

    CEzWordAutomation added;
    ASSERT_EQ(added.AddDocument(false), 0);
    added.InsertText(u"Hi\r");
    EXPECT_EQ(added.SaveDocument(), DISP_E_EXCEPTION) << "a new document has no file to save to yet";
    added.SaveDocumentAs(dir / "new.doc");
    // A typed document is saved as the marker line followed by the model's Text, here "Hi\r" plus
    // the final paragraph mark.
    const std::string expected = "FAKEWORD\nHi\r\r";
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "new.doc"), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    // The failed Save wrote nothing, so only the SaveAs counts.
    EXPECT_EQ(fake.LastDocument()->saves, 1);
}

}  // namespace

// A filtered journal keeps only what the filter accepts, but the filter sees
// every call with its arguments, and the document is typed all the same.
TEST(FakeWordJournal, AFilterSeesEveryCallAndKeepsOnlyWhatItAccepts)
{
    FakeWord fake;
    std::vector<std::u16string> seenTexts;
    std::size_t seenCalls = 0;
    // The filter runs on every call, kept or not, and only Add calls survive.
    fake.Journal().SetKeepFilter([&](const fakeword::Call& call) {
        ++seenCalls;
        if (call.member == "TypeText")
            for (const auto& arg : call.args)
                seenTexts.push_back(arg.text);
        return call.member == "Add";
    });
    CEzWordAutomation word;
    ASSERT_EQ(word.AddDocument(false), 0);
    word.InsertText(u"one\r");
    word.InsertText(u"two");

    EXPECT_EQ(seenTexts, (std::vector<std::u16string>{u"one\r", u"two"}));
    const auto kept = fake.Journal().Calls();
    EXPECT_LT(kept.size(), seenCalls);
    ASSERT_FALSE(kept.empty());
    for (const auto& call : kept)
        EXPECT_EQ(call.member, "Add");
    EXPECT_EQ(fake.Journal().Count("Selection", "TypeText"), 0u);
    // Dropping the TypeText calls from the journal does not stop them from typing.
    EXPECT_EQ(fake.LastDocument()->model.Text(), u"one\rtwo\r");

    // Without a filter every call is kept again.
    fake.Journal().SetKeepFilter({});
    word.InsertText(u"three");
    // Only the call made after clearing is counted: the two earlier ones were dropped for good.
    EXPECT_EQ(fake.Journal().Count("Selection", "TypeText"), 1u);
}
