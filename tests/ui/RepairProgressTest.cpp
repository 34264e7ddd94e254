// The repair page's bar: the engines' share, the office's calls with and
// without a figure, and a full bar only at the job's end.
#include "ui/RepairProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wizard::RepairProgress;
using word::OfficeActivity;
using word::OfficeWork;

namespace {

// One tick of the test: the call it makes on the bar, then the Value and Busy it expects
// afterwards.
struct Step {
    const char* what;
    // An engine's report, or what the office is doing at a tick.
    enum { Engine, Office, End } kind;
    std::uint32_t percent = 0;
    // Brace order is work, counter, figure; the counter tells calls apart, and a figure of -1 is a
    // call that gives no percentage.
    OfficeActivity office{};
    int value = 0;
    bool busy = false;
};

TEST(RepairProgress, TheOfficesCallsFillTheRoomLeftAndOnlyTheEndFillsTheBar)
{
    // Traced: the engine's 85 shows as 34 and its 100 as 40, so the engine fills 40 points; a
    // lower report and the out-of-range 343 leave the bar where it was. The office's calls then
    // climb toward 98 without reaching 100, which only Finish gives.
    const std::vector<Step> steps = {
        {"the engine begins", Step::Engine, 0, {}, 0, false},
        {"the engine's bytes", Step::Engine, 85, {}, 34, false},
        {"a lower report", Step::Engine, 40, {}, 34, false},
        {"the engine's 100", Step::Engine, 100, {}, 40, false},
        {"a button's id", Step::Engine, 343, {}, 40, false},
        {"the office starts, no figure", Step::Office, 0, {OfficeWork::Loading, 8, -1}, 40, true},
        {"its figure of the load", Step::Office, 0, {OfficeWork::Loading, 8, 50}, 54, false},
        {"a figure going back", Step::Office, 0, {OfficeWork::Loading, 8, 20}, 54, false},
        {"the load ends", Step::Office, 0, {OfficeWork::None, 8, -1}, 69, false},
        {"a save, no figure", Step::Office, 0, {OfficeWork::Saving, 9, -1}, 69, true},
        {"the next call begins before a tick saw the save end", Step::Office, 0, {OfficeWork::Loading, 10, -1}, 84, true},
        {"two calls unseen between two ticks", Step::Office, 0, {OfficeWork::None, 12, -1}, 95, false},
        {"more calls", Step::Office, 0, {OfficeWork::Saving, 13, 100}, 97, false},
        {"still short of full", Step::Office, 0, {OfficeWork::None, 20, -1}, 98, false},
        {"the engine's end", Step::Engine, 100, {}, 98, false},
        {"the job's end", Step::End, 0, {}, 100, false},
    };
    // Calls before the job began are not its own.
    RepairProgress bar(OfficeActivity{OfficeWork::None, 7, -1});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.kind) {
        case Step::Engine: bar.EngineReport(step.percent); break;
        case Step::Office: bar.Observe(step.office); break;
        case Step::End: bar.Finish(); break;
        }
        EXPECT_EQ(bar.Value(), step.value);
        // Busy is expected true only while an office call runs with no figure.
        EXPECT_EQ(bar.Busy(), step.busy);
    }
}

TEST(RepairProgress, ACallUnderWayWhenTheJobBeganCountsForNothing)
{
    // The job begins while call 41 is already saving, so its end adds nothing; the job's own first
    // call, 42 at a figure of 100, then shows as 49.
    RepairProgress bar(OfficeActivity{OfficeWork::Saving, 41, -1});
    bar.Observe({OfficeWork::Saving, 41, -1});
    bar.Observe({OfficeWork::None, 41, -1});
    EXPECT_EQ(bar.Value(), 0);
    bar.Observe({OfficeWork::Loading, 42, 100});
    EXPECT_EQ(bar.Value(), 49);
}

}  // namespace
