// The Open XML engine's entry with the recording Word: the rebuilt package
// is opened and saved again, a missing Word is reported through the repair
// page, a package Word cannot read gives way to a document of its text
// alone (and is no result when Word refuses that too), and a cancelled
// rebuild never starts Word. The package copy and the stale work file go
// every time except when Word is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReferenceRebuild.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageParts.h"
#include "fakes/FakeWord.h"
#include "app/LanguageStore.h"
#include "job/JobEngines.h"
#include "job/RepairPageLink.h"
#include "support/TestSupport.h"
#include "docxengine/MinimalDocument.h"
#include "word/EzWordAutomation.h"
#include "word/Utf16Text.h"

using namespace docxtest;

namespace {

class RecordingPage : public RepairPageLink {
public:
    std::vector<std::string> events;

    void SetProgress(std::uint32_t percent) override { events.push_back("progress " + std::to_string(percent)); }
    void StopAnimation() override { events.push_back("stop animation"); }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons) override
    {
        events.push_back("message " + caption + (icon == MessageIcon::Information ? " (information): " : ": ") +
                         text);
        return MessageAnswer::Ok;
    }
    void SetStatusText(const std::string& text) override { events.push_back("status " + text); }
    void ShowFirstPage() override { events.push_back("first page"); }
    WordHeaderInfo& HeaderInfo() override { std::abort(); }

protected:
    void OnTeardown() override { events.push_back("teardown"); }
};

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A package whose description agrees with its parts: the mending leaves it
// as the scan rebuilt it.
FixtureEntry Entry(const std::string& name, Bytes data)
{
    FixtureEntry e;
    e.name = name;
    e.data = std::move(data);
    return e;
}

Bytes SmallPackage()
{
    ZipBuilder z;
    z.AddEntry(Entry("[Content_Types].xml",
                Text("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                     "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                     "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
                     "main+xml\"/></Types>")));
    z.AddEntry(Entry("_rels/.rels",
                Text("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                     "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                     "</Relationships>")));
    z.AddEntry(Entry("word/document.xml",
                Text("<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                     "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>Salvaged words</w:t></w:r></w:p>"
                     "<w:p><w:r><w:t>of a second</w:t><w:tab/><w:t>paragraph</w:t></w:r></w:p>"
                     "</w:body></w:document>")));
    return z.Finish();
}

// The text of word/document.xml in a package.
std::string DocumentXml(const Bytes& package)
{
    const auto parts = docx::ReadPackageParts(package);
    if (!parts)
        return {};
    for (const auto& part : *parts)
        if (part.name == "word/document.xml")
            return docx::IntactContent(part, 1 << 20).value_or("");
    return {};
}

// The office the fake stands in for reads the text of a package's main
// part, as far as the package reads.
void ReadsPackages(fakeword::FakeWord& fake)
{
    fake.SetOpenedText([](const std::filesystem::path& file) {
        std::u16string text;
        for (const auto& paragraph : docx::ParagraphTexts(DocumentXml(testsupport::ReadFileBytes(file))))
            text += word::Utf16FromUtf8(paragraph) + u'\r';
        return text;
    });
}

struct RepairRun {
    bool result = false;
    std::vector<std::string> pageEvents;
    bool rebuiltExists = false;
    bool copyExists = false;
    bool staleExists = false;
    Bytes rebuilt;
    ResultSummary summary;
};

RepairRun RunRepair(const testsupport::ScratchDir& dir, CEzWordAutomation& word, std::int32_t flag = 1,
                    const Bytes& package = SmallPackage())
{
    testsupport::WriteFileBytes(dir / kPackageCopyName, package);
    testsupport::WriteFileBytes(dir / kStaleWorkFileName, {1});
    std::atomic<std::int32_t> running{flag};
    RecordingPage page;
    PageEngineHost host(&page);
    CDocxRecoveryEngine engine(dir.path(), running, {}, &host);
    engine.m_pWord = &word;
    RepairRun run;
    run.result = engine.Repair();
    run.summary = engine.Summary();
    run.pageEvents = page.events;
    run.rebuiltExists = std::filesystem::exists(dir / kRebuiltPackageName);
    run.copyExists = std::filesystem::exists(dir / kPackageCopyName);
    run.staleExists = std::filesystem::exists(dir / kStaleWorkFileName);
    if (run.rebuiltExists)
        run.rebuilt = testsupport::ReadFileBytes(dir / kRebuiltPackageName);
    return run;
}

}  // namespace

TEST(DocxRepair, WordOpensAWholeRebuiltPackageWhichIsTheResultAsItStands)
{
    fakeword::FakeWord fake;
    ReadsPackages(fake);
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.pageEvents.empty());
    const auto document = fake.LastDocument();
    ASSERT_TRUE(document.has_value());
    ASSERT_TRUE(document->openedFrom.has_value());
    EXPECT_EQ(*document->openedFrom, dir / kRebuiltPackageName);
    EXPECT_EQ(document->loadedBytes, ReferenceRebuild(SmallPackage()).package);
    EXPECT_EQ(document->saves, 0) << "the office's own re-save loses what it cannot read";
    EXPECT_TRUE(document->closed);
    EXPECT_EQ(run.rebuilt, ReferenceRebuild(SmallPackage()).package);
    EXPECT_FALSE(word.HasApplication());
    EXPECT_TRUE(run.rebuiltExists);
    EXPECT_FALSE(run.copyExists);
    EXPECT_FALSE(run.staleExists);
    // The package's own parts came back, every word of them.
    EXPECT_EQ(run.summary.method, RecoveryMethod::Package);
    EXPECT_EQ(run.summary.content.words, 6);
    ASSERT_TRUE(run.summary.completeness);
    EXPECT_DOUBLE_EQ(*run.summary.completeness, 1.0);
    EXPECT_TRUE(run.summary.lost.empty());
}

TEST(DocxRepair, APackageWithSalvagedPartsIsSavedByWord)
{
    // Cut in the middle of the main part's second paragraph.
    Bytes cut = SmallPackage();
    const std::string marker = "of a second";
    const auto at = std::search(cut.begin(), cut.end(), marker.begin(), marker.end());
    ASSERT_NE(at, cut.end());
    cut.erase(at + 4, cut.end());
    fakeword::FakeWord fake;
    ReadsPackages(fake);
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word, 1, cut);
    EXPECT_TRUE(run.result);
    const auto documents = fake.Documents();
    ASSERT_EQ(documents.size(), 2u) << "the rebuilt package, then the damaged one by itself";
    EXPECT_EQ(documents[0].openedFrom->filename(), kRebuiltPackageName);
    EXPECT_EQ(documents[0].saves, 1);
    EXPECT_EQ(documents[1].openedFrom->filename(), kOfficeAloneName);
    EXPECT_EQ(documents[1].saves, 0);
    const std::string xml = DocumentXml(run.rebuilt);
    EXPECT_NE(xml.find("<w:t>Salvaged words</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:t>of a</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("</w:body></w:document>"), std::string::npos) << xml;
    // Cut before its end record, the main part's own header still says how
    // long it was: what came back is the share of it before the cut, and
    // the rest is told as the end that is missing.
    EXPECT_EQ(run.summary.method, RecoveryMethod::SalvagedParts);
    const std::string whole = DocumentXml(SmallPackage());
    // Its data follows its name, the last one in the cut package: a stored
    // entry, no extra field.
    const std::string name = "word/document.xml";
    const auto header = std::find_end(cut.begin(), cut.end(), name.begin(), name.end());
    ASSERT_NE(header, cut.end());
    const double before =
        static_cast<double>(cut.end() - (header + static_cast<std::ptrdiff_t>(name.size()))) / static_cast<double>(whole.size());
    ASSERT_TRUE(run.summary.completeness);
    EXPECT_NEAR(*run.summary.completeness, before, 1e-9);
    ASSERT_EQ(run.summary.lost.size(), 1u);
    EXPECT_EQ(run.summary.lost[0].what, kLostMainPartCut);
    ASSERT_TRUE(run.summary.lost[0].share);
    EXPECT_NEAR(*run.summary.lost[0].share, 1.0 - before, 1e-9);
}

TEST(DocxRepair, MissingWordIsReportedAndTheWorkFilesStay)
{
    fakeword::FakeWord fake;
    fake.SetInstalled(false);
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_FALSE(run.result);
    // The words start-up uses when it finds no office, in the user's language.
    const std::string missing = LoadLangText("IDS_NOOFFICE1") + "\n" + LoadLangText("IDS_NOOFFICE2");
    ASSERT_EQ(missing.find("Office/Word not installed, Please install Office and\nrestart"), 0u);
    const std::vector<std::string> expected = {
        "progress 100", "message " + LoadLangText("IDS_INFORMATION") + " (information): " + missing, "teardown",
        "first page"};
    EXPECT_EQ(run.pageEvents, expected);
    EXPECT_TRUE(run.rebuiltExists);  // the rebuild ran to its end first
    EXPECT_TRUE(run.copyExists);
    EXPECT_TRUE(run.staleExists);
}

// Word refuses the rebuilt package, or dies on it (a fresh office reads
// what follows), and cannot read the damaged package by itself either:
// the text of the main part is the result.
TEST(DocxRepair, APackageWordCannotReadGivesWayToItsTextAlone)
{
    for (const HRESULT refusal : {E_FAIL, RPC_E_DISCONNECTED}) {
        SCOPED_TRACE(refusal);
        fakeword::FakeWord fake;
        ReadsPackages(fake);
        fake.SetOpenJudge([refusal](const std::filesystem::path& file) {
            return file.filename() == kRebuiltPackageName ? refusal
                   : file.filename() == kOfficeAloneName  ? E_FAIL
                                                          : S_OK;
        });
        CEzWordAutomation word;
        testsupport::ScratchDir dir;
        const RepairRun run = RunRepair(dir, word);
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(run.pageEvents.empty());
        EXPECT_EQ(fake.ApplicationsStarted(), refusal == E_FAIL ? 1u : 2u);
        // Word read the document of the text and saved it; it tried the
        // damaged package by itself too (the floor).
        std::vector<std::string> opened;
        for (const auto& document : fake.Documents()) {
            ASSERT_TRUE(document.openedFrom.has_value());
            opened.push_back(document.openedFrom->filename().string());
            EXPECT_EQ(document.saves, opened.back() == kMinimalDocumentName ? 1 : 0) << opened.back();
        }
        EXPECT_EQ(opened, (std::vector<std::string>{kMinimalDocumentName}));
        // What Word saved is the result: the two paragraphs' text, nothing
        // of the original's markup beyond paragraphs and runs.
        const std::string xml = DocumentXml(run.rebuilt);
        EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">Salvaged words</w:t>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">of a second\tparagraph</w:t>"), std::string::npos) << xml;
        EXPECT_FALSE(std::filesystem::exists(dir / kMinimalDocumentName));
        EXPECT_FALSE(run.copyExists);
        EXPECT_FALSE(run.staleExists);
        EXPECT_EQ(run.summary.method, RecoveryMethod::MinimalDocument);
        // Every word came back, without the document's formatting.
        ASSERT_TRUE(run.summary.completeness);
        EXPECT_DOUBLE_EQ(*run.summary.completeness, 1.0);
        ASSERT_EQ(run.summary.lost.size(), 1u);
        EXPECT_EQ(run.summary.lost[0].what, kLostFormatting);
    }
}

// Where the office reads the damaged package by itself as much of the
// document as the text alone holds, its reading keeps the formatting and
// is the result, saved by the office.
TEST(DocxRepair, TheOfficesOwnReadingBeatsTheTextAloneWhenItHoldsAsMuch)
{
    fakeword::FakeWord fake;
    ReadsPackages(fake);
    fake.SetOpenJudge(
        [](const std::filesystem::path& file) { return file.filename() == kRebuiltPackageName ? E_FAIL : S_OK; });
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_TRUE(run.result);
    std::vector<std::pair<std::string, int>> opened;
    for (const auto& document : fake.Documents())
        opened.emplace_back(document.openedFrom->filename().string(), document.saves);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{kMinimalDocumentName, 1}, {kOfficeAloneName, 1}}));
    EXPECT_EQ(run.summary.method, RecoveryMethod::OfficeReading);
    EXPECT_EQ(run.rebuilt, SmallPackage()) << "the office's save of its reading of the damaged package";
    EXPECT_TRUE(run.summary.lost.empty());
}

TEST(DocxRepair, NothingWordCanOpenIsNoResult)
{
    fakeword::FakeWord fake;
    fake.SetOpenJudge([](const std::filesystem::path&) { return E_FAIL; });
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_FALSE(run.result);
    for (const auto& document : fake.Documents())
        EXPECT_EQ(document.saves, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / kMinimalDocumentName));
    EXPECT_FALSE(run.copyExists);
}

TEST(DocxRepair, CancelledRebuildNeverStartsWord)
{
    fakeword::FakeWord fake;
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word, 0);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(fake.ApplicationsStarted(), 0u);
    EXPECT_FALSE(run.rebuiltExists);
    EXPECT_FALSE(run.copyExists);
    EXPECT_FALSE(run.staleExists);
}
