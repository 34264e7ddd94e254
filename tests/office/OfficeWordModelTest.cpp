// The Word object model on a real office, driven through the late-binding
// seam exactly as the automation wrapper drives it.
#include "OfficeTestSupport.h"
#include "tests/support/TestSupport.h"

#include "docengine/RecoveredContent.h"
#include "docengine/TypedPackage.h"
#include "word/Dispatch.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"
#include "word/office/OfficeTimeLimits.h"
#include "word/office/OfficeWordClass.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>

#include <gtest/gtest.h>

using namespace officetest;
using std::chrono::steady_clock;

namespace {

// Generous limits for a real office. SetUp and TearDown both restore them, so a test that shortens
// them leaves the next test unaffected.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kCallLimit = std::chrono::seconds(60);

class OfficeWordModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the chosen program so the installed office is found. TearDown clears it again
        // after tests that set it.
        unsetenv("QUORVEL_OFFICE");
        office::SetTimeLimits({kStartLimit, kCallLimit});
        office::RegisterOfficeWordClass();
        // A fatal failure in SetUp stops the test body from running, so a machine without an
        // office reports a failure.
        ASSERT_TRUE(ClassRegistry::IsRegistered("Word.Application")) << "no office installed";
    }

    void TearDown() override
    {
        unsetenv("QUORVEL_OFFICE");
        office::SetTimeLimits({kStartLimit, kCallLimit});
        // Every office a test started must be gone with its objects.
        EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
    }

    // EXPECT is used because ASSERT works only in functions returning void. On failure app stays
    // null, and Call on it then gives E_FAIL.
    static DispatchPtr NewApplication()
    {
        DispatchPtr app;
        EXPECT_EQ(ClassRegistry::Create("Word.Application", app), S_OK);
        return app;
    }

    static HRESULT Type(const DispatchPtr& selection, const std::u16string& text)
    {
        return Call(selection, "TypeText", DISPATCH_METHOD, {Variant::Text(text)});
    }

    // Arguments in natural order: unit, a count of 1 and an extend flag of 0. Sideways moves in
    // these tests use unit 1, and up and down moves use unit 5.
    static HRESULT Move(const DispatchPtr& selection, const char* member, int unit)
    {
        return Call(selection, member, DISPATCH_METHOD, {Variant::Int(unit), Variant::Int(1), Variant::Int(0)});
    }

    // One row as the table builder makes it: a one-row table at the
    // selection's range, each cell typed and left to the right, then right
    // and down below the row.
    static void BuildRow(const DispatchPtr& document, const DispatchPtr& selection,
                         const std::vector<std::u16string>& cells)
    {
        // An ASSERT in a void helper ends only the helper; the calling test goes on, with the
        // failure recorded.
        auto tables = GetObject(document, "Tables");
        auto range = GetObject(selection, "Range");
        ASSERT_TRUE(tables && range);
        ASSERT_EQ(Call(tables, "Add", DISPATCH_METHOD,
                       {Variant::Object(range), Variant::Byte(1), Variant::Byte(static_cast<std::uint8_t>(cells.size())),
                        Variant::Byte(2)}),
                  S_OK);
        for (const auto& cell : cells) {
            ASSERT_EQ(Type(selection, cell), S_OK);
            ASSERT_EQ(Move(selection, "MoveRight", 1), S_OK);
        }
        // The loop's last MoveRight reached the row's end; this one leaves the table, and the
        // following MoveDown is the sequence after which a row of the same width continues the
        // table.
        ASSERT_EQ(Move(selection, "MoveRight", 1), S_OK);
        ASSERT_EQ(Move(selection, "MoveDown", 5), S_OK);
    }

    // Opens the file in a fresh application and writes it as a package that
    // the inspector reads.
    static DocxFacts ReloadAsDocx(const std::filesystem::path& file, const std::filesystem::path& scratch)
    {
        // A fresh application reads the file, and the facts returned describe the copy named
        // <stem>-reloaded.docx.
        auto app = NewApplication();
        auto documents = GetObject(app, "Documents");
        Variant document;
        EXPECT_EQ(Call(documents, "Open", DISPATCH_METHOD, {Variant::Text(file.u16string())}, &document), S_OK);
        const auto copy = scratch / (file.stem().string() + "-reloaded.docx");
        EXPECT_EQ(Call(document.AsObject(), "SaveAs", DISPATCH_METHOD, {Variant::Text(copy.u16string())}), S_OK);
        // If Open failed, the null document makes SaveAs and Close fail with E_FAIL, and the
        // inspector finds no file to read.
        EXPECT_EQ(Call(document.AsObject(), "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
        return InspectDocx(copy);
    }
};

// Reads only as many bytes as the signature has. A shorter file leaves NULs in head, so the
// comparison fails.
bool StartsWith(const std::filesystem::path& file, const std::string& signature)
{
    std::string head(signature.size(), '\0');
    std::ifstream(file, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    return head == signature;
}

TEST_F(OfficeWordModelTest, BuildsTextTableAndPicturesAndSavesBothFormats)
{
    testsupport::ScratchDir scratch;
    WriteTinyPng(scratch / "tiny.png");
    WriteTinyJpeg(scratch / "tiny.jpg");

    auto app = NewApplication();
    ASSERT_EQ(Call(app, "Visible", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    Variant version;
    ASSERT_EQ(Call(app, "Version", DISPATCH_PROPERTYGET, {}, &version), S_OK);
    ASSERT_TRUE(version.AsText());
    EXPECT_EQ(*version.AsText(), u"16.0");

    auto documents = GetObject(app, "Documents");
    Variant added;
    ASSERT_EQ(Call(documents, "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto document = added.AsObject();
    ASSERT_TRUE(document);
    auto selection = GetObject(app, "Selection");
    auto font = GetObject(selection, "Font");
    ASSERT_TRUE(selection && font);
    ASSERT_EQ(Call(font, "Name", DISPATCH_PROPERTYPUT, {Variant::Text(u"Times New Roman")}), S_OK);
    ASSERT_EQ(Call(font, "Size", DISPATCH_PROPERTYPUT, {Variant::Int(12)}), S_OK);
    ASSERT_EQ(Call(font, "Color", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    ASSERT_EQ(Call(font, "Bold", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    ASSERT_EQ(Call(font, "Italic", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);

    // tab, line break, and the control characters Word drops (cell mark,
    // non-breaking hyphen, field start)
    ASSERT_EQ(Type(selection, u"First\tparagraph\x0Bsecond line\x07\x1E\x13\r"), S_OK);
    ASSERT_EQ(Type(selection, u"Second paragraph\r"), S_OK);
    // Two rows built one after the other join into one table of two rows, as the expected tables
    // show.
    BuildRow(document, selection, {u"A1", u"B1"});
    BuildRow(document, selection, {u"A2", u"B2"});
    // The form feed ends this paragraph with a page break, which the inspector reports as a
    // trailing \f.
    ASSERT_EQ(Type(selection, u"Under the table\x0C"), S_OK);
    auto shapes = GetObject(selection, "InlineShapes");
    for (const char* picture : {"tiny.png", "tiny.jpg"})
        ASSERT_EQ(Call(shapes, "AddPicture", DISPATCH_METHOD,
                       {Variant::Text((scratch / picture).u16string()), Variant::Byte(0), Variant::Byte(1)}),
                  S_OK)
            << picture;
    // a lone surrogate must not break the connection
    ASSERT_EQ(Type(selection, std::u16string(u"Pictures above") + char16_t(0xD800) + u"!"), S_OK);

    const auto docx = scratch / "built.docx";
    const auto doc = scratch / "built.doc";
    // The same document is saved twice, and the extension picks the format; the signature checks
    // below confirm it.
    ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(docx.u16string())}), S_OK);
    ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(doc.u16string())}), S_OK);
    ASSERT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
    // Every reference to the office's objects is dropped here, because TearDown requires that the
    // office be gone along with its objects.
    app.reset();
    documents.reset();
    document.reset();
    added = Variant{};
    selection.reset();
    font.reset();
    shapes.reset();

    EXPECT_TRUE(StartsWith(docx, "PK\x03\x04"));
    EXPECT_TRUE(StartsWith(doc, "\xD0\xCF\x11\xE0"));
    // The inspector escapes tab, line break and page break as \t, \n and \f. The lone surrogate
    // arrives as U+FFFD in UTF-8, and the dropped controls leave no trace.
    const std::vector<std::string> paragraphs{
        "First\\tparagraph\\nsecond line", "Second paragraph", "Under the table\\f", "Pictures above\xEF\xBF\xBD!"};
    const std::vector<std::vector<std::vector<std::string>>> tables{{{"A1", "B1"}, {"A2", "B2"}}};
    // The .docx saved directly and the .doc read back and saved again as .docx must give identical
    // facts.
    for (const auto& facts : {InspectDocx(docx), ReloadAsDocx(doc, scratch.path())}) {
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.paragraphs, paragraphs);
        EXPECT_EQ(facts.tables, tables);
        EXPECT_EQ(facts.inlinePictures, 2);
        EXPECT_EQ(facts.mediaParts, 2);
        ASSERT_FALSE(facts.runs.empty());
        // Every run keeps the font set before typing, with 12 points stored as 24 half-points.
        for (const auto& [name, halfPoints] : facts.runs) {
            EXPECT_EQ(name, "Times New Roman");
            EXPECT_EQ(halfPoints, "24");
        }
    }
}

// What the text strategies recover goes to the office as WordprocessingML
// pieces: each InsertFile joins the piece's first paragraph to the text in
// front of the insertion point and its last one to the text behind it, as
// Word does, so the pieces make one document with the typed text around
// them.
TEST_F(OfficeWordModelTest, InsertFileJoinsThePiecesToTheTextAroundThem)
{
    testsupport::ScratchDir scratch;
    WriteTinyPng(scratch / "tiny.png", 48, 24);
    const auto png = testsupport::ReadFileBytes(scratch / "tiny.png");
    typed::RecoveredContent first;
    // The first piece holds two paragraphs, a two-cell row whose second cell has two paragraphs, a
    // one-cell row, more text and a picture.
    first.Text(u"one\rtwo\r");
    first.BeginRow(2);
    first.Text(u"a");
    first.NextCell();
    first.Text(u"b\rb2");
    first.NextCell();
    first.EndRow();
    first.BeginRow(1);  // a narrower row of the same table
    first.Text(u"c");
    first.NextCell();
    first.EndRow();
    first.Text(u"three");
    first.AddPicture(u"1.PNG", png);
    typed::RecoveredContent second;
    second.Text(u"four\x0C" "five");
    const auto firstFile = scratch / "first.docx", secondFile = scratch / "second.docx";
    ASSERT_TRUE(typed::WritePackage(firstFile, first, {0, first.Blocks().size(), true}, {}));
    ASSERT_TRUE(typed::WritePackage(secondFile, second, {0, second.Blocks().size(), false}, {}));

    auto app = NewApplication();
    Variant added;
    ASSERT_EQ(Call(GetObject(app, "Documents"), "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto document = added.AsObject();
    auto selection = GetObject(app, "Selection");
    ASSERT_TRUE(document && selection);
    // The font the engine types in.
    auto font = GetObject(selection, "Font");
    ASSERT_TRUE(font);
    ASSERT_EQ(Call(font, "Name", DISPATCH_PROPERTYPUT, {Variant::Text(u"Times New Roman")}), S_OK);
    ASSERT_EQ(Call(font, "Size", DISPATCH_PROPERTYPUT, {Variant::Int(12)}), S_OK);
    font.reset();
    // Typed before the first piece; the piece's first paragraph joins it, giving "Lead: one".
    ASSERT_EQ(Type(selection, u"Lead: "), S_OK);
    for (const auto& file : {firstFile, secondFile})
        ASSERT_EQ(Call(selection, "InsertFile", DISPATCH_METHOD, {Variant::Text(file.u16string())}), S_OK);
    // "!" joins the second piece's last paragraph to give "five!". The linked InsertFile after it
    // must fail and insert nothing, as the expected paragraphs show.
    ASSERT_EQ(Type(selection, u"!"), S_OK);
    // Linked files are never made.
    EXPECT_EQ(Call(selection, "InsertFile", DISPATCH_METHOD,
                   {Variant::Text(firstFile.u16string()), Variant::Text(u""), Variant::Int(0), Variant::Int(1)}),
              E_INVALIDARG);
    const auto docx = scratch / "pieces.docx";
    ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(docx.u16string())}), S_OK);
    ASSERT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
    app.reset();
    document.reset();
    added = Variant{};
    selection.reset();

    const auto facts = InspectDocx(docx);
    ASSERT_TRUE(facts.ok);
    // The office writes a page break before a paragraph at the end of the
    // one in front, as it does for typed ones.
    EXPECT_EQ(facts.paragraphs, (std::vector<std::string>{"Lead: one", "two", "three", "four\\f", "five!"}));
    // The cell paragraphs "b" and "b2" come out joined as "bb2", and the narrower row stays in the
    // same table.
    EXPECT_EQ(facts.tables, (std::vector<std::vector<std::vector<std::string>>>{{{"a", "bb2"}, {"c"}}}));
    EXPECT_EQ(facts.inlinePictures, 1);
    EXPECT_EQ(facts.mediaParts, 1);
    ASSERT_EQ(facts.extents.size(), 1u);
    EXPECT_EQ(facts.extents[0], (std::pair<long, long>{457200, 228600}));  // 48 x 24 pixels at 96 dpi
    ASSERT_FALSE(facts.runs.empty());
    for (const auto& [name, halfPoints] : facts.runs) {
        EXPECT_EQ(name, "Times New Roman");
        EXPECT_EQ(halfPoints, "24");
    }
}

// The smallest corpus document of the kind, copied into the scratch folder.
std::filesystem::path SmallestCorpusCopy(const std::string& kind, const testsupport::ScratchDir& scratch)
{
    // Picks the smallest non-empty entry of the kind, keeping the first one on ties; an empty path
    // means there is none. copy_file throws if the copy already exists, so each kind is copied
    // only once per scratch folder.
    std::optional<testsupport::CorpusEntry> best;
    for (const auto& entry : testsupport::CorpusManifest())
        if (entry.kind == kind && entry.bytes > 0 && (!best || entry.bytes < best->bytes))
            best = entry;
    if (!best)
        return {};
    const auto copy = scratch / ("corpus." + kind);
    std::filesystem::copy_file(best->file, copy);
    return copy;
}

// The same seed always gives the same bytes, so a failure repeats; each byte is the low 8 bits of
// one mt19937 output.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// hr and the document come back separately. The document is whatever the result holds, and the
// failure cases expect that to be null.
HRESULT OpenStatus(const DispatchPtr& app, const std::filesystem::path& file, DispatchPtr* document = nullptr)
{
    auto documents = GetObject(app, "Documents");
    Variant result;
    const HRESULT hr = Call(documents, "Open", DISPATCH_METHOD, {Variant::Text(file.u16string())}, &result);
    if (document)
        *document = result.AsObject();
    return hr;
}

// Only children whose /proc comm begins with "soffice" are kept; all other children are left out.
std::vector<pid_t> OfficeChildren()
{
    std::vector<pid_t> offices;
    for (pid_t pid : ChildProcesses()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("soffice", 0) == 0)
            offices.push_back(pid);
    }
    return offices;
}

TEST_F(OfficeWordModelTest, OpeningFilesTheOfficeCannotReadFailsWithinTheTimeLimit)
{
    testsupport::ScratchDir scratch;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // headless.docx is a zip local-header signature followed by noise.
    std::vector<Case> cases{
        {"random.doc", RandomBytes(20000, 1)},
        {"headless.docx", [] {
             auto bytes = RandomBytes(8000, 2);
             const std::uint8_t zip[] = {'P', 'K', 3, 4};
             std::copy(std::begin(zip), std::end(zip), bytes.begin());
             return bytes;
         }()},
    };
    if (testsupport::HaveCorpus()) {
        // a real package cut short inside its first part and overwritten behind
        auto bytes = testsupport::ReadFileBytes(SmallestCorpusCopy("docx", scratch));
        // Trace with a 30000-byte file: it is cut to 10000 bytes, 5000 noise bytes overwrite it
        // from offset 5000, the size stays 10000, and bytes 600 to 1199 become zero. The fill
        // needs the cut copy to hold at least 1200 bytes.
        bytes.resize(bytes.size() / 3);
        const auto noise = RandomBytes(bytes.size() / 2, 3);
        std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
        bytes.resize(bytes.size() / 2 + noise.size());
        std::fill(bytes.begin() + 600, bytes.begin() + 1200, 0);
        cases.push_back({"damaged.docx", bytes});
    }
    // The call limit is 30 s, and each failed open must end within 35 s.
    office::SetTimeLimits({kStartLimit, std::chrono::seconds(30)});
    auto app = NewApplication();
    for (const auto& c : cases) {
        const auto file = scratch / c.name;
        testsupport::WriteFileBytes(file, c.bytes);
        // Opening must leave the file's content exactly as it was.
        const auto before = testsupport::Fingerprint(file);
        const auto start = steady_clock::now();
        DispatchPtr document;
        const HRESULT hr = OpenStatus(app, file, &document);
        const auto took = steady_clock::now() - start;
        // Any negative HRESULT counts as failure.
        EXPECT_LT(hr, 0) << c.name;
        EXPECT_EQ(document, nullptr) << c.name;
        EXPECT_LT(took, std::chrono::seconds(35)) << c.name;
        EXPECT_EQ(testsupport::Fingerprint(file), before) << c.name;
    }
    // the office is still of use after the failed loads
    Variant version;
    EXPECT_EQ(Call(app, "Version", DISPATCH_PROPERTYGET, {}, &version), S_OK);
}

TEST_F(OfficeWordModelTest, OpenAndSaveWritesTheDocumentBackWithoutTouchingOthers)
{
    QUORVEL_REQUIRE_CORPUS();
    testsupport::ScratchDir scratch;
    for (const std::string kind : {"docx", "doc"}) {
        // The docx round runs first, so during the doc round the folder holds both corpus.docx and
        // corpus.doc; that is why the count below is 1 and then 2.
        const auto file = SmallestCorpusCopy(kind, scratch);
        ASSERT_FALSE(file.empty()) << kind;
        const auto before = testsupport::Fingerprint(file);
        auto app = NewApplication();
        DispatchPtr document;
        ASSERT_EQ(OpenStatus(app, file, &document), S_OK) << kind;
        // nothing lands beside the file while it is open (no lock file)
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), kind == "docx" ? 1 : 2);
        ASSERT_EQ(Call(document, "Save", DISPATCH_METHOD), S_OK) << kind;
        ASSERT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK) << kind;
        // Save must rewrite the file in place, which changes its fingerprint while keeping its
        // format.
        EXPECT_NE(testsupport::Fingerprint(file), before) << kind << ": Save wrote nothing";
        EXPECT_TRUE(StartsWith(file, kind == "docx" ? std::string("PK\x03\x04") : std::string("\xD0\xCF\x11\xE0")))
            << kind << " kept its format";
        DispatchPtr reopened;
        // The saved file must open again; the reopened document and the app are released at the
        // end of each round.
        EXPECT_EQ(OpenStatus(app, file, &reopened), S_OK) << kind;
    }
}

TEST_F(OfficeWordModelTest, StatisticsCountWhatTheDocumentHoldsIncludingTables)
{
    auto app = NewApplication();
    auto documents = GetObject(app, "Documents");
    Variant added;
    ASSERT_EQ(Call(documents, "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto document = added.AsObject();
    auto selection = GetObject(app, "Selection");
    ASSERT_TRUE(document && selection);
    // Words: 3 + 1 in the paragraphs and 2 + 1 in the row make 7.
    ASSERT_EQ(Type(selection, u"one two three\rfour"), S_OK);
    ASSERT_EQ(Call(selection, "TypeParagraph", DISPATCH_METHOD), S_OK);
    BuildRow(document, selection, {u"five six", u"seven"});

    auto statistic = [&](int which) {
        Variant count;
        EXPECT_EQ(Call(document, "ComputeStatistics", DISPATCH_METHOD, {Variant::Int(which)}, &count), S_OK);
        return count.AsInt() ? *count.AsInt() : -1;
    };
    EXPECT_EQ(statistic(0), 7);                       // words, the table's among them
    EXPECT_EQ(statistic(3), 13 + 4 + 8 + 5);          // characters, spaces counted
    EXPECT_GE(statistic(4), 4);                       // paragraphs with text
    Variant unused;
    // An unknown statistic code fails with a negative HRESULT.
    EXPECT_LT(Call(document, "ComputeStatistics", DISPATCH_METHOD, {Variant::Int(99)}, &unused), 0);
    EXPECT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
}

TEST_F(OfficeWordModelTest, MissingOfficeProgramMeansNotInstalled)
{
    testsupport::ScratchDir scratch;
    // A missing path and a directory both mean no office: the class is not registered, and Create
    // leaves app null.
    for (const auto& chosen : {scratch / "no-such-office", scratch.path()}) {
        setenv("QUORVEL_OFFICE", chosen.c_str(), 1);
        EXPECT_FALSE(ClassRegistry::IsRegistered("Word.Application")) << chosen;
        DispatchPtr app;
        EXPECT_EQ(ClassRegistry::Create("Word.Application", app), REGDB_E_CLASSNOTREG) << chosen;
        EXPECT_EQ(app, nullptr);
    }
}

TEST_F(OfficeWordModelTest, OfficeThatNeverAnswersIsKilledAfterTheStartLimit)
{
    testsupport::ScratchDir scratch;
    // The script replaces its shell with sleep, so the spawned process never answers, and ending
    // that one process ends everything.
    const auto standIn = scratch / "silent-office";
    {
        std::ofstream script(standIn);
        script << "#!/bin/sh\nexec sleep 600\n";
    }
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    setenv("QUORVEL_OFFICE", standIn.c_str(), 1);
    // Two-second limits keep the wait short; the test allows 10 s for the start limit plus killing
    // and reaping.
    office::SetTimeLimits({std::chrono::seconds(2), std::chrono::seconds(2)});
    // The script is executable, so the class counts as installed.
    ASSERT_TRUE(ClassRegistry::IsRegistered("Word.Application"));

    auto app = NewApplication();
    // Visible is answered without starting anything, so no child exists yet.
    ASSERT_EQ(Call(app, "Visible", DISPATCH_PROPERTYPUT, {Variant::Int(1)}), S_OK) << "Visible needs no office";
    EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{}) << "nothing starts before a member needs the office";
    const auto start = steady_clock::now();
    Variant version;
    // Version needs the office, so this start must reach the start limit and fail.
    const HRESULT hr = Call(app, "Version", DISPATCH_PROPERTYGET, {}, &version);
    const auto took = steady_clock::now() - start;
    EXPECT_LT(hr, 0);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{}) << "the silent office was left running";
    EXPECT_FALSE(OfficeProcesses::Get().AnyRunning());
}

TEST_F(OfficeWordModelTest, OfficeThatHangsInACallIsKilledAndTheNextApplicationStartsAfresh)
{
    auto app = NewApplication();
    Variant added;
    ASSERT_EQ(Call(GetObject(app, "Documents"), "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto selection = GetObject(app, "Selection");
    ASSERT_EQ(Type(selection, u"before the hang"), S_OK);
    // Once a document exists, exactly one office process runs for this application.
    const auto offices = OfficeChildren();
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_TRUE(OfficeProcesses::Get().AnyRunning());

    office::SetTimeLimits({kStartLimit, std::chrono::seconds(3)});
    // SIGSTOP freezes the office without ending it, so the next call can only end through the
    // 3-second call limit.
    ASSERT_EQ(kill(offices[0], SIGSTOP), 0);
    const auto start = steady_clock::now();
    EXPECT_EQ(Type(selection, u"into a stopped office"), RPC_E_TIMEOUT);
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(15));
    // The stopped process must be gone and reaped, not left stopped or as a zombie.
    EXPECT_EQ(OfficeChildren(), std::vector<pid_t>{}) << "the hung office was not killed and reaped";
    EXPECT_FALSE(OfficeProcesses::Get().AnyRunning());
    // Objects of the killed office only fail from now on.
    EXPECT_LT(Type(selection, u"after"), 0);
    EXPECT_LT(Call(added.AsObject(), "SaveAs", DISPATCH_METHOD, {Variant::Text(u"/nonexistent/x.docx")}), 0);

    // With normal limits a new application starts a new office, whose pid differs from the killed
    // one.
    office::SetTimeLimits({kStartLimit, kCallLimit});
    auto fresh = NewApplication();
    EXPECT_EQ(Call(GetObject(fresh, "Documents"), "Add", DISPATCH_METHOD), S_OK);
    const auto now = OfficeChildren();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], offices[0]);
}

TEST_F(OfficeWordModelTest, TrackerKnowsOurOfficesAndEndsThem)
{
    // Both ways of ending the office, close request and terminate, are checked, each with a new
    // application.
    for (const bool polite : {true, false}) {
        auto app = NewApplication();
        // Creating the application starts nothing; only Documents.Add starts the office.
        EXPECT_FALSE(OfficeProcesses::Get().AnyRunning());
        ASSERT_EQ(Call(GetObject(app, "Documents"), "Add", DISPATCH_METHOD), S_OK);
        EXPECT_TRUE(OfficeProcesses::Get().AnyRunning());
        if (polite)
            OfficeProcesses::Get().RequestClose();
        else
            OfficeProcesses::Get().Terminate();
        EXPECT_FALSE(OfficeProcesses::Get().AnyRunning()) << (polite ? "close request" : "terminate");
        EXPECT_EQ(OfficeChildren(), std::vector<pid_t>{});
        // Once the office has ended, even the application's own members fail.
        EXPECT_LT(Call(GetObject(app, "Documents"), "Add", DISPATCH_METHOD), 0);
    }
}

// One step of a selection case, as the table builder and the text typer use
// the selection.
struct Step {
    // kind selects the branch in the test loop. text is used by Type, count and extend by the
    // moves, and rows and columns by Table.
    enum Kind { Type, Left, Right, Up, Down, Table } kind;
    std::u16string text{};
    int count = 1;
    bool extend = false;
    int rows = 0, columns = 0;
};

// The helpers fill the aggregate in member order, so the fields they leave out keep their
// defaults.
Step TypeStep(std::u16string text) { return {Step::Type, std::move(text)}; }
Step MoveStep(Step::Kind kind, int count = 1, bool extend = false) { return {kind, u"", count, extend}; }
Step TableStep(int rows, int columns) { return {Step::Table, u"", 1, false, rows, columns}; }

TEST_F(OfficeWordModelTest, SelectionMovesAsWordsDoesAroundTablesAndText)
{
    using Cells = std::vector<std::vector<std::vector<std::string>>>;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> paragraphs;
        Cells tables;
    };
    const auto R = Step::Right, L = Step::Left, U = Step::Up, D = Step::Down;
    // Third case: after "b", two right moves leave the 1x2 table, and two left moves come back
    // through the row end to the end of "b", so "!" gives "b!". Three more left moves pass "!" and
    // "b" to the end of "a", giving "a<". Eighth case: "abc" and two left moves put the caret
    // after "a", so X gives "aXbc"; MoveRight with -1 moves one left, to before X, so Y gives
    // "aYXbc".
    const std::vector<Case> cases{
        {"right moves fill cells in reading order through the row end",
         {TableStep(2, 2), TypeStep(u"a"), MoveStep(R), TypeStep(u"b"), MoveStep(R), MoveStep(R), TypeStep(u"c"),
          MoveStep(R), TypeStep(u"d")},
         {""},
         {{{"a", "b"}, {"c", "d"}}}},
        {"down keeps the column and leaves the table from the last row",
         {TableStep(2, 2), TypeStep(u"a"), MoveStep(R), MoveStep(D), TypeStep(u"d"), MoveStep(D), TypeStep(u"below")},
         {"below"},
         {{{"a", ""}, {"", "d"}}}},
        {"left from below the table goes back through the row end into the last cell",
         {TableStep(1, 2), TypeStep(u"a"), MoveStep(R), TypeStep(u"b"), MoveStep(R), MoveStep(R), MoveStep(L),
          MoveStep(L), TypeStep(u"!"), MoveStep(L, 3), TypeStep(u"<")},
         {""},
         {{{"a<", "b!"}}}},
        {"up from below the table enters its last row",
         {TableStep(2, 1), TypeStep(u"top"), MoveStep(D), TypeStep(u"bottom"), MoveStep(D), MoveStep(U),
          TypeStep(u">")},
         {""},
         {{{"top"}, {">bottom"}}}},
        {"a row added right below a table of as many cells continues it",
         {TableStep(1, 2), TypeStep(u"x"), MoveStep(R), TypeStep(u"y"), MoveStep(R), MoveStep(R), MoveStep(D),
          TableStep(1, 2), TypeStep(u"z"), MoveStep(R), MoveStep(R), MoveStep(R), TypeStep(u"after")},
         {"after"},
         {{{"x", "y"}, {"z", ""}}}},
        {"a paragraph typed below a table keeps the next table apart",
         {TableStep(1, 2), TypeStep(u"x"), MoveStep(R), TypeStep(u"y"), MoveStep(R), MoveStep(R), MoveStep(D),
          TypeStep(u"between\r"), TableStep(1, 2), TypeStep(u"z")},
         {"between", ""},
         {{{"x", "y"}}, {{"z", ""}}}},
        {"typing replaces what an extending move selected",
         {TypeStep(u"hello"), MoveStep(L, 2, true), TypeStep(u"P")},
         {"helP"},
         {}},
        {"counts repeat a move and a negative count moves the other way",
         {TypeStep(u"abc"), MoveStep(L, 2), TypeStep(u"X"), MoveStep(R, -1), TypeStep(u"Y")},
         {"aYXbc"},
         {}},
    };

    testsupport::ScratchDir scratch;
    auto app = NewApplication();
    auto documents = GetObject(app, "Documents");
    // index numbers the files case0.docx, case1.docx and so on, so no case overwrites another.
    int index = 0;
    for (const auto& c : cases) {
        Variant added;
        ASSERT_EQ(Call(documents, "Add", DISPATCH_METHOD, {}, &added), S_OK) << c.name;
        auto document = added.AsObject();
        // The selection is fetched again after each Add.
        auto selection = GetObject(app, "Selection");
        for (const auto& step : c.steps) {
            HRESULT hr = S_OK;
            const char* member = nullptr;
            switch (step.kind) {
            case Step::Type: hr = Type(selection, step.text); break;
            case Step::Left: member = "MoveLeft"; break;
            case Step::Right: member = "MoveRight"; break;
            case Step::Up: member = "MoveUp"; break;
            case Step::Down: member = "MoveDown"; break;
            case Step::Table:
                // The same parameters as BuildRow, with the case's own row and column counts.
                hr = Call(GetObject(document, "Tables"), "Add", DISPATCH_METHOD,
                          {Variant::Object(GetObject(selection, "Range")), Variant::Byte(step.rows),
                           Variant::Byte(step.columns), Variant::Byte(2)});
                break;
            }
            if (member) {
                // Up and down use unit 5 and sideways moves use unit 1, as in BuildRow.
                const int unit = step.kind == Step::Up || step.kind == Step::Down ? 5 : 1;
                hr = Call(selection, member, DISPATCH_METHOD,
                          {Variant::Int(unit), Variant::Int(step.count), Variant::Int(step.extend ? 1 : 0)});
            }
            ASSERT_EQ(hr, S_OK) << c.name;
        }
        const auto file = scratch / ("case" + std::to_string(index++) + ".docx");
        ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(file.u16string())}), S_OK) << c.name;
        ASSERT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK) << c.name;
        const auto facts = InspectDocx(file);
        ASSERT_TRUE(facts.ok) << c.name;
        EXPECT_EQ(facts.paragraphs, c.paragraphs) << c.name;
        EXPECT_EQ(facts.tables, c.tables) << c.name;
    }
}

TEST_F(OfficeWordModelTest, PicturesKeepTheirNaturalSizeUnlessWiderThanTheText)
{
    testsupport::ScratchDir scratch;
    // no resolution in the files: 96 pixels to the inch, 914,400 EMU
    WriteTinyPng(scratch / "inch.png", 96, 48);
    // 2000x10 pixels give 10 × (1 + 6000) = 60010 raw bytes, which fits WriteTinyPng's single
    // stored block.
    WriteTinyPng(scratch / "wide.png", 2000, 10);
    auto app = NewApplication();
    Variant added;
    ASSERT_EQ(Call(GetObject(app, "Documents"), "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto shapes = GetObject(GetObject(app, "Selection"), "InlineShapes");
    for (const char* picture : {"inch.png", "wide.png"})
        ASSERT_EQ(Call(shapes, "AddPicture", DISPATCH_METHOD,
                       {Variant::Text((scratch / picture).u16string()), Variant::Byte(0), Variant::Byte(1)}),
                  S_OK);
    // A missing picture fails and adds no extent, so only two extents are found.
    EXPECT_LT(Call(shapes, "AddPicture", DISPATCH_METHOD,
                   {Variant::Text((scratch / "missing.png").u16string()), Variant::Byte(0), Variant::Byte(1)}),
              0);
    const auto file = scratch / "pictures.docx";
    ASSERT_EQ(Call(added.AsObject(), "SaveAs", DISPATCH_METHOD, {Variant::Text(file.u16string())}), S_OK);
    const auto facts = InspectDocx(file);
    ASSERT_TRUE(facts.ok);
    ASSERT_EQ(facts.extents.size(), 2u);
    const auto [inchX, inchY] = facts.extents[0];
    EXPECT_NEAR(inchX, 914400, 914400 / 100);
    EXPECT_NEAR(inchY, 914400 / 2, 914400 / 100);
    // 2000 pixels are about 53 cm: scaled down to the text width of an A4 or
    // Letter page (at most 21.6 cm less margins), the proportions kept
    const auto [wideX, wideY] = facts.extents[1];
    // 36000 EMU make a millimetre (914400 / 25.4), so the width must lie between 10 cm and 21.6
    // cm. A 2000 by 10 picture keeps a ratio near 200.
    EXPECT_LT(wideX, 216 * 36000);
    EXPECT_GT(wideX, 100 * 36000);
    EXPECT_NEAR(static_cast<double>(wideX) / static_cast<double>(wideY), 200.0, 4.0);
}

TEST_F(OfficeWordModelTest, AutomationWrapperDrivesTheOfficeAndLetsItGo)
{
    testsupport::ScratchDir scratch;
    const auto file = scratch / "wrapped.docx";
    {
        // The wrapper lives only in this block, so it is destroyed before the file is inspected.
        CEzWordAutomation word;
        // These expectations take 0 as success for most members, while SaveDocumentAs and
        // ReleaseWord give 1 on success.
        ASSERT_EQ(word.AddDocument(false), 0);
        EXPECT_EQ(word.GetWordVersion(), "16.0");
        // 14 points are stored as 28 half-points, as checked in every run below.
        EXPECT_EQ(word.SetFont(u"Arial", 14, true, false, 0x0000FF), 0);
        EXPECT_EQ(word.InsertText(u"Heading\r"), 0);
        EXPECT_EQ(word.InsertTable(1, 2), 0);
        EXPECT_EQ(word.InsertText(u"left"), 0);
        // Right into the second cell; after "right", two more right moves leave the table, and a
        // down move follows before "Tail", as in BuildRow.
        EXPECT_EQ(word.MoveSelection(CEzWordAutomation::MOVE_RIGHT, false, 1, CEzWordAutomation::UNIT_CHARACTER), 0);
        EXPECT_EQ(word.InsertText(u"right"), 0);
        EXPECT_EQ(word.MoveSelection(CEzWordAutomation::MOVE_RIGHT, false, 1, CEzWordAutomation::UNIT_CHARACTER), 0);
        EXPECT_EQ(word.MoveSelection(CEzWordAutomation::MOVE_RIGHT, false, 1, CEzWordAutomation::UNIT_CHARACTER), 0);
        EXPECT_EQ(word.MoveSelection(CEzWordAutomation::MOVE_DOWN, false, 1, CEzWordAutomation::UNIT_CHARACTER), 0);
        EXPECT_EQ(word.InsertText(u"Tail"), 0);
        EXPECT_EQ(word.SaveDocumentAs(file), 1);
        EXPECT_EQ(word.CloseDocument(false), 0);
        // ReleaseWord must have ended the office by its close request before it returns.
        EXPECT_TRUE(IsWordRunning());
        EXPECT_EQ(word.ReleaseWord(), 1);
        EXPECT_FALSE(IsWordRunning()) << "the close request did not end the office";
    }
    const auto facts = InspectDocx(file);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.paragraphs, (std::vector<std::string>{"Heading", "Tail"}));
    EXPECT_EQ(facts.tables, (std::vector<std::vector<std::vector<std::string>>>{{{"left", "right"}}}));
    for (const auto& [name, halfPoints] : facts.runs) {
        EXPECT_EQ(name, "Arial");
        EXPECT_EQ(halfPoints, "28");
    }

    // A path that does not exist: every member reports failure with 1, and no process is started.
    setenv("QUORVEL_OFFICE", (scratch / "no-office-here").c_str(), 1);
    CEzWordAutomation missing;
    EXPECT_EQ(missing.StartWord(false), 1);
    EXPECT_EQ(missing.OpenDocument(file, false), 1);
    EXPECT_EQ(missing.AddDocument(false), 1);
    EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

}  // namespace
