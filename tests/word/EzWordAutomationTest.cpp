// CEzWordAutomation against the recording fake Word: status codes, the
// lastResult rules, and exactly which calls reach Word with which arguments.
#include "word/EzWordAutomation.h"

#include "fakes/FakeWord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

namespace {

using fakeword::Arg;
using fakeword::FakeWord;

// A status Word might answer that no code path makes up by itself.
constexpr HRESULT kWordFailure = static_cast<HRESULT>(0x800A1234u);

using Operation = std::function<HRESULT(CEzWordAutomation&)>;

// ---------------------------------------------------------------------------
// Status codes and lastResult

struct StatusCase {
    // Printed by operator<< as the case's label, so a failing row of the table is reported by this
    // text.
    const char* name;
    // Handed to SetInstalled; every row with false expects status and lastResult 1 and no call
    // reaching Word.
    bool installed;
    // Members that answer kWordFailure, as (object, member); ("Start", "")
    // makes starting Word itself fail.
    std::vector<std::pair<std::string, std::string>> failing;
    // Run before the operation, with every failure already in place.
    Operation before;
    // The call under test; its return value is compared with status, and only its calls remain in
    // the journal.
    Operation operation;
    HRESULT status;
    HRESULT lastResult;
    bool callsNothing = false;  // the operation must not reach Word at all
};

// Only the name is printed, so gtest labels a failing case by it instead of dumping the struct's
// bytes.
std::ostream& operator<<(std::ostream& os, const StatusCase& c) { return os << c.name; }

// The before-step for rows that start from a fresh object; its S_OK is ignored like every
// before-step's result.
const Operation kNothing = [](CEzWordAutomation&) { return S_OK; };
// Starts Word hidden and adds a document, the state the save, close, edit and insert rows begin
// from.
const Operation kAdd = [](CEzWordAutomation& w) { return w.AddDocument(false); };
// Starts Word hidden with no document, for the rows that edit without one.
const Operation kStart = [](CEzWordAutomation& w) { return w.StartWord(false); };
// Adds a document, then leaves kWordFailure in lastResult (Font.Italic must fail).
const Operation kAddThenFailedFont = [](CEzWordAutomation& w) {
    w.AddDocument(false);
    // With Italic set to fail, this SetFont answers kWordFailure and leaves it in lastResult,
    // which InsertText and MoveSelection then hand back as their own status.
    return w.SetFont(u"Arial", 10, false, false, 0);
};
// Leaves Word running with its document closed: InsertTable then reaches nothing, while
// SaveDocument, which answers E_FAIL, is not held to that.
const Operation kAddThenClose = [](CEzWordAutomation& w) {
    w.AddDocument(false);
    // Closes without saving.
    return w.CloseDocument(false);
};

// Visible, unlike the hidden start of the before-steps, so a Visible put of 1 is sent.
const Operation kStartWord = [](CEzWordAutomation& w) { return w.StartWord(true); };
// No path at all: the argument table shows Documents.Open getting a null text, and the status
// table expects DISP_E_EXCEPTION back.
const Operation kOpenNull = [](CEzWordAutomation& w) { return w.OpenDocument(std::nullopt, true); };
const Operation kAddDocument = [](CEzWordAutomation& w) { return w.AddDocument(true); };
const Operation kSave = [](CEzWordAutomation& w) { return w.SaveDocument(); };
// The folder need not exist: before start this row answers 0 without reaching Word, and with a
// document the failure comes from the SaveAs member.
const Operation kSaveAs = [](CEzWordAutomation& w) { return w.SaveDocumentAs("/nonexistent/out.doc"); };
const Operation kClose = [](CEzWordAutomation& w) { return w.CloseDocument(false); };
const Operation kCloseAll = [](CEzWordAutomation& w) { return w.CloseAllDocuments(false); };
const Operation kRelease = [](CEzWordAutomation& w) { return w.ReleaseWord(); };
const Operation kText = [](CEzWordAutomation& w) { return w.InsertText(u"text"); };
const Operation kFont = [](CEzWordAutomation& w) { return w.SetFont(u"Arial", 10, true, true, 0); };
// Kind 2 is the rightward move, per the argument table's MoveRight row.
const Operation kMoveRight = [](CEzWordAutomation& w) { return w.MoveSelection(2, false, 1, 1); };
// Kind 7 maps to no move; after a failed font this answers the kWordFailure held in lastResult.
const Operation kMoveOther = [](CEzWordAutomation& w) { return w.MoveSelection(7, false, 1, 1); };
// The picture file need not exist for these rows, which check status only.
const Operation kPicture = [](CEzWordAutomation& w) { return w.InsertPicture("/nonexistent/1.png"); };
const Operation kTable = [](CEzWordAutomation& w) { return w.InsertTable(2, 2); };

// Each row reads: label, installed, failing members, before-step, operation, expected status,
// expected lastResult, and whether no call may reach Word. Status and lastResult can differ:
// "SaveDocument before start" returns E_FAIL while lastResult stays 0, and "ReleaseWord" returns 1
// with lastResult 0.
const StatusCase kStatusCases[] = {
    // Word not installed: 1, and nothing else happens.
    {"StartWord, not installed", false, {}, kNothing, kStartWord, 1, 1, true},
    {"OpenDocument, not installed", false, {}, kNothing, kOpenNull, 1, 1, true},
    {"AddDocument, not installed", false, {}, kNothing, kAddDocument, 1, 1, true},
    // The start sequence.
    {"StartWord", true, {}, kNothing, kStartWord, 0, 0},
    {"StartWord, Word does not start", true, {{"Start", ""}}, kNothing, kStartWord, E_FAIL, E_FAIL, true},
    {"AddDocument, Word does not start", true, {{"Start", ""}}, kNothing, kAddDocument, E_FAIL, E_FAIL, true},
    {"StartWord, Version fails", true, {{"Application", "Version"}}, kNothing, kStartWord, kWordFailure,
     kWordFailure},
    {"StartWord, only Visible fails", true, {{"Application", "Visible"}}, kNothing, kStartWord, 0, 0},
    // Open and add: the start status when it failed, else that of Open/Add.
    {"OpenDocument, null path", true, {}, kNothing, kOpenNull, DISP_E_EXCEPTION, DISP_E_EXCEPTION},
    {"OpenDocument, Version fails", true, {{"Application", "Version"}}, kNothing, kOpenNull, kWordFailure,
     kWordFailure},
    {"OpenDocument, Documents fails", true, {{"Application", "Documents"}}, kNothing, kOpenNull, E_FAIL, E_FAIL},
    {"AddDocument", true, {}, kNothing, kAddDocument, 0, 0},
    {"AddDocument, Add fails", true, {{"Documents", "Add"}}, kNothing, kAddDocument, kWordFailure, kWordFailure},
    // Operations before Word is started.
    {"SaveDocument before start", true, {}, kNothing, kSave, E_FAIL, 0, true},
    {"SaveDocumentAs before start", true, {}, kNothing, kSaveAs, 0, 0, true},
    {"CloseDocument before start", true, {}, kNothing, kClose, E_FAIL, 0, true},
    {"CloseAllDocuments before start", true, {}, kNothing, kCloseAll, E_FAIL, 0, true},
    {"ReleaseWord before start", true, {}, kNothing, kRelease, 1, 0, true},
    {"InsertText before start", true, {}, kNothing, kText, E_FAIL, 0, true},
    {"SetFont before start", true, {}, kNothing, kFont, E_FAIL, 0, true},
    {"MoveSelection before start", true, {}, kNothing, kMoveRight, E_FAIL, 0, true},
    {"InsertPicture before start", true, {}, kNothing, kPicture, E_FAIL, 0, true},
    {"InsertTable before start", true, {}, kNothing, kTable, E_FAIL, 0, true},
    // Started, but no current document.
    {"InsertText without document", true, {}, kStart, kText, E_FAIL, 0, true},
    {"SetFont without document", true, {}, kStart, kFont, E_FAIL, 0, true},
    {"MoveSelection without document", true, {}, kStart, kMoveRight, E_FAIL, 0, true},
    {"InsertPicture without document", true, {}, kStart, kPicture, E_FAIL, 0, true},
    {"InsertTable after the document closed", true, {}, kAddThenClose, kTable, E_FAIL, 0, true},
    {"SaveDocument after the document closed", true, {}, kAddThenClose, kSave, E_FAIL, 0},
    // Save, close and release with a document.
    {"SaveDocument, Save fails", true, {{"Document", "Save"}}, kAdd, kSave, kWordFailure, 0},
    {"SaveDocumentAs, SaveAs fails", true, {{"Document", "SaveAs"}}, kAdd, kSaveAs, kWordFailure, 0},
    {"CloseDocument, Close fails", true, {{"Document", "Close"}}, kAdd, kClose, kWordFailure, kWordFailure},
    {"CloseAllDocuments, Close fails", true, {{"Documents", "Close"}}, kAdd, kCloseAll, kWordFailure,
     kWordFailure},
    {"ReleaseWord", true, {}, kAdd, kRelease, 1, 0},
    // Editing: InsertText and MoveSelection answer lastResult, as it stands.
    {"InsertText, TypeText fails", true, {{"Selection", "TypeText"}}, kAdd, kText, 0, 0},
    {"InsertText after a failed font", true, {{"Font", "Italic"}}, kAddThenFailedFont, kText, kWordFailure,
     kWordFailure},
    {"MoveSelection, MoveRight fails", true, {{"Selection", "MoveRight"}}, kAdd, kMoveRight, 0, 0},
    {"MoveSelection after a failed font", true, {{"Font", "Italic"}}, kAddThenFailedFont, kMoveRight,
     kWordFailure, kWordFailure},
    {"MoveSelection, unknown kind", true, {{"Font", "Italic"}}, kAddThenFailedFont, kMoveOther, kWordFailure,
     kWordFailure},
    // SetFont answers the status of the last put, Italic.
    {"SetFont, Italic fails", true, {{"Font", "Italic"}}, kAdd, kFont, kWordFailure, kWordFailure},
    {"SetFont, Name fails", true, {{"Font", "Name"}}, kAdd, kFont, 0, 0},
    {"SetFont, Font fails", true, {{"Selection", "Font"}}, kAdd, kFont, E_FAIL, E_FAIL},
    // Pictures and tables answer their own status and leave lastResult.
    {"InsertPicture, AddPicture fails", true, {{"InlineShapes", "AddPicture"}}, kAdd, kPicture, kWordFailure, 0},
    {"InsertTable, Add fails", true, {{"Tables", "Add"}}, kAdd, kTable, kWordFailure, 0},
    {"InsertTable", true, {}, kAdd, kTable, 0, 0},
};

// Runs FollowTheRules once per row of kStatusCases.
class StatusCodes : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusCodes, FollowTheRules)
{
    const StatusCase& c = GetParam();
    // Declared before the wrapper, so the fake is destroyed after it.
    FakeWord fake;
    fake.SetInstalled(c.installed);
    // Failures are set before the wrapper exists, so the before-step already meets them.
    for (const auto& [object, member] : c.failing) {
        // The "Start" entry makes starting fail with CO_E_SERVER_EXEC_FAILURE, yet those rows
        // expect E_FAIL, so the wrapper reports its own code rather than the start's.
        if (object == "Start")
            fake.FailStart(CO_E_SERVER_EXEC_FAILURE);
        else
            fake.FailMember(object, member, kWordFailure);
    }
    CEzWordAutomation word;
    // Its status is ignored; only the state it leaves matters.
    c.before(word);
    // Cleared so the callsNothing check sees only the operation's calls, not those of the
    // before-step.
    fake.Journal().Clear();

    EXPECT_EQ(c.operation(word), c.status);
    EXPECT_EQ(word.LastResult(), c.lastResult);
    // Without this flag, a call reaching Word is allowed and not checked.
    if (c.callsNothing) {
        EXPECT_TRUE(fake.Journal().Calls().empty()) << ::testing::PrintToString(fake.Journal().Calls());
    }
}

// Wrapper is the prefix the instantiated test names carry.
INSTANTIATE_TEST_SUITE_P(Wrapper, StatusCodes, ::testing::ValuesIn(kStatusCases));

TEST(StatusCodes, NewObjectIsIdle)
{
    // No fake is made here: a new object is checked without any call to Word.
    const CEzWordAutomation word;
    EXPECT_EQ(word.LastResult(), 0);
    EXPECT_FALSE(word.HasApplication());
    EXPECT_FALSE(word.HasDocument());
    // The version stays an empty string until a start reads it.
    EXPECT_EQ(word.GetWordVersion(), "");
}

// ---------------------------------------------------------------------------
// The calls that reach Word, with their arguments (last parameter first)

struct ExpectedCall {
    // "Object.Member", as Recorded builds it from each journal entry.
    std::string name;
    // Get, put or method, matching the dispatch kind the journal records.
    DispatchKind kind;
    // Stored last parameter first, as the section heading says: MoveSelection(1, true, 3, 1)
    // arrives as {1, 3, 1} with the extend flag first.
    std::vector<Arg> args;
    // Defaulted so EXPECT_EQ can compare whole call lists field by field.
    bool operator==(const ExpectedCall&) const = default;
};

// Found by gtest so a mismatch prints each call with its kind and arguments instead of raw bytes.
void PrintTo(const ExpectedCall& call, std::ostream* os)
{
    *os << call.name << " [" << call.kind << "] (";
    for (const auto& arg : call.args) {
        fakeword::PrintTo(arg, os);
        *os << "; ";
    }
    *os << ")";
}

// Turns the fake's journal into comparable records, in the order the calls were made.
std::vector<ExpectedCall> Recorded(const FakeWord& fake)
{
    std::vector<ExpectedCall> calls;
    // The journal is reached through a const_cast because the function takes the fake by const
    // reference.
    for (const auto& call : const_cast<FakeWord&>(fake).Journal().Calls())
        calls.push_back({call.Name(), call.kind, call.args});
    return calls;
}

// A property read, which carries no arguments.
ExpectedCall Get(std::string name) { return {std::move(name), DISPATCH_PROPERTYGET, {}}; }
// A property write carries just the value written.
ExpectedCall Put(std::string name, Arg value) { return {std::move(name), DISPATCH_PROPERTYPUT, {std::move(value)}}; }
// A method call with its arguments in the journal's stored order.
ExpectedCall Method(std::string name, std::vector<Arg> args = {})
{
    return {std::move(name), DISPATCH_METHOD, std::move(args)};
}

// The two reads each selection-based operation makes before its own call: the document's
// application, then its selection.
const std::vector<ExpectedCall> kSelectionGets = {Get("Document.Application"), Get("Application.Selection")};

// Appends more after calls; both are taken by value, so the shared constants are never changed.
std::vector<ExpectedCall> Then(std::vector<ExpectedCall> calls, std::vector<ExpectedCall> more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

struct ArgumentCase {
    const char* name;
    // When false, the test adds a hidden document and clears the journal first, so the start calls
    // are left out of calls.
    bool startsFromScratch;  // else a document is added first
    Operation operation;
    std::vector<ExpectedCall> calls;
};

std::ostream& operator<<(std::ostream& os, const ArgumentCase& c) { return os << c.name; }

// The start sequence when Word is shown: Visible written as the integer 1, then Version read.
const std::vector<ExpectedCall> kStartVisible = {Put("Application.Visible", Arg::Int(1)), Get("Application.Version")};
// The same with Visible written as 0.
const std::vector<ExpectedCall> kStartHidden = {Put("Application.Visible", Arg::Int(0)), Get("Application.Version")};

// Besides names and order, these rows pin conversions: an empty path reaches Open as empty text,
// not null; text passes unchanged with its control characters and a surrogate pair; table sizes
// arrive as bytes, so 300 rows become 300 − 256 = 44 and 258 columns become 2; up and down moves
// send 5 in the unit place whatever unit is given, which the row names call moving by lines; an
// unknown kind sends only the selection reads.
const ArgumentCase kArgumentCases[] = {
    {"StartWord visible", true, [](CEzWordAutomation& w) { return w.StartWord(true); }, kStartVisible},
    {"StartWord hidden", true, [](CEzWordAutomation& w) { return w.StartWord(false); }, kStartHidden},
    {"OpenDocument with a path", true,
     [](CEzWordAutomation& w) { return w.OpenDocument(std::filesystem::path("/tmp/Relatório ñ.doc"), false); },
     Then(kStartHidden, {Get("Application.Documents"), Method("Documents.Open", {Arg::Text(u"/tmp/Relatório ñ.doc")})})},
    {"OpenDocument with a null path", true, [](CEzWordAutomation& w) { return w.OpenDocument(std::nullopt, true); },
     Then(kStartVisible, {Get("Application.Documents"), Method("Documents.Open", {Arg::NullText()})})},
    {"OpenDocument with an empty path", true,
     [](CEzWordAutomation& w) { return w.OpenDocument(std::filesystem::path(), true); },
     Then(kStartVisible, {Get("Application.Documents"), Method("Documents.Open", {Arg::Text(u"")})})},
    {"AddDocument", true, [](CEzWordAutomation& w) { return w.AddDocument(true); },
     Then(kStartVisible, {Get("Application.Documents"), Method("Documents.Add")})},
    {"AddDocument once started", false, [](CEzWordAutomation& w) { return w.AddDocument(true); },
     {Get("Application.Documents"), Method("Documents.Add")}},
    {"SaveDocument", false, [](CEzWordAutomation& w) { return w.SaveDocument(); }, {Method("Document.Save")}},
    {"SaveDocumentAs", false, [](CEzWordAutomation& w) { return w.SaveDocumentAs("/tmp/a b/__122darud.doc"); },
     {Method("Document.SaveAs", {Arg::Text(u"/tmp/a b/__122darud.doc")})}},
    {"CloseDocument saving", false, [](CEzWordAutomation& w) { return w.CloseDocument(true); },
     {Method("Document.Close", {Arg::Bool(true)})}},
    {"CloseAllDocuments without saving", false, [](CEzWordAutomation& w) { return w.CloseAllDocuments(false); },
     {Method("Documents.Close", {Arg::Bool(false)})}},
    {"InsertText", false, [](CEzWordAutomation& w) { return w.InsertText(u"Zeile\r\x0B\x0C\t€𝄞"); },
     Then(kSelectionGets, {Method("Selection.TypeText", {Arg::Text(u"Zeile\r\x0B\x0C\t€𝄞")})})},
    {"SetFont", false,
     [](CEzWordAutomation& w) { return w.SetFont(u"Times New Roman", 12, true, false, 0x00FF8040); },
     Then(kSelectionGets,
          {Get("Selection.Font"), Put("Font.Name", Arg::Text(u"Times New Roman")), Put("Font.Size", Arg::Int(12)),
           Put("Font.Color", Arg::Int(0x00FF8040)), Put("Font.Bold", Arg::Int(1)), Put("Font.Italic", Arg::Int(0))})},
    {"MoveSelection left, extending", false, [](CEzWordAutomation& w) { return w.MoveSelection(1, true, 3, 1); },
     Then(kSelectionGets, {Method("Selection.MoveLeft", {Arg::Int(1), Arg::Int(3), Arg::Int(1)})})},
    {"MoveSelection right", false, [](CEzWordAutomation& w) { return w.MoveSelection(2, false, 2, 1); },
     Then(kSelectionGets, {Method("Selection.MoveRight", {Arg::Int(0), Arg::Int(2), Arg::Int(1)})})},
    {"MoveSelection up by characters moves by lines", false,
     [](CEzWordAutomation& w) { return w.MoveSelection(3, false, 1, 1); },
     Then(kSelectionGets, {Method("Selection.MoveUp", {Arg::Int(0), Arg::Int(1), Arg::Int(5)})})},
    {"MoveSelection down by characters moves by lines", false,
     [](CEzWordAutomation& w) { return w.MoveSelection(4, true, 2, 1); },
     Then(kSelectionGets, {Method("Selection.MoveDown", {Arg::Int(1), Arg::Int(2), Arg::Int(5)})})},
    {"MoveSelection of an unknown kind", false, [](CEzWordAutomation& w) { return w.MoveSelection(0, false, 1, 1); },
     kSelectionGets},
    {"InsertPicture", false, [](CEzWordAutomation& w) { return w.InsertPicture("/tmp/Image/1.png"); },
     Then(kSelectionGets, {Get("Selection.InlineShapes"),
                           Method("InlineShapes.AddPicture",
                                  {Arg::Byte(1), Arg::Byte(0), Arg::Text(u"/tmp/Image/1.png")})})},
    {"InsertTable of 300 rows passes 44", false, [](CEzWordAutomation& w) { return w.InsertTable(300, 2); },
     Then(Then({Get("Document.Tables")}, kSelectionGets),
          {Get("Selection.Range"),
           Method("Tables.Add", {Arg::Byte(2), Arg::Byte(2), Arg::Byte(44), Arg::Object("Range")})})},
    {"InsertTable of 258 columns passes 2", false, [](CEzWordAutomation& w) { return w.InsertTable(1, 258); },
     Then(Then({Get("Document.Tables")}, kSelectionGets),
          {Get("Selection.Range"),
           Method("Tables.Add", {Arg::Byte(2), Arg::Byte(2), Arg::Byte(1), Arg::Object("Range")})})},
};

// Runs AreInOrderAndOfTheirType once per row of kArgumentCases.
class ArgumentsReachingWord : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentsReachingWord, AreInOrderAndOfTheirType)
{
    const ArgumentCase& c = GetParam();
    FakeWord fake;
    CEzWordAutomation word;
    // AddDocument(false) starts Word hidden and adds a document; the assert stops the case if that
    // setup fails.
    if (!c.startsFromScratch) {
        ASSERT_EQ(word.AddDocument(false), 0);
    }
    // Cleared so the setup's calls are not compared.
    fake.Journal().Clear();

    // The status is ignored; only the recorded calls are compared.
    c.operation(word);
    EXPECT_EQ(Recorded(fake), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Wrapper, ArgumentsReachingWord, ::testing::ValuesIn(kArgumentCases));

// ---------------------------------------------------------------------------
// Lifecycle

TEST(Lifecycle, StartKeepsVersionAndVisibility)
{
    FakeWord fake;
    // The version the fake answers; StartWord must keep it as text.
    fake.SetVersion(u"16.0");
    CEzWordAutomation word;
    ASSERT_EQ(word.StartWord(true), 0);
    EXPECT_EQ(word.GetWordVersion(), "16.0");
    ASSERT_EQ(fake.ApplicationsStarted(), 1u);
    // The record of the first started application shows the Visible put took effect.
    EXPECT_TRUE(fake.ApplicationRecord(0)->visible);
}

TEST(Lifecycle, SecondOpenDoesNotStartWordAgain)
{
    FakeWord fake;
    CEzWordAutomation word;
    // Statuses ignored: only how often Word is started and queried matters.
    word.OpenDocument(std::nullopt, false);
    word.OpenDocument(std::nullopt, false);
    EXPECT_EQ(fake.ApplicationsStarted(), 1u);
    // Version is read once, by the single start, while each OpenDocument calls Open.
    EXPECT_EQ(fake.Journal().Count("Application", "Version"), 1u);
    EXPECT_EQ(fake.Journal().Count("Documents", "Open"), 2u);
}

TEST(Lifecycle, ReleaseKeepsVersionAndDocumentAndAsksWordToClose)
{
    FakeWord fake;
    fake.SetVersion(u"15.0");
    CEzWordAutomation word;
    ASSERT_EQ(word.AddDocument(false), 0);

    // Release answers 1, as the status table also expects; the object forgets the application but
    // keeps its document and version.
    EXPECT_EQ(word.ReleaseWord(), 1);
    EXPECT_FALSE(word.HasApplication());
    EXPECT_TRUE(word.HasDocument());
    EXPECT_EQ(word.GetWordVersion(), "15.0");
    // Word is asked to close through the processes request, not through Application.Quit.
    EXPECT_EQ(fake.Journal().Count("Processes", "RequestClose"), 1u);
    EXPECT_EQ(fake.Journal().Count("Application", "Quit"), 0u);
    EXPECT_FALSE(fake.AnyRunning());

    // Idle again: editing is refused, a later add starts a new Word.
    EXPECT_EQ(word.InsertText(u"x"), E_FAIL);
    // A fresh add after release starts a second application.
    ASSERT_EQ(word.AddDocument(false), 0);
    EXPECT_EQ(fake.ApplicationsStarted(), 2u);
}

TEST(Lifecycle, ReleaseWithoutRunningWordSendsNothing)
{
    FakeWord fake;
    CEzWordAutomation word;
    ASSERT_EQ(word.StartWord(false), 0);
    // Ends Word outside the wrapper, so release finds nothing running.
    OfficeProcesses::Get().Terminate();
    fake.Journal().Clear();

    // Still 1, but no close request is sent.
    EXPECT_EQ(word.ReleaseWord(), 1);
    EXPECT_EQ(fake.Journal().Count("Processes", "RequestClose"), 0u);
}

TEST(Lifecycle, DestroyingTheObjectLeavesWordRunning)
{
    FakeWord fake;
    {
        // The object goes out of scope with a document open.
        CEzWordAutomation word;
        ASSERT_EQ(word.AddDocument(false), 0);
    }
    // Destruction neither closes Word nor asks it to close.
    EXPECT_TRUE(fake.AnyRunning());
    EXPECT_TRUE(fake.Journal().CallsOf("Processes", "RequestClose").empty());
}

TEST(Lifecycle, CloseAllForgetsTheCollectionAndTheDocument)
{
    FakeWord fake;
    CEzWordAutomation word;
    ASSERT_EQ(word.AddDocument(false), 0);
    // False, so nothing is saved; the fake's last document is then marked closed.
    ASSERT_EQ(word.CloseAllDocuments(false), 0);
    EXPECT_FALSE(word.HasDocument());
    EXPECT_TRUE(fake.LastDocument()->closed);
    // The collection is fetched afresh for the next document.
    fake.Journal().Clear();
    ASSERT_EQ(word.AddDocument(false), 0);
    // Exactly one Documents read shows the collection was dropped and fetched again.
    EXPECT_EQ(fake.Journal().Count("Application", "Documents"), 1u);
}

TEST(Lifecycle, InvokeByNameOnNullObjectFails)
{
    // Preset to a value; only the status is asserted, not what result holds afterwards.
    Variant result = Variant::Int(7);
    // No fake is needed: a null object answers E_FAIL.
    EXPECT_EQ(CEzWordAutomation::InvokeByName(DISPATCH_METHOD, &result, nullptr, "Save"), E_FAIL);
}

TEST(Lifecycle, InvokeByNamePassesArgumentsAsGiven)
{
    FakeWord fake;
    DispatchPtr application;
    // With the fake in place, creating Word.Application gives one of its applications.
    ASSERT_EQ(ClassRegistry::Create("Word.Application", application), S_OK);
    Variant version;
    // Without SetVersion the fake answers "16.0", as the check below shows.
    EXPECT_EQ(CEzWordAutomation::InvokeByName(DISPATCH_PROPERTYGET, &version, application, "Version"), S_OK);
    ASSERT_NE(version.AsText(), nullptr);
    EXPECT_EQ(*version.AsText(), u"16.0");
    // A put passes nullptr for the result and the value as the trailing argument.
    EXPECT_EQ(CEzWordAutomation::InvokeByName(DISPATCH_PROPERTYPUT, nullptr, application, "Visible", Variant::Int(1)),
              S_OK);
    EXPECT_TRUE(fake.ApplicationRecord(0)->visible);
}

}  // namespace

// ---------------------------------------------------------------------------
// What a loaded document holds

TEST(Content, WordsAreCountedOverEveryStoryAndEachStoryIsKeptWhole)
{
    FakeWord fake;
    // The body gives 5 words: Body, text, here, Second, paragraph; the comma stays with its word
    // and \r separates.
    fake.SetOpenedText([](const std::filesystem::path&) { return std::u16string(u"Body text here\rSecond, paragraph"); });
    // The expectations below show these keys coming back as Footnotes, TextFrames and
    // PrimaryHeader, in key order after Main.
    fake.SetOpenedStories([](const std::filesystem::path&) {
        return std::map<int, std::u16string>{{2, u"A footnote"}, {5, u"Box one\rBox two"}, {7, u"Header"}};
    });
    // A one-byte file so a real path exists; its text comes from the fake's callbacks, not from
    // the file.
    const auto file = std::filesystem::temp_directory_path() / "quorvel-content-test.doc";
    { std::ofstream(file) << "x"; }
    CEzWordAutomation word;
    // Any non-negative status counts as success here.
    ASSERT_GE(word.OpenDocument(file, false), 0);
    DocumentContent content;
    ASSERT_EQ(word.ReadContent(content, 100), S_OK);
    // 5 in the body, 2 in the note, 4 in the boxes, 1 in the header.
    EXPECT_EQ(content.words, 12);
    // Main first, then the other stories, each kept whole, with the \r inside the text frames
    // intact.
    ASSERT_EQ(content.stories.size(), 4u);
    EXPECT_EQ(content.stories[0].first, StoryKind::Main);
    EXPECT_EQ(content.stories[1], (std::pair<StoryKind, std::u16string>{StoryKind::Footnotes, u"A footnote"}));
    EXPECT_EQ(content.stories[2], (std::pair<StoryKind, std::u16string>{StoryKind::TextFrames, u"Box one\rBox two"}));
    EXPECT_EQ(content.stories[3], (std::pair<StoryKind, std::u16string>{StoryKind::PrimaryHeader, u"Header"}));
    // Closed without saving and the file removed, so repeated runs start from the same state.
    word.CloseDocument(false);
    std::filesystem::remove(file);
}

TEST(Content, AnOfficeWithoutStoriesLeavesItsOwnWordCount)
{
    FakeWord fake;
    fake.SetOpenedText([](const std::filesystem::path&) { return std::u16string(u"one two three"); });
    // StoryRanges failing stands for an office that offers no stories.
    fake.FailMember("Document", "StoryRanges", kWordFailure);
    const auto file = std::filesystem::temp_directory_path() / "quorvel-content-test2.doc";
    { std::ofstream(file) << "x"; }
    CEzWordAutomation word;
    ASSERT_GE(word.OpenDocument(file, false), 0);
    DocumentContent content;
    // ReadContent still succeeds without them.
    ASSERT_EQ(word.ReadContent(content, 100), S_OK);
    // The count then comes from the main text alone: one, two, three.
    EXPECT_EQ(content.words, 3);
    // No stories are listed, not even Main.
    EXPECT_TRUE(content.stories.empty());
    word.CloseDocument(false);
    std::filesystem::remove(file);
}

// A Word left unwell is told to quit: the next document gets a Word of its
// own.
TEST(Lifecycle, QuitWordEndsWordAndTheNextDocumentStartsAnother)
{
    FakeWord fake;
    const auto file = std::filesystem::temp_directory_path() / "quorvel-quit-test.doc";
    { std::ofstream(file) << "x"; }
    CEzWordAutomation word;
    ASSERT_GE(word.OpenDocument(file, false), 0);
    word.CloseDocument(false);
    // QuitWord answers 1 like ReleaseWord, but ends Word through Application.Quit.
    EXPECT_EQ(word.QuitWord(), 1);
    EXPECT_EQ(fake.Journal().Count("Application", "Quit"), 1u);
    ASSERT_TRUE(fake.ApplicationRecord(0));
    // The first application is kept as a record but no longer running.
    EXPECT_FALSE(fake.ApplicationRecord(0)->running);
    ASSERT_GE(word.OpenDocument(file, false), 0);
    // The second open starts a new application instead of reusing the ended one.
    EXPECT_EQ(fake.ApplicationsStarted(), 2u);
    word.CloseDocument(false);
    std::filesystem::remove(file);
}
