// The whole road through the wizard with an engine the test controls:
// choose, repair, save, back to the first page; and the ways a job ends
// early (cancel, closing the window) and one job following another.
#include "WizardFixture.h"

#include "controls/XCmdBtn.h"
#include "fakes/FakeWord.h"
#include "job/DamagedFile.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "ui/BaseWndStep.h"
#include "ui/RepairPage.h"
#include "ui/RepairPageBridge.h"
#include "ui/RepairProgress.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"
#include "word/EzWordAutomation.h"
#include "word/OfficeActivity.h"
#include "word/WordProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace testsupport;
using namespace wizard;

namespace {

class WizardRoad : public WizardFixture {
protected:
    // Chooses file on the first page and presses Repair.
    void ChooseAndRepair(const std::filesystem::path& file)
    {
        dialogAnswer = QString::fromStdString(file.string());
        frame.Page()->OnCommand(kBrowseButton);
        frame.Page()->OnCommand(kRepairButton);
    }
    CRepairPage* RepairPage() const { return dynamic_cast<CRepairPage*>(frame.Page()); }
};

TEST_F(WizardRoad, RepairThenSaveReturnsToTheFirstPageWithTheResultCopied)
{
    ASSERT_EQ(frame.PageId(), kFileSelectionPage);
    SaveScreenshot(frame, "wizard-1-file-selection");
    const auto damaged = MakeDamagedPackage("report.docx");
    gate.Hold();
    dialogAnswer = QString::fromStdString(damaged.string());
    frame.Page()->OnCommand(kBrowseButton);
    SaveScreenshot(frame, "wizard-1-file-chosen");
    frame.Page()->OnCommand(kRepairButton);
    ASSERT_EQ(frame.PageId(), kRepairPage);
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate && RepairPage()->Percent() == 30; }));
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    EXPECT_EQ(g_repairThread.load(), std::thread::native_handle_type{});
    EXPECT_EQ(g_repairRunning.load(), 0);

    const auto target = files.path() / "out" / "saved.docx";
    std::filesystem::create_directories(target.parent_path());
    dialogAnswer = QString::fromStdString(target.string());
    frame.Page()->OnCommand(kBrowseButton);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs[1].suggestedName, QStringLiteral("Repaired report 14-12-2024, 7-42-5"));
    EXPECT_EQ(dialogs[1].defaultExtension, QStringLiteral("*.docx"));
    frame.Page()->OnCommand(kSaveButton);

    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);
    EXPECT_EQ(ReadFileBytes(target), resultBytes);
    EXPECT_FALSE(std::filesystem::exists(work.path() / std::string(workfiles::kRepairedPackage)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), target.parent_path().string());
    EXPECT_TRUE(std::filesystem::exists(damaged));
}

TEST_F(WizardRoad, CancelAsksAndOnlyYesEndsTheJobWithTheCancelMessage)
{
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("letter.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    CRepairPage* page = RepairPage();
    ASSERT_NE(page, nullptr);

    answers = {controls::MessageResult::No};
    page->OnCommand(kCancelButton);
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_WORD16")});
    EXPECT_EQ(messages.back().buttons, controls::MessageButtons::YesNo);
    EXPECT_EQ(g_repairRunning.load(), 1);
    EXPECT_TRUE(page->AnimationRunning());

    answers = {controls::MessageResult::Yes};
    page->OnCommand(kStartButton);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(g_repairRunning.load(), 0);
    EXPECT_FALSE(page->AnimationRunning());

    // The flag is already clear: nothing is asked, the animation plays on.
    page->OnCommand(kCancelButton);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(page->AnimationRunning());

    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kFileSelectionPage));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text.toStdString(), Text("IDS_WORD8"));
}

// The package engine of these tests starts an office, as the real one does,
// and then does what the case says until the job ends.
using OfficeEngine = std::function<bool(CEzWordAutomation* word)>;

RepairSetup SetupWith(const std::filesystem::path& workFolder, OfficeEngine engine)
{
    RepairSetup setup;
    setup.workFolder = workFolder;
    setup.engines.createDocEngine = [](CEzWordAutomation*) {};
    setup.engines.repairDoc = [](ByteImage) { return false; };
    setup.engines.destroyDocEngine = [] {};
    setup.engines.repairDocx = std::move(engine);
    return setup;
}

void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

TEST_F(WizardRoad, ACancelShowsItsStateAtOnceAndTheJobEndsAtItsNextCheckpoint)
{
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("slow.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    CRepairPage* page = RepairPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsCancelling());
    answers = {controls::MessageResult::Yes};
    page->OnCommand(kCancelButton);
    // Before the event loop runs again: the page says it is cancelling and
    // Cancel can be pressed no more.
    EXPECT_TRUE(page->IsCancelling());
    ASSERT_NE(page->CancellingText(), nullptr);
    EXPECT_EQ(page->CancellingText()->text().toStdString(), Text("IDS_CANCELLING"));
    EXPECT_FALSE(page->Button(kCancelButton)->isEnabled());
    EXPECT_EQ(g_repairRunning.load(), 0);
    // Escape, Cancel's key, asks nothing more.
    page->OnCommand(kCancelButton);
    EXPECT_EQ(messages.size(), 1u);
    SaveScreenshot(frame, "wizard-2-repair-cancelling");

    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kFileSelectionPage));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Text("IDS_WORD16"), Text("IDS_WORD8")}));
}

TEST_F(WizardRoad, AJobThatFinishesWhileTheCancelQuestionIsOpenKeepsItsResultAndSaysSo)
{
    // An engine that reports nothing after its gate: once let go it
    // finishes, and the job's end waits for the question to close.
    SetJobSetupHandler([&, folder = work.path()] {
        return SetupWith(folder, [&, folder](CEzWordAutomation*) {
            g_repairPage.load()->SetProgress(30);
            gate.WaitForRelease();
            WriteFileBytes(folder / std::string(workfiles::kRepairedPackage), resultBytes);
            return true;
        });
    });
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("quick.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    const auto fixtureBoxes = controls::SetMessageBoxHandler([&](const controls::MessageRequest& request) {
        messages.push_back(request);
        if (request.buttons != controls::MessageButtons::YesNo)
            return controls::MessageResult::Ok;
        // The job ends while the person reads the question.
        gate.Release();
        for (int i = 0; i < 2000 && g_repairRunning.load() != 0; ++i)
            Sleep();
        EXPECT_EQ(g_repairRunning.load(), 0) << "the job did not finish";
        return controls::MessageResult::Yes;
    });
    RepairPage()->OnCommand(kCancelButton);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Text("IDS_WORD16"), Text("IDS_FINISHED_BEFORE_CANCEL")}));
    controls::SetMessageBoxHandler(fixtureBoxes);
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    EXPECT_EQ(ReadFileBytes(work.path() / std::string(workfiles::kRepairedPackage)), resultBytes);
    EXPECT_EQ(messages.size(), 2u);
}

struct CloseCase {
    const char* name;
    // An engine that stops at its next checkpoint once cancelled, or one
    // caught in a call to an office that never answers (it returns only
    // when the office is ended).
    bool officeHangs;
    std::chrono::milliseconds waitLimit;
};

TEST_F(WizardRoad, ClosingDuringARepairAsksThenCancelsItAndLeavesNoOfficeNorWorkFile)
{
    const CloseCase cases[] = {
        {"the job hears the cancel", false, std::chrono::seconds(45)},
        {"the office hangs", true, std::chrono::milliseconds(300)},
    };
    const auto oldLimit = CloseWaitLimit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeword::FakeWord fake;
        std::atomic<bool> officeStarted{false};
        SetJobSetupHandler([&, folder = work.path()] {
            return SetupWith(folder, [&](CEzWordAutomation* word) {
                if (word->AddDocument(true) != 0)
                    return false;
                officeStarted = true;
                if (c.officeHangs)
                    while (IsWordRunning())
                        Sleep();
                else
                    while (g_repairRunning.load() != 0)
                        Sleep();
                return false;
            });
        });
        SetCloseWaitLimit(c.waitLimit);
        frame.show();
        messages.clear();
        ChooseAndRepair(MakeDamagedPackage("memo.docx"));
        ASSERT_TRUE(PumpUntil([&] { return officeStarted.load(); }));
        ASSERT_TRUE(std::filesystem::exists(work.path() / std::string(workfiles::kPackageCopy)));
        ASSERT_TRUE(fake.AnyRunning());

        // The person is asked first; No keeps the window and the job.
        answers = {controls::MessageResult::No};
        EXPECT_FALSE(frame.close());
        EXPECT_TRUE(frame.isVisible());
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_CLOSE_REPAIRING")});
        EXPECT_EQ(messages.back().buttons, controls::MessageButtons::YesNo);
        EXPECT_EQ(g_repairRunning.load(), 1);
        EXPECT_EQ(JobsInFlight(), 1);
        answers = {controls::MessageResult::Yes};
        EXPECT_TRUE(frame.close());
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(JobsInFlight(), 0);
        EXPECT_FALSE(fake.AnyRunning());
        EXPECT_EQ(fake.Journal().Count("Processes", "Terminate"), 1u);
        EXPECT_TRUE(std::filesystem::is_empty(work.path()));
        EXPECT_EQ(g_repairRunning.load(), 0);
        EXPECT_EQ(g_repairThread.load(), std::thread::native_handle_type{});
        // The user chose to leave: the cancel is not reported.
        EXPECT_EQ(messages.size(), 2u) << MessageTexts().back();
        // The window opens again on the first page, ready for a new job.
        frame.show();
        frame.ShowStep(kShowFileSelection);
    }
    SetCloseWaitLimit(oldLimit);
    ReplaceWordAutomation(nullptr);  // its office was the fake's
}

TEST_F(WizardRoad, ASecondJobWaitsUntilTheFirstHasEndedAndBothEndAsTheirEngineSays)
{
    // The first job's engine finds no office: it tells the user and sends
    // the wizard back to the first page itself, then takes its time to end
    // (an office closing). The second job is started meanwhile.
    std::atomic<int> runs{0};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondStartedAfterFirst{false};
    SetJobSetupHandler([&, folder = work.path()] {
        return SetupWith(folder, [&, folder](CEzWordAutomation*) {
            if (++runs == 1) {
                JobEngineHost().TellOfficeMissing();
                gate.WaitForRelease();
                firstEnded = true;
                return false;
            }
            secondStartedAfterFirst = firstEnded.load();
            WriteFileBytes(folder / std::string(workfiles::kRepairedPackage), resultBytes);
            return true;
        });
    });
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("first.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate && frame.PageId() == kFileSelectionPage; }));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_NOOFFICE1") + "\n" + Text("IDS_NOOFFICE2")});
    ASSERT_EQ(JobsInFlight(), 1);

    // The first job is let go only once the second has been asked for.
    QTimer::singleShot(200, [this] { gate.Release(); });
    ChooseAndRepair(MakeDamagedPackage("second.docx"));
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(secondStartedAfterFirst.load());
    EXPECT_EQ(messages.size(), 1u) << MessageTexts().back();
    EXPECT_EQ(ReadFileBytes(work.path() / std::string(workfiles::kRepairedPackage)), resultBytes);
    EXPECT_EQ(GetSelectionValues().sourceTitle, "second");
}

TEST_F(WizardRoad, ProgressKeepsTheHighestValueAndIgnoresValuesAbove100)
{
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("notes.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    CRepairPage* page = RepairPage();
    ASSERT_NE(page, nullptr);
    struct Step {
        std::uint32_t value;
        std::uint32_t expected;
    };
    const Step steps[] = {{85, 85}, {40, 85}, {343, 85}, {101, 85}, {100, 100}, {99, 100}};
    for (const auto& step : steps) {
        page->SetProgress(step.value);
        EXPECT_EQ(page->Percent(), step.expected) << "after " << step.value;
    }
    page->OnTimer();
    ASSERT_NE(page->ProgressBar(), nullptr);
    // The engines' figures fill their share of the bar; only the job's end
    // fills it.
    EXPECT_EQ(page->ProgressBar()->value(), RepairProgress::kEngineShare);
    EXPECT_EQ(page->ProgressBar()->maximum(), 100);
    // A button's reset carries the same number as a progress report.
    page->OnButtonReset(kTipsBar, false);
    EXPECT_EQ(page->Percent(), 100u);
}

TEST_F(WizardRoad, TheBarIsBusyWhileTheOfficeGivesNoFigureAndFollowsItsFigureOtherwise)
{
    // An engine in an office call, as the real ones are for most of a
    // repair; the test moves the office's figure.
    std::atomic<bool> inCall{false};
    SetJobSetupHandler([&, folder = work.path()] {
        return SetupWith(folder, [&, folder](CEzWordAutomation*) {
            g_repairPage.load()->SetProgress(50);
            {
                const word::OfficeWorkScope loading(word::OfficeWork::Loading);
                inCall = true;
                gate.WaitForRelease();
            }
            WriteFileBytes(folder / std::string(workfiles::kRepairedPackage), resultBytes);
            return true;
        });
    });
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("figures.docx"));
    ASSERT_TRUE(PumpUntil([&] { return inCall.load(); }));
    CRepairPage* page = RepairPage();
    page->OnTimer();
    EXPECT_EQ(page->ProgressBar()->maximum(), 0) << "busy";
    word::SetOfficeFigure(1, 2);
    page->OnTimer();
    EXPECT_EQ(page->ProgressBar()->maximum(), 100);
    const int half = page->ProgressBar()->value();
    EXPECT_GT(half, 50 * RepairProgress::kEngineShare / 100);
    word::SetOfficeFigure(2, 2);
    page->OnTimer();
    EXPECT_GT(page->ProgressBar()->value(), half);
    EXPECT_LT(page->ProgressBar()->value(), 100);
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
}

TEST_F(WizardRoad, LanguageSwitchOnTheRepairPageChangesTheFrameCaptionsOnly)
{
    gate.Hold();
    ChooseAndRepair(MakeDamagedPackage("plan.docx"));
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    CRepairPage* page = RepairPage();
    const QString heading = page->Heading();
    const QString cancel = page->Button(kCancelButton)->m_strCaption;

    const auto settings = program.folder.path() / "Settings.INI";
    const auto before = ReadFileBytes(settings);
    page->OnCommand(kFirstLanguage);  // English is active already
    EXPECT_EQ(ReadFileBytes(settings), before);

    page->OnCommand(kFirstLanguage + 2);  // German
    EXPECT_EQ(page->Button(kHelpMenuButton)->m_strCaption, QStringLiteral("Hilfe"));
    EXPECT_EQ(page->Button(kFaqButton)->m_strCaption.toStdString(), Text("IDS_FAQ"));
    EXPECT_EQ(page->Button(kTipsBar)->m_strCaption.toStdString(), Text("IDS_TIPS"));
    EXPECT_EQ(page->Heading(), heading);
    EXPECT_EQ(page->Button(kCancelButton)->m_strCaption, cancel);
    EXPECT_EQ(page->Button(kHelpMenuButton)->geometry(), HelpButtonRect(5));
    SelectLanguage(0);
}

}  // namespace
