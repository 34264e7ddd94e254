// The repair page as the worker and the engines see it. Every call is run on
// the user-interface thread while the worker waits, and is passed on to the
// page while it exists. The bridge is shared between the page and the
// worker thread, so a worker that still reports after the page went (an
// engine that gave up on its own asks for the first page after the
// teardown) never reaches a deleted window.
#pragma once

#include "job/RepairPageLink.h"

#include "docengine/WordHeaderInfo.h"

#include "ui/MainFrame.h"
#include "ui/RepairPage.h"

#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class RepairPageBridge : public RepairPageLink {
public:
    RepairPageBridge(CRepairPage& page, CMainFrame& frame);

    void SetProgress(std::uint32_t percent) override;
    void StopAnimation() override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void SetStatusText(const std::string& text) override;
    void ShowFirstPage() override;
    WordHeaderInfo& HeaderInfo() override { return m_headerInfo; }
    void DisableCancel() override;

    // While paused, the worker waits at its next report (those are the
    // points where it holds nothing the user-interface thread needs).
    void Pause();
    void Resume();

    // The page is going; later reports reach the main frame only.
    void ForgetPage() { m_page = nullptr; }
    // The window is closing: later reports reach no window, messages are
    // not shown (the user chose to leave) and the teardown ends Word and
    // clears the job's values itself. On the user-interface thread.
    void ForgetWindow();

protected:
    void OnTeardown() override;

private:
    // Runs call on the user-interface thread and returns once it has run.
    void OnUiThread(const std::function<void()>& call);

    QPointer<CRepairPage> m_page;
    QPointer<CMainFrame> m_frame;
    WordHeaderInfo m_headerInfo{};
    bool m_bWindowGone = false;  // read and written on the user-interface thread only
    std::mutex m_pauseLock;
    std::condition_variable m_resumed;
    bool m_bPaused = false;
};

namespace wizard {

// Starts the job for bridge on its own thread (recorded in g_repairThread);
// the thread keeps the bridge alive until the job has ended.
void StartWizardJob(std::shared_ptr<RepairPageBridge> bridge);

// Jobs whose worker thread has not ended yet.
int JobsInFlight();

// Handles events until every job's worker has ended or limit has passed;
// true when none is left.
bool WaitForJobsToEnd(std::chrono::milliseconds limit);

// The window is closing: every job still in flight reports to no window.
void ForgetWindowOfJobs();

// How long closing the window waits for a cancelled job before the office
// is ended by pid; tests shorten it.
std::chrono::milliseconds CloseWaitLimit();
void SetCloseWaitLimit(std::chrono::milliseconds limit);

}  // namespace wizard
