// The Open XML engine's entry with the recording Word: the rebuilt package
// is opened and saved again, a missing Word is reported through the repair
// page, a package Word cannot read stands as rebuilt, and a cancelled rebuild
// never starts Word. The package copy and the stale work file go every time
// except when Word is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceRebuild.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "fakes/FakeWord.h"
#include "job/RepairPageLink.h"
#include "support/TestSupport.h"
#include "word/EzWordAutomation.h"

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

Bytes SmallPackage()
{
    ZipBuilder z;
    FixtureEntry e;
    e.name = "word/document.xml";
    e.data = Bytes(2000, 'x');
    z.AddEntry(e);
    return z.Finish();
}

struct RepairRun {
    bool result = false;
    std::vector<std::string> pageEvents;
    bool rebuiltExists = false;
    bool copyExists = false;
    bool staleExists = false;
    Bytes rebuilt;
};

RepairRun RunRepair(const testsupport::ScratchDir& dir, CEzWordAutomation& word, std::int32_t flag = 1)
{
    testsupport::WriteFileBytes(dir / kPackageCopyName, SmallPackage());
    testsupport::WriteFileBytes(dir / kStaleWorkFileName, {1});
    std::atomic<std::int32_t> running{flag};
    RecordingPage page;
    CDocxRecoveryEngine engine(dir.path(), running, {}, &page);
    engine.m_pWord = &word;
    RepairRun run;
    run.result = engine.Repair();
    run.pageEvents = page.events;
    run.rebuiltExists = std::filesystem::exists(dir / kRebuiltPackageName);
    run.copyExists = std::filesystem::exists(dir / kPackageCopyName);
    run.staleExists = std::filesystem::exists(dir / kStaleWorkFileName);
    if (run.rebuiltExists)
        run.rebuilt = testsupport::ReadFileBytes(dir / kRebuiltPackageName);
    return run;
}

}  // namespace

TEST(DocxRepair, WordOpensTheRebuiltPackageSavesItAndIsToldToClose)
{
    fakeword::FakeWord fake;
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
    EXPECT_EQ(document->saves, 1);
    EXPECT_FALSE(word.HasApplication());
    EXPECT_TRUE(run.rebuiltExists);
    EXPECT_FALSE(run.copyExists);
    EXPECT_FALSE(run.staleExists);
}

TEST(DocxRepair, MissingWordIsReportedAndTheWorkFilesStay)
{
    fakeword::FakeWord fake;
    fake.SetInstalled(false);
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_FALSE(run.result);
    const std::vector<std::string> expected = {
        "progress 100",
        "message Information (information): Office/Word not installed, Please install Office and\n"
        "restart this application to perform repair.",
        "teardown", "first page"};
    EXPECT_EQ(run.pageEvents, expected);
    EXPECT_TRUE(run.rebuiltExists);  // the rebuild ran to its end first
    EXPECT_TRUE(run.copyExists);
    EXPECT_TRUE(run.staleExists);
}

TEST(DocxRepair, APackageWordCannotReadStandsAsRebuilt)
{
    fakeword::FakeWord fake;
    fake.SetOpenJudge([](const std::filesystem::path&) { return E_FAIL; });
    CEzWordAutomation word;
    testsupport::ScratchDir dir;
    const RepairRun run = RunRepair(dir, word);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.pageEvents.empty());
    EXPECT_EQ(run.rebuilt, ReferenceRebuild(SmallPackage()).package);
    for (const auto& document : fake.Documents())
        EXPECT_EQ(document.saves, 0);
    EXPECT_FALSE(run.copyExists);
    EXPECT_FALSE(run.staleExists);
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
