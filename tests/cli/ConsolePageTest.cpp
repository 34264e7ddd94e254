/*
 * Drives ConsolePage and StatusLine together. Each ConsolePage holds a StatusLine, a file index
 * and a file name, and it sends its progress and messages through that StatusLine. In Terminal
 * mode, StatusLine redraws one status line in place with "\r\033[K". In Lines mode, it writes only
 * messages. In ForParent mode, it sends "progress N" lines to a second stream. The last test
 * installs a process-wide OfficeProcesses object and sets the global repair flags, so that
 * Teardown can be seen clearing them.
 */
#include "cli/ConsolePage.h"

#include "job/JobState.h"
#include "word/Dispatch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Counts calls to Terminate; AnyRunning stays true until the first such call.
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
    StatusLine status(out, StatusLine::Mode::Lines);
    ConsolePage page(status, 0, "a.doc");
    // A value below the last kept one, or above 100, leaves the percent unchanged: 40 and 343 both
    // keep 85, and 101 keeps 100.
    const std::pair<std::uint32_t, std::uint32_t> steps[] = {{85, 85}, {40, 85}, {343, 85}, {100, 100}, {101, 100}};
    for (const auto& [sent, kept] : steps) {
        page.SetProgress(sent);
        EXPECT_EQ(page.Percent(), kept) << sent;
    }
    EXPECT_EQ(out.str(), "") << "in a pipe no percentages";
}

// On a terminal one status line for the whole run is redrawn in place:
// files done of the total, the files under way with their percentages; a
// message erases it, stands on a line of its own, and the status comes back.
TEST(StatusLine, OnATerminalOneLineIsRedrawnInPlace)
{
    std::ostringstream out;
    StatusLine status(out, StatusLine::Mode::Terminal);
    // The total becomes the "of N" in "0/4 done".
    status.SetTotal(4);
    status.Started(0, "a.doc");
    status.Started(1, "b.doc");
    ConsolePage first(status, 0, "a.doc");
    ConsolePage second(status, 1, "b.doc");
    first.SetProgress(50);
    second.SetProgress(20);
    // A message erases the status, stands on its own line as "file: title: text", and the status
    // is then redrawn.
    first.ShowMessage("done", "Info", MessageIcon::Information, MessageButtons::Ok);
    // Finishing a.doc raises the done count to 1 and removes a.doc from the files under way.
    status.Finished(0);
    status.Clear();
    const auto text = out.str();
    EXPECT_NE(text.find("\r\033[Kquorvel-cli: 0/4 done; a.doc 50%, b.doc 20%"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\033[Ka.doc: Info: done\n\r\033[Kquorvel-cli: 0/4 done; a.doc 50%, b.doc 20%"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\033[Kquorvel-cli: 1/4 done; b.doc 20%"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\033[K")) << "the status line goes at the end";
}

TEST(StatusLine, InAPipeOnlyMessagesEachALine)
{
    std::ostringstream out;
    StatusLine status(out, StatusLine::Mode::Lines);
    status.SetTotal(2);
    status.Started(0, "a.doc");
    status.Progress(0, 40);
    // In Lines mode, Progress writes nothing, and Say writes its text followed by a newline.
    status.Say("a.doc: saved");
    status.Finished(0);
    status.Clear();
    EXPECT_EQ(out.str(), "a.doc: saved\n");
}

// A repair process of a --jobs run hands its percentages to its parent on
// the parent's stream; its messages stay lines on its own.
TEST(StatusLine, ARepairProcessTellsItsParentThePercentages)
{
    std::ostringstream err, parent;
    // The third argument is the stream that receives the percentages.
    StatusLine status(err, StatusLine::Mode::ForParent, &parent);
    ConsolePage page(status, 0, "a.doc");
    page.SetProgress(30);
    page.ShowMessage("Cannot.", "", MessageIcon::Information, MessageButtons::Ok);
    EXPECT_EQ(parent.str(), "progress 30\n");
    EXPECT_EQ(err.str(), "a.doc: Cannot.\n");
}

TEST(ConsolePage, MessagesAndAnswers)
{
    std::ostringstream out;
    StatusLine status(out, StatusLine::Mode::Lines);
    ConsolePage page(status, 0, "b.docx");
    EXPECT_EQ(page.ShowMessage("Cannot.", "Information", MessageIcon::Information, MessageButtons::Ok),
              MessageAnswer::Ok);
    // A Question with Yes/No gets No without asking, and an empty title is left out of the line.
    EXPECT_EQ(page.ShowMessage("Really?", "", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
    // The replacement is printed without the title, and LastMessage returns the replacement.
    page.SayInstead("Cannot.", "Too damaged.");
    page.ShowMessage("Cannot.", "Information", MessageIcon::Information, MessageButtons::Ok);
    EXPECT_EQ(page.LastMessage(), "Too damaged.");
    EXPECT_EQ(out.str(), "b.docx: Information: Cannot.\nb.docx: Really?\nb.docx: Too damaged.\n");
}

TEST(ConsolePage, TeardownEndsTheOfficeAndTheJob)
{
    auto processes = std::make_shared<CountingProcesses>();
    OfficeProcesses::Install(processes);
    std::ostringstream out;
    StatusLine status(out, StatusLine::Mode::Lines);
    ConsolePage page(status, 0, "c.doc");
    // The globals are set as if a repair were running; Teardown must return them to zero and an
    // empty thread handle.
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
    // Resetting the installed object keeps it from reaching later tests.
    OfficeProcesses::Install(nullptr);
}

}  // namespace
