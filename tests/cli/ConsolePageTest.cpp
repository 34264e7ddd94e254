#include "cli/ConsolePage.h"

#include "job/JobState.h"
#include "word/Dispatch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class CountingProcesses : public IOfficeProcesses {
public:
    bool AnyRunning() override { return running; }
    void RequestClose() override {}
    void Terminate() override
    {
        ++terminations;
        running = false;
    }
    bool running = true;
    int terminations = 0;
};

TEST(ConsolePage, ProgressNeverGoesBackNorPastOneHundred)
{
    std::ostringstream out;
    ConsolePage page(out, false, "a.doc");
    const std::pair<std::uint32_t, std::uint32_t> steps[] = {{85, 85}, {40, 85}, {343, 85}, {100, 100}, {101, 100}};
    for (const auto& [sent, kept] : steps) {
        page.SetProgress(sent);
        EXPECT_EQ(page.Percent(), kept) << sent;
    }
    EXPECT_EQ(out.str(), "a.doc: 85%\na.doc: 100%\n");
}

TEST(ConsolePage, OnATerminalTheBarIsRedrawnInPlace)
{
    std::ostringstream out;
    ConsolePage page(out, true, "a.doc");
    page.SetProgress(50);
    page.SetProgress(100);
    page.ShowMessage("done", "Info", MessageIcon::Information, MessageButtons::Ok);
    const auto text = out.str();
    EXPECT_NE(text.find("\ra.doc [###############...............] 50%"), std::string::npos) << text;
    EXPECT_NE(text.find("\ra.doc [##############################] 100%\na.doc: Info: done\n"), std::string::npos)
        << text;
}

TEST(ConsolePage, MessagesAndAnswers)
{
    std::ostringstream out;
    ConsolePage page(out, false, "b.docx");
    EXPECT_EQ(page.ShowMessage("Cannot.", "Information", MessageIcon::Information, MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(page.ShowMessage("Really?", "", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(out.str(), "b.docx: Information: Cannot.\nb.docx: Really?\n");
}

TEST(ConsolePage, TeardownEndsTheOfficeAndTheJob)
{
    auto processes = std::make_shared<CountingProcesses>();
    OfficeProcesses::Install(processes);
    std::ostringstream out;
    ConsolePage page(out, false, "c.doc");
    g_repairRunning.store(1);
    g_repairThread.store(42);
    page.Teardown();
    EXPECT_TRUE(page.IsTornDown());
    EXPECT_EQ(processes->terminations, 1);
    EXPECT_EQ(g_repairRunning.load(), 0);
    EXPECT_EQ(g_repairThread.load(), std::thread::native_handle_type{});
    EXPECT_FALSE(page.WentBackToFirstPage());
    page.ShowFirstPage();
    EXPECT_TRUE(page.WentBackToFirstPage());
    OfficeProcesses::Install(nullptr);
}

}  // namespace
