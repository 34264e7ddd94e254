/*
 * Tests the repair job that loads a damaged file, decides from its bytes whether it goes to the
 * binary-document engine, the package engine or neither, and then reports to the wizard page. Byte
 * builders make small compound files, Word documents, spreadsheets, ZIP packages and text files;
 * FakePage records each page call as a string, FakeEngines counts engine calls and snapshots the
 * job's state while an engine runs, and FakeProcesses counts how the office processes are ended.
 * The fixture installs a language file, the fake processes and a set running flag before each
 * test, and Run binds fresh engines to the current page for every job. A second job in one test
 * needs NewJob first, because a finished job leaves the running flag at zero. Corpus tests repeat
 * the classification on real documents, and the last test runs the job on its own thread.
 */
#include "job/FileSignatures.h"
#include "job/RepairWorker.h"

#include <algorithm>

#include "app/LanguageStore.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/WorkFiles.h"
#include "support/TestSupport.h"
#include "word/Dispatch.h"
#include "word/EzWordAutomation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The texts the job reads, each one distinct so the outcome shows which.
const char* const kLanguageFile =
    "[Quorvel]\n"
    "IDS_WORD7=working\n"
    "IDS_WORD8=cancelled\n"
    "IDS_WORD9=cannot repair\n"
    "IDS_WORD13=cannot open\n"
    "IDS_INFORMATION=Info\n"
    "IDS_COMPLETED=done\n"
    "IDS_TEXTONLY=text only\n";

// ---- documents built in the test ------------------------------------------

void Put16Le(Bytes& b, std::size_t at, std::uint16_t v)
{
    // Little-endian: the low byte goes first, so 0xFFFE is stored as FE then FF; at + 1 must lie
    // inside the buffer.
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A compound-file header of the kind Word writes, then zeros.
Bytes CompoundFile(std::size_t size)
{
    // Every byte past the header fields stays zero, so the only content a classifier can find is
    // what the callers add.
    Bytes b(size, 0);
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), b.begin());
    Put16Le(b, 0x18, 0x3E);    // minor version
    Put16Le(b, 0x1A, 0x03);    // major version
    Put16Le(b, 0x1C, 0xFFFE);  // byte order
    // Sector sizes are stored as powers of two: 9 gives 2^9 = 512 bytes, and the 6 below gives 2^6
    // = 64.
    Put16Le(b, 0x1E, 9);       // 512-byte sectors
    Put16Le(b, 0x20, 6);       // 64-byte mini sectors
    return b;
}

// A binary Word document: the file information block identifier (bytes
// EC A5) at offset.
Bytes WordDocument(std::size_t size, std::size_t fibOffset = 512)
{
    // size must exceed fibOffset + 2, or the writes below fall outside the buffer.
    auto b = CompoundFile(size);
    b[fibOffset] = 0xEC;
    b[fibOffset + 1] = 0xA5;
    b[fibOffset + 2] = 0xC1;  // nFib of Word 97
    return b;
}

// A spreadsheet: a compound file whose first stream starts with a BIFF8 BOF.
Bytes Spreadsheet(std::size_t size)
{
    auto b = CompoundFile(size);
    const std::uint8_t bof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
    // The same record goes at 512 and 1536, the two offsets where the outcome cases show the Word
    // identifier is looked for, so the job finds a compound file with something else in both
    // places.
    std::copy(std::begin(bof), std::end(bof), b.begin() + 512);
    std::copy(std::begin(bof), std::end(bof), b.begin() + 1536);
    return b;
}

// A ZIP package: a local header with a stored entry, padded to size.
Bytes ZipPackage(std::size_t size)
{
    // size must be at least 47 (30 header bytes plus the 17-byte name), or the final resize cuts
    // the name off.
    Bytes b = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00};
    const std::string name = "word/document.xml";
    // The fixed part of a local header is 30 bytes; the file name length sits at offset 26 and the
    // name follows it directly.
    b.resize(30, 0);
    Put16Le(b, 26, static_cast<std::uint16_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    // Padding with 'x' keeps the stored entry's body readable and makes the result exactly size
    // bytes.
    b.resize(size, 'x');
    return b;
}

Bytes TextFile(std::size_t size)
{
    // The line is repeated until the buffer is at least size long, then cut back to exactly size:
    // for 3000 bytes, 82 copies of the 37-byte line (3034 bytes) are trimmed by 34.
    Bytes b;
    const std::string line = "Plain text, no Word document at all.\n";
    while (b.size() < size)
        b.insert(b.end(), line.begin(), line.end());
    b.resize(size);
    return b;
}

// ---- fakes -------------------------------------------------------------------

// Records what the worker asked of the page, in order.
class FakePage : public RepairPageLink {
public:
    // Each call becomes one string in events, so a test compares the whole call sequence with a
    // list such as FailureEvents.
    void SetProgress(std::uint32_t percent) override { events.push_back("progress " + std::to_string(percent)); }
    void StopAnimation() override { events.push_back("stop animation"); }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons) override
    {
        // The format is "message text | caption", with " | info" only for the information icon;
        // the buttons are ignored and the answer is always Ok.
        events.push_back("message " + text + " | " + caption + (icon == MessageIcon::Information ? " | info" : ""));
        return MessageAnswer::Ok;
    }
    void SetStatusText(const std::string& text) override { events.push_back("status " + text); }
    void ShowFirstPage() override { events.push_back("first page"); }
    // Returns the member below, so the job and the test see the same header object.
    WordHeaderInfo& HeaderInfo() override { return header; }

    // Grows across the page's life; NewJob replaces the page and so starts an empty list.
    std::vector<std::string> events;
    WordHeaderInfo header;

protected:
    void OnTeardown() override
    {
        // Clearing the running flag here mirrors the wizard page, so a job that ends through
        // teardown leaves the flag at zero as the outcome test expects.
        events.push_back("teardown");
        g_repairRunning.store(0);
    }
};

// What an engine does when it is called.
enum class EngineAct {
    Succeed,
    Fail,
    CancelAndFail,     // the user cancels during the run; the engine gives up
    CancelAndSucceed,  // the user cancels just as the engine finishes
    WordMissing,       // the engine tells the user and closes the page itself
};

// Builds the engine callbacks for one job and keeps what they saw; the tests assign a fresh
// FakeEngines before each job whose counts they check.
struct FakeEngines {
    EngineAct act = EngineAct::Succeed;
    int docCreated = 0, docRepaired = 0, docDestroyed = 0, docxRepaired = 0;
    // Set by both the binary engine's creation and the package engine's repair, so either path can
    // be checked against the job's Word object.
    CEzWordAutomation* wordGiven = nullptr;
    std::size_t imageSize = 0;
    bool loadedDuringRun = false;
    // Names of work files that already existed when an engine was called; empty means the job
    // cleared them before loading.
    std::vector<std::string> leftoversSeen;
    // Empty unless the package copy existed in the work folder when the package engine ran.
    std::optional<Bytes> packageCopySeen;
    // The page events up to the engine call; EventsAfterRun uses its length to cut off what the
    // worker added before the engine.
    std::vector<std::string> eventsBeforeRun;
    std::function<void()> during;  // runs inside the engine call

    // The lambdas keep page by reference and the work folder by value, so page must outlive the
    // returned engines; Run builds new ones for every job.
    RepairEngines Make(FakePage& page, const std::filesystem::path& workFolder)
    {
        RepairEngines e;
        e.createDocEngine = [this](CEzWordAutomation* word) {
            ++docCreated;
            wordGiven = word;
        };
        // The image arrives by value; its size is kept so the test can check the whole damaged
        // file was loaded.
        e.repairDoc = [this, &page, workFolder](ByteImage image) {
            ++docRepaired;
            imageSize = image.size();
            Observe(page, workFolder);
            return Act(page);
        };
        e.destroyDocEngine = [this] { ++docDestroyed; };
        // Before acting, the callback reads the package copy the job should have written to the
        // work folder, keeping its bytes for comparison with the damaged file.
        e.repairDocx = [this, &page, workFolder](CEzWordAutomation* word) {
            ++docxRepaired;
            wordGiven = word;
            Observe(page, workFolder);
            std::error_code ec;
            if (std::filesystem::exists(workFolder / workfiles::kPackageCopy, ec))
                packageCopySeen = testsupport::ReadFileBytes(workFolder / workfiles::kPackageCopy);
            return Act(page);
        };
        return e;
    }

private:
    void Observe(FakePage& page, const std::filesystem::path& workFolder)
    {
        // The hook runs first, so changes it makes, such as a language switch or a text-only flag,
        // happen while the job is inside the engine.
        if (during)
            during();
        // Shows whether the damaged file's image is loaded during the engine call; the outcome
        // test then checks it is unloaded afterwards.
        loadedDuringRun = GetDamagedFile().image != nullptr;
        eventsBeforeRun = page.events;
        // Only these five are checked at engine time; the full list of work files is tested
        // separately in LeftoverWorkFilesAreGoneBeforeTheFileIsLoaded.
        for (auto name : {workfiles::kScanScratch, workfiles::kRepairedPackage, workfiles::kRepairedDocument,
                          workfiles::kPackageLock, workfiles::kDocumentLock})
            if (std::filesystem::exists(workFolder / name))
                leftoversSeen.emplace_back(name);
    }

    bool Act(FakePage& page)
    {
        switch (act) {
        case EngineAct::Succeed:
            return true;
        case EngineAct::Fail:
            return false;
        case EngineAct::CancelAndFail:
            // Clearing the running flag is how a user's cancel looks to the worker; the call then
            // reports failure.
            g_repairRunning.exchange(0);
            return false;
        case EngineAct::CancelAndSucceed:
            // Cancels but still reports success, so the cases show a cancel outranks an engine
            // that finished.
            g_repairRunning.exchange(0);
            return true;
        case EngineAct::WordMissing:
            // Does what the page would see from an engine that reports the missing office itself
            // and then closes the page; the worker is expected to add nothing after this.
            page.SetProgress(100);
            page.ShowMessage("no office", "Information", MessageIcon::Information, MessageButtons::Ok);
            page.Teardown();
            page.ShowFirstPage();
            return false;
        }
        // Unreachable for the listed acts; it keeps the function returning a value for any other
        // enum value.
        return false;
    }
};

// Stands in for the office processes the program started.
class FakeProcesses : public IOfficeProcesses {
public:
    // Starts as true so the worker finds an office to end; Terminate sets it false.
    bool AnyRunning() override { return running; }
    void RequestClose() override { ++closeRequests; }
    void Terminate() override
    {
        ++terminations;
        running = false;
    }
    // Terminate counts calls and RequestClose counts close requests, so a test can tell which way
    // the office was ended.
    bool running = true;
    int terminations = 0;
    int closeRequests = 0;
};

// ---- fixture -------------------------------------------------------------------

class RepairWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language store reads Lang/English.INI under the program folder, so the test texts
        // from kLanguageFile become what the job shows.
        std::filesystem::create_directories(m_program.path() / "Lang");
        std::ofstream(m_program.path() / "Lang" / "English.INI") << kLanguageFile;
        app::InitLanguageStore(m_program.path());
        m_processes = std::make_shared<FakeProcesses>();
        // Installed before any job, so the worker ends the fake processes rather than real ones.
        OfficeProcesses::Install(m_processes);
        GetSelectionValues().Clear();
        // A job expects the flag set when it starts; the cases that test a cancel before the job
        // clear it again.
        g_repairRunning.store(1);
        g_repairPage = nullptr;
    }

    void TearDown() override
    {
        OfficeProcesses::Install(nullptr);
        g_repairPage = nullptr;
        // Re-points the store at a folder that is never created, away from the scratch folder of
        // this test.
        app::InitLanguageStore(m_program.path() / "gone");
    }

    // A second job in the same test: a new page, as the wizard makes one.
    void NewJob()
    {
        // Destroys the previous page and builds a new one in the same storage, so events start
        // empty.
        m_page.emplace();
        // The previous job left the flag at zero, which the next job would otherwise read as a
        // cancel.
        g_repairRunning.store(1);
    }

    std::filesystem::path Damaged(const std::string& name, const Bytes& bytes)
    {
        // Damaged files live in their own scratch folder, apart from the work folder the job
        // clears.
        const auto file = m_files / name;
        testsupport::WriteFileBytes(file, bytes);
        return file;
    }

    RepairResult Run(const std::filesystem::path& file, std::filesystem::path workFolder = {})
    {
        // An empty path means the fixture's work folder; a test passes another one to make the
        // package copy fail.
        if (workFolder.empty())
            workFolder = m_work.path();
        GetDamagedFile().SetPath(file);
        // Engines are rebuilt per job so their callbacks refer to the current page after NewJob.
        RepairSetup setup{workFolder, m_engines.Make(*m_page, workFolder)};
        return RunRepairJob(&*m_page, setup);
    }

    // The page events of a failed job that told the user text.
    static std::vector<std::string> FailureEvents(const std::string& text)
    {
        // The worker's sequence for a failure: full progress, animation stopped, the text in the
        // status line, the same text in an information message captioned with IDS_INFORMATION
        // ("Info"), then teardown and return to the first page.
        return {"progress 100", "stop animation", "status " + text, "message " + text + " | Info | info",
                "teardown", "first page"};
    }
    static std::vector<std::string> SuccessEvents()
    {
        // A success ends with the IDS_COMPLETED text and teardown, without a message and without
        // returning to the first page.
        return {"progress 100", "stop animation", "status done", "teardown"};
    }
    std::vector<std::string> EventsAfterRun() const
    {
        // Precondition: an engine ran in this job; otherwise eventsBeforeRun holds an earlier
        // job's length or none, and the slice is wrong.
        const auto& all = m_page->events;
        return {all.begin() + static_cast<std::ptrdiff_t>(m_engines.eventsBeforeRun.size()), all.end()};
    }

    testsupport::ScratchDir m_program;
    testsupport::ScratchDir m_work;
    testsupport::ScratchDir m_files;
    std::optional<FakePage> m_page{std::in_place};
    FakeEngines m_engines;
    std::shared_ptr<FakeProcesses> m_processes;
};

// ---- classification and outcomes -----------------------------------------------

enum class Engine { None, Doc, Docx };

// One row of the outcome table: the input file, how the engine acts and whether a cancel came
// first, then the engine, outcome, message key and output extension expected.
struct OutcomeCase {
    const char* name;
    // An empty function leaves the path uncreated, so the job meets a missing file.
    std::function<Bytes()> bytes;  // empty function: the file does not exist
    const char* fileName;
    EngineAct act;
    // True stores zero in the running flag before the job starts, as if the user had cancelled
    // already.
    bool cancelledBefore;
    Engine engine;                 // the engine whose Repair ran
    // The binary engine can be created without its repair running: compound files without a Word
    // identifier at 512 or 1536 are created for and then refused.
    bool docEngineCreated;
    RepairOutcome outcome;
    const char* messageKey;        // "" when repaired
    const char* extension;         // outputExtension afterwards (set to the file's before)
};

// Lets the test framework print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const OutcomeCase& c) { return os << c.name; }

const OutcomeCase kOutcomeCases[] = {
    {"missing file", {}, "gone.doc", EngineAct::Succeed, false, Engine::None, false, RepairOutcome::Failed,
     "IDS_WORD13", "doc"},
    {"empty file", [] { return Bytes{}; }, "empty.doc", EngineAct::Succeed, false, Engine::None, false,
     RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"2559 bytes", [] { return WordDocument(2559); }, "small.doc", EngineAct::Succeed, false, Engine::None, false,
     RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"2560 bytes", [] { return WordDocument(2560); }, "least.doc", EngineAct::Succeed, false, Engine::Doc, true,
     RepairOutcome::Repaired, "", "doc"},
    {"signature at 512", [] { return WordDocument(8192, 512); }, "a.doc", EngineAct::Succeed, false, Engine::Doc,
     true, RepairOutcome::Repaired, "", "doc"},
    {"signature at 1536 only", [] { return WordDocument(8192, 1536); }, "b.doc", EngineAct::Succeed, false,
     Engine::Doc, true, RepairOutcome::Repaired, "", "doc"},
    {"signature at neither", [] { return WordDocument(8192, 1024); }, "c.doc", EngineAct::Succeed, false,
     Engine::None, true, RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"spreadsheet compound file", [] { return Spreadsheet(8192); }, "sheet.doc", EngineAct::Succeed, false,
     Engine::None, true, RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"zip named doc", [] { return ZipPackage(4000); }, "package.doc", EngineAct::Succeed, false, Engine::Docx,
     false, RepairOutcome::Repaired, "", "docx"},
    {"binary document named docx", [] { return WordDocument(8192); }, "binary.docx", EngineAct::Succeed, false,
     Engine::Doc, true, RepairOutcome::Repaired, "", "docx"},
    {"text file of 3000 bytes", [] { return TextFile(3000); }, "notes.doc", EngineAct::Succeed, false,
     Engine::None, false, RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"binary engine fails", [] { return WordDocument(8192); }, "d.doc", EngineAct::Fail, false, Engine::Doc, true,
     RepairOutcome::Failed, "IDS_WORD9", "doc"},
    {"package engine fails", [] { return ZipPackage(4000); }, "e.docx", EngineAct::Fail, false, Engine::Docx,
     false, RepairOutcome::Failed, "IDS_WORD9", "docx"},
    {"cancelled before a package", [] { return ZipPackage(4000); }, "f.docx", EngineAct::Succeed, true,
     Engine::None, false, RepairOutcome::Failed, "IDS_WORD8", "docx"},
    {"cancelled before a text file", [] { return TextFile(3000); }, "g.doc", EngineAct::Succeed, true, Engine::None,
     false, RepairOutcome::Failed, "IDS_WORD8", "doc"},
    {"cancelled before, too small", [] { return TextFile(100); }, "h.doc", EngineAct::Succeed, true, Engine::None,
     false, RepairOutcome::Failed, "IDS_WORD8", "doc"},
    {"cancelled before, binary engine gives up", [] { return WordDocument(8192); }, "i.doc", EngineAct::Fail, true,
     Engine::Doc, true, RepairOutcome::Failed, "IDS_WORD8", "doc"},
    {"cancelled during the binary engine", [] { return WordDocument(8192); }, "j.doc", EngineAct::CancelAndFail,
     false, Engine::Doc, true, RepairOutcome::Failed, "IDS_WORD8", "doc"},
    {"cancelled during the package engine", [] { return ZipPackage(4000); }, "k.docx", EngineAct::CancelAndFail,
     false, Engine::Docx, false, RepairOutcome::Failed, "IDS_WORD8", "docx"},
    {"cancelled as the binary engine finished", [] { return WordDocument(8192); }, "l.doc",
     EngineAct::CancelAndSucceed, false, Engine::Doc, true, RepairOutcome::Failed, "IDS_WORD8", "doc"},
    {"cancelled as the package engine finished", [] { return ZipPackage(4000); }, "m.docx",
     EngineAct::CancelAndSucceed, false, Engine::Docx, false, RepairOutcome::Failed, "IDS_WORD8", "docx"},
    {"binary engine without office", [] { return WordDocument(8192); }, "n.doc", EngineAct::WordMissing, false,
     Engine::Doc, true, RepairOutcome::EndedByEngine, "", "doc"},
    {"package engine without office", [] { return ZipPackage(4000); }, "o.docx", EngineAct::WordMissing, false,
     Engine::Docx, false, RepairOutcome::EndedByEngine, "", "docx"},
};

// Combines the fixture with a parameter, so every row of kOutcomeCases runs with fresh files, page
// and engines.
class RepairOutcomeTest : public RepairWorkerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RepairOutcomeTest, ClassifiesByContentAndEndsAsExpected)
{
    const auto& c = GetParam();
    // For a missing file only the path is formed under the files folder; Fingerprint is then taken
    // of a path that does not exist.
    const auto file = c.bytes ? Damaged(c.fileName, c.bytes()) : m_files / c.fileName;
    const auto before = testsupport::Fingerprint(file);
    // The extension without its dot, e.g. "gone.doc" gives ".doc" and then "doc"; the job may
    // change it, as for a package named .doc, which ends as "docx".
    GetSelectionValues().outputExtension = file.extension().string().substr(1);
    m_engines.act = c.act;
    if (c.cancelledBefore)
        g_repairRunning.store(0);

    const auto result = Run(file);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.messageKey, c.messageKey);
    EXPECT_EQ(m_engines.docRepaired, c.engine == Engine::Doc ? 1 : 0);
    EXPECT_EQ(m_engines.docxRepaired, c.engine == Engine::Docx ? 1 : 0);
    EXPECT_EQ(m_engines.docCreated, c.docEngineCreated ? 1 : 0);
    // Creation and destruction must pair up even when the job fails after creating the engine
    // without repairing.
    EXPECT_EQ(m_engines.docDestroyed, m_engines.docCreated) << "every binary engine is released";
    EXPECT_EQ(GetSelectionValues().outputExtension, c.extension);
    // The job records the page it serves in a global.
    EXPECT_EQ(g_repairPage, &*m_page);
    EXPECT_EQ(g_repairRunning.load(), 0) << "the job is over";
    EXPECT_EQ(GetDamagedFile().image, nullptr) << "the image is unloaded";
    // Compares the file before and after the job, so any write to the damaged file fails the case.
    EXPECT_EQ(testsupport::Fingerprint(file), before) << "the damaged file is never written";

    if (c.engine != Engine::None) {
        EXPECT_TRUE(m_engines.loadedDuringRun);
        // Checked only when an engine ran, since only then does wordGiven get set.
        EXPECT_EQ(m_engines.wordGiven, GetWordAutomation()) << "the engine drives the job's Word object";
        ASSERT_FALSE(m_engines.eventsBeforeRun.empty());
        // The last event before the engine call is the IDS_WORD7 status text, showing the worker
        // announces the work before handing over.
        EXPECT_EQ(m_engines.eventsBeforeRun.back(), "status working");
    }
    if (c.engine == Engine::Doc) {
        // The binary engine receives the whole file: image size equals the file size.
        EXPECT_EQ(m_engines.imageSize, std::filesystem::file_size(file));
    }
    if (c.engine == Engine::Docx) {
        ASSERT_TRUE(m_engines.packageCopySeen.has_value());
        // The package engine works on a copy in the work folder that must match the damaged file
        // byte for byte.
        EXPECT_EQ(*m_engines.packageCopySeen, testsupport::ReadFileBytes(file));
    }

    switch (c.outcome) {
    case RepairOutcome::Repaired:
        EXPECT_EQ(EventsAfterRun(), SuccessEvents());
        EXPECT_EQ(m_processes->terminations, 1) << "the office we started is ended";
        break;
    case RepairOutcome::Failed: {
        // Maps the expected key to its text in kLanguageFile: IDS_WORD8 is "cancelled", IDS_WORD13
        // "cannot open", anything else "cannot repair".
        const auto text = std::string(c.messageKey) == "IDS_WORD8"   ? "cancelled"
                          : std::string(c.messageKey) == "IDS_WORD13" ? "cannot open"
                                                                     : "cannot repair";
        // Without an engine call eventsBeforeRun is empty, so the whole event list is compared;
        // otherwise only what followed the engine.
        const auto tail = c.engine == Engine::None ? m_page->events : EventsAfterRun();
        EXPECT_EQ(tail, FailureEvents(text));
        EXPECT_EQ(m_processes->terminations, 0) << "the page's teardown ends the office, not the worker";
        break;
    }
    case RepairOutcome::EndedByEngine: {
        // Only what the engine itself reported: the worker adds nothing.
        const std::vector<std::string> engineOnly = {"progress 100", "message no office | Information | info",
                                                     "teardown", "first page"};
        EXPECT_EQ(EventsAfterRun(), engineOnly);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) {
                             // Test parameter names may hold only letters, digits and underscores,
                             // so every other character of the case name becomes '_'.
                             std::string name = info.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- work files ------------------------------------------------------------------

TEST_F(RepairWorkerTest, LeftoverWorkFilesAreGoneBeforeTheFileIsLoaded)
{
    // Every work file a job (killed before its end) may leave: the package
    // engine's and the binary engine's, its candidates included.
    const std::vector<std::string_view> all = {
        workfiles::kPackageCopy,         workfiles::kScanScratch,       workfiles::kRepairedPackage,
        workfiles::kRepairedDocument,    workfiles::kPackageLock,       workfiles::kDocumentLock,
        workfiles::kMendedPackage,       workfiles::kTextDocument,      workfiles::kOfficeAloneDocument,
        workfiles::kRebuiltCandidate,    workfiles::kOfficeAloneCandidate, workfiles::kOfficeAloneInput, workfiles::kChosenResult,
        workfiles::kTypedPiece};
    // Each work file is written with text that no job writes, and one unrelated file shows that
    // only the job's own names are removed.
    for (auto name : all)
        std::ofstream(m_work.path() / name) << "left by an earlier job";
    std::ofstream(m_work.path() / "unrelated.txt") << "not ours";

    // Even a job that fails at the load starts by clearing them.
    Run(m_files / "missing.doc");
    // The job ran on a missing file, so this proves the clearing comes before the load that
    // failed.
    for (auto name : all)
        EXPECT_FALSE(std::filesystem::exists(m_work.path() / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(m_work.path() / "unrelated.txt"));

    // A second job, this time reaching the binary engine, must also find these cleared when the
    // engine is called.
    for (auto name : {workfiles::kScanScratch, workfiles::kRepairedPackage, workfiles::kRepairedDocument})
        std::ofstream(m_work.path() / name) << "left by an earlier job";
    NewJob();
    Run(Damaged("x.doc", WordDocument(4096)));
    EXPECT_EQ(m_engines.docRepaired, 1);
    EXPECT_TRUE(m_engines.leftoversSeen.empty());
}

TEST_F(RepairWorkerTest, AResultOfTheTextAloneIsAnnouncedBeforeTheSavePage)
{
    // The same package job runs twice, differing only in the text-only flag set while the engine
    // runs.
    for (const bool textOnly : {false, true}) {
        SCOPED_TRACE(textOnly);
        NewJob();
        // A fresh FakeEngines each pass, so the hook and counts of the previous pass do not carry
        // over.
        m_engines = FakeEngines{};
        m_engines.during = [textOnly] { GetSelectionValues().textOnly = textOnly; };
        const auto result = Run(Damaged("p.docx", ZipPackage(4000)));
        EXPECT_EQ(result.outcome, RepairOutcome::Repaired);
        const auto& events = m_page->events;
        const auto message = std::find(events.begin(), events.end(), "message text only | Info | info");
        // The IDS_TEXTONLY message appears only when the flag was set during the run.
        EXPECT_EQ(message != events.end(), textOnly);
        if (textOnly) {
            // When it appears it comes before teardown, so the user hears of it while the page is
            // still up.
            EXPECT_LT(message, std::find(events.begin(), events.end(), "teardown"));
        }
    }
}

// A result the office counts and finds empty is no repair, however the
// engine ended; only a damaged file that itself shows an empty document
// makes an empty result one.
TEST_F(RepairWorkerTest, AResultHoldingNothingIsAFailureUnlessTheDocumentWasEmpty)
{
    // Each case fixes the summary the engine leaves behind and the outcome the job must reach with
    // an engine that reported success.
    struct Case {
        const char* name;
        DocumentContent content;
        bool emptyDocument;
        RepairOutcome outcome;
    };
    const Case cases[] = {
        {"no words, tables or pictures", {0, 0, 0, 0, 0, u"", {}, 0}, false, RepairOutcome::Failed},
        {"the document was empty", {0, 0, 0, 0, 0, u"", {}, 0}, true, RepairOutcome::Repaired},
        {"a picture alone", {0, 0, 0, 0, 1, u"", {}, 0}, false, RepairOutcome::Repaired},
        {"a table alone", {0, 0, 0, 1, 0, u"", {}, 0}, false, RepairOutcome::Repaired},
        {"words", {3, 12, 1, 0, 0, u"one two three", {}, 0}, false, RepairOutcome::Repaired},
        {"counts the office could not give", {}, false, RepairOutcome::Repaired},
    };
    // Each case runs as its own job with a new page and fresh engines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewJob();
        m_engines = FakeEngines{};
        m_engines.during = [&c] {
            // Set inside the engine call, so the worker reads this summary only after the engine
            // returns.
            GetSelectionValues().summary = {RecoveryMethod::SalvagedParts, c.content, 1.0, {}, c.emptyDocument};
        };
        const auto result = Run(Damaged("p.docx", ZipPackage(4000)));
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.outcome == RepairOutcome::Failed) {
            EXPECT_EQ(EventsAfterRun(), FailureEvents("cannot repair"));
            // A failed result also has its summary method reset to None.
            EXPECT_EQ(GetSelectionValues().summary.method, RecoveryMethod::None);
        }
    }
}

TEST_F(RepairWorkerTest, APackageCopyThatCannotBeWrittenEndsTheJobWithoutTheEngine)
{
    // The work folder does not exist, so the package copy cannot be written.
    const auto result = Run(Damaged("p.docx", ZipPackage(4000)), m_work.path() / "no" / "such" / "folder");
    EXPECT_EQ(result.messageKey, "IDS_WORD9");
    EXPECT_EQ(m_engines.docxRepaired, 0);
    // The job unloads the image on this early failure too.
    EXPECT_EQ(GetDamagedFile().image, nullptr);
}

TEST_F(RepairWorkerTest, ALinkInPlaceOfThePackageCopyIsReplacedNotFollowed)
{
    const auto target = m_files / "victim.txt";
    std::ofstream(target) << "must stay";
    // A link planted at the copy's name is replaced, not written through.
    std::filesystem::create_symlink(target, m_work.path() / workfiles::kPackageCopy);
    const Bytes bytes = ZipPackage(3000);
    ASSERT_TRUE(workfiles::WriteWorkFile(m_work.path() / workfiles::kPackageCopy, bytes));
    // Afterwards the name holds a regular file with the new bytes, and the link's target keeps its
    // text.
    EXPECT_FALSE(std::filesystem::is_symlink(m_work.path() / workfiles::kPackageCopy));
    EXPECT_EQ(testsupport::ReadFileBytes(m_work.path() / workfiles::kPackageCopy), bytes);
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "must stay");
}

TEST_F(RepairWorkerTest, WithoutAPrivateFolderNothingIsTouched)
{
    GetDamagedFile().SetPath(Damaged("a.doc", WordDocument(4096)));
    // An empty work folder: the job fails with IDS_WORD9 before creating any engine.
    const RepairSetup setup{{}, m_engines.Make(*m_page, {})};
    const auto result = RunRepairJob(&*m_page, setup);
    EXPECT_EQ(result.messageKey, "IDS_WORD9");
    EXPECT_EQ(m_engines.docCreated + m_engines.docxRepaired, 0);
    // The whole event list is the failure sequence, so nothing came before it.
    EXPECT_EQ(m_page->events, FailureEvents("cannot repair"));
}

TEST_F(RepairWorkerTest, EachJobGetsAFreshWordObject)
{
    const auto file = Damaged("w.doc", WordDocument(4096));
    Run(file);
    const auto* first = m_engines.wordGiven;
    ASSERT_NE(first, nullptr);
    // Drops the first job's Word object; the second job must then obtain a non-null one of its
    // own.
    ReplaceWordAutomation(nullptr);
    NewJob();
    Run(file);
    EXPECT_NE(m_engines.wordGiven, nullptr);
    EXPECT_EQ(m_engines.wordGiven, GetWordAutomation());
}

TEST_F(RepairWorkerTest, TheJobKeepsTheLanguageItStartedIn)
{
    // A second language file, holding only the two texts a failure shows.
    std::ofstream(m_program.path() / "Lang" / "German.INI")
        << "[Quorvel]\nIDS_WORD9=nicht reparierbar\nIDS_INFORMATION=Hinweis\n";
    m_engines.act = EngineAct::Fail;
    // The switch happens inside the engine call; the job's failure texts must stay those it
    // started with.
    m_engines.during = [] { app::UseLanguage(2); };  // the user switches while the engine runs
    Run(Damaged("t.doc", WordDocument(4096)));
    EXPECT_EQ(EventsAfterRun(), FailureEvents("cannot repair"));

    NewJob();
    m_engines.during = nullptr;
    // The next job uses the language chosen during the first one, and shows its texts.
    Run(Damaged("t.doc", WordDocument(4096)));  // the next job reads the new language
    EXPECT_EQ(EventsAfterRun(), std::vector<std::string>({"progress 100", "stop animation",
                                                          "status nicht reparierbar",
                                                          "message nicht reparierbar | Hinweis | info", "teardown",
                                                          "first page"}));
}

// ---- real documents ----------------------------------------------------------------

// Every intact binary document, wherever its WordDocument lies and of
// whichever Word version, and every package.
TEST_F(RepairWorkerTest, RealDocumentsReachTheirEngine)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        // Binary documents are those of kind "doc" under the "doc/" folder; packages are all
        // entries of kind "docx"; the rest are skipped.
        const bool binary = entry.kind == "doc" && entry.name.starts_with("doc/");
        if (!binary && entry.kind != "docx")
            continue;
        SCOPED_TRACE(entry.name);
        NewJob();
        m_engines = FakeEngines{};
        // Nothing in the corpus is damaged, so every file must reach its engine and count as
        // repaired.
        const auto result = Run(entry.file);
        EXPECT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(m_engines.docRepaired, binary ? 1 : 0);
        EXPECT_EQ(m_engines.docxRepaired, binary ? 0 : 1);
        ++checked;
    }
    // Keeps the test from passing when the manifest yields few or no documents.
    EXPECT_GT(checked, 100);
}

TEST_F(RepairWorkerTest, DamagedRealDocumentsAreRefusedBeforeTheEngine)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto doc = testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_simple.doc");
    const auto docx = testsupport::ReadFileBytes(testsupport::CorpusDir() / "docx/pandoc_track_changes_move.docx");

    // The identifier at 512 smashed (1536 holds none) and the directory
    // naming no WordDocument stream: a compound file of another kind.
    auto otherKind = doc;
    // Clears the identifier at 512; the file holds none at 1536, so only the directory could still
    // show it is a Word document.
    otherKind[512] = 0;
    const std::u16string name = u"WordDocument";
    const std::vector<std::uint8_t> entry(reinterpret_cast<const std::uint8_t*>(name.data()),
                                          reinterpret_cast<const std::uint8_t*>(name.data() + name.size()));
    // Directory names are stored as UTF-16 text, so the name is searched for as its raw two-byte
    // units.
    const auto at = std::search(otherKind.begin(), otherKind.end(), entry.begin(), entry.end());
    ASSERT_NE(at, otherKind.end());
    // Each character takes two bytes, so byte 8 is the first byte of the fifth character, the 'D'.
    at[8] = 'X';  // "WordXocument"
    // No entry header anywhere in the first MiB: nothing there is a package.
    std::vector<std::uint8_t> noPackageNearTheStart(kPackageSearchLimit, 0x5A);
    noPackageNearTheStart.insert(noPackageNearTheStart.end(), docx.begin(), docx.end());

    auto shortDoc = doc;
    // 2559 bytes is one short of the 2560 the outcome cases show a binary document must reach.
    shortDoc.resize(2559);

    for (const auto& [name, bytes] : {std::pair{"otherkind.doc", otherKind}, std::pair{"short.doc", shortDoc},
                                      std::pair{"farpackage.docx", noPackageNearTheStart}}) {
        SCOPED_TRACE(name);
        NewJob();
        m_engines = FakeEngines{};
        const auto result = Run(Damaged(name, bytes));
        // All three are refused with IDS_WORD9, and neither engine is called.
        EXPECT_EQ(result.messageKey, "IDS_WORD9");
        EXPECT_EQ(m_engines.docRepaired + m_engines.docxRepaired, 0);
    }
}

TEST_F(RepairWorkerTest, APackageBehindForeignBytesOrWithoutItsFirstHeaderReachesThePackageEngine)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto docx = testsupport::ReadFileBytes(testsupport::CorpusDir() / "docx/pandoc_track_changes_move.docx");
    auto headerGone = docx;
    // Zeros the first local header's four signature bytes, so the package must be found some other
    // way.
    std::fill_n(headerGone.begin(), 4, std::uint8_t{0});
    auto behind = [&](std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>("From: a mail header\r\n"[i % 21]);
        bytes.insert(bytes.end(), docx.begin(), docx.end());
        return bytes;
    };
    // A package smaller than a binary document can be (five sectors): what
    // is left of one cut short still goes to the engine.
    auto cutShort = docx;
    // The same 2559 bytes that refuse a binary document: for a package the size floor does not
    // apply.
    cutShort.resize(2559);
    for (const auto& [name, bytes] : {std::pair{"noheader.docx", headerGone}, std::pair{"behind1k.docx", behind(1024)},
                                      std::pair{"behind64k.docx", behind(64 * 1024)},
                                      std::pair{"short.docx", cutShort}}) {
        SCOPED_TRACE(name);
        NewJob();
        m_engines = FakeEngines{};
        const auto result = Run(Damaged(name, bytes));
        // A prefix of 1 KiB or 64 KiB stays inside the search limit, so each file still counts as
        // a package.
        EXPECT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(m_engines.docxRepaired, 1);
        EXPECT_EQ(m_engines.docRepaired, 0);
    }
}

// A document whose FIB identifier is smashed but whose directory still
// names its WordDocument stream goes to the binary engine: the office may
// still read it.
TEST_F(RepairWorkerTest, AWordDocumentNamedByItsDirectoryReachesTheEngine)
{
    QUORVEL_REQUIRE_CORPUS();
    auto doc = testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_simple.doc");
    // Only the FIB identifier at 512 is cleared; the directory still names the WordDocument
    // stream.
    doc[512] = 0;
    NewJob();
    m_engines = FakeEngines{};
    Run(Damaged("nosig.doc", doc));
    EXPECT_EQ(m_engines.docRepaired, 1);
}

// The first 4 KiB block lost takes the header and the FIB with it; the
// directory the FAT still leads to names WordDocument, and that sends the
// file to the binary engine, even where bytes further in happen to read as
// a package's local header (an embedded package, or chance).
TEST_F(RepairWorkerTest, AWordDocumentWhoseFirstBlockIsLostReachesTheBinaryEngine)
{
    QUORVEL_REQUIRE_CORPUS();
    auto doc = testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_ob_is.doc");
    // Zeros the first 4096 bytes, taking the header and the FIB with them.
    std::fill_n(doc.begin(), 4096, std::uint8_t{0});
    auto withLocalHeader = doc;
    const std::uint8_t local[] = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'a', '/', 'b', '.', 'x', 'm', 'l', 'x', 'x'};
    // A package local header placed at 8192; the binary engine must still win over it.
    std::copy(std::begin(local), std::end(local), withLocalHeader.begin() + 8192);
    for (const auto& [name, bytes] : {std::pair{"firstblock.doc", doc}, std::pair{"firstblock-pk.doc", withLocalHeader}}) {
        SCOPED_TRACE(name);
        NewJob();
        m_engines = FakeEngines{};
        Run(Damaged(name, bytes));
        EXPECT_EQ(m_engines.docRepaired, 1);
        EXPECT_EQ(m_engines.docxRepaired, 0);
    }
}

// ---- the thread ---------------------------------------------------------------

TEST(RepairWorkerThread, StartingRecordsTheThreadAndTheWorkerRunsOnIt)
{
    // A page whose teardown clears the handle, as the wizard's does; the
    // job fails at once on a file that does not exist.
    class ThreadPage : public RepairPageLink {
    public:
        void SetProgress(std::uint32_t) override {}
        void StopAnimation() override {}
        MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override
        {
            // Records the thread handle the job published, read from inside the job while it
            // reports the missing file.
            threadSeen = g_repairThread.load();
            return MessageAnswer::Ok;
        }
        void SetStatusText(const std::string&) override {}
        void ShowFirstPage() override {}
        WordHeaderInfo& HeaderInfo() override { return header; }
        std::thread::native_handle_type threadSeen{};
        WordHeaderInfo header;

    protected:
        // Clears the handle as the wizard's page does, so the test can see teardown ran.
        void OnTeardown() override { g_repairThread.store({}); }
    } page;

    testsupport::ScratchDir folder;
    // The path lies in an empty scratch folder, so the load fails before any engine is needed and
    // the engines can stay empty.
    GetDamagedFile().SetPath(folder / "absent.doc");
    g_repairRunning.store(1);
    auto worker = StartRepairWorker(&page, RepairSetup{folder.path(), {}});
    // Taken before join, since a joined thread no longer has a native handle.
    const auto handle = worker.native_handle();
    worker.join();
    // The handle the job saw during its run equals the thread's own, so the job ran on the started
    // thread and recorded it there.
    EXPECT_EQ(page.threadSeen, handle);
    EXPECT_EQ(g_repairThread.load(), std::thread::native_handle_type{});
    // After join the handle is cleared and the page torn down, so the job ended through the page's
    // teardown.
    EXPECT_TRUE(page.IsTornDown());
}

}  // namespace
