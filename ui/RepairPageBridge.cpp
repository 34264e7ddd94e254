#include "ui/RepairPageBridge.h"

#include "ui/MainFrame.h"
#include "ui/RepairPage.h"
#include "ui/WizardIds.h"
#include "ui/WizardSeams.h"

#include "controls/MessageBox.h"
#include "job/JobState.h"
#include "job/RepairWorker.h"
#include "word/WordProcess.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::atomic<int> g_jobsInFlight{0};

// The bridges of the jobs in flight, so that closing the window reaches
// the job whose page has already gone too. Guarded by JobsLock().
std::set<RepairPageBridge*>& BridgesInFlight()
{
    static std::set<RepairPageBridge*> bridges;
    return bridges;
}

std::mutex& JobsLock()
{
    static std::mutex lock;
    return lock;
}

// Long enough for an office to finish the call it is in and close; a
// hung one is ended after it.
std::atomic<std::chrono::milliseconds::rep> g_closeWaitMs{45000};

controls::MessageIcon ToBoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return controls::MessageIcon::Information;
    case MessageIcon::Question:
        return controls::MessageIcon::Question;
    case MessageIcon::Error:
        return controls::MessageIcon::Error;
    case MessageIcon::None:
        break;
    }
    return controls::MessageIcon::None;
}

MessageAnswer ToAnswer(controls::MessageResult result)
{
    switch (result) {
    case controls::MessageResult::Yes:
        return MessageAnswer::Yes;
    case controls::MessageResult::No:
        return MessageAnswer::No;
    case controls::MessageResult::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

}  // namespace

RepairPageBridge::RepairPageBridge(CRepairPage& page, CMainFrame& frame) : m_page(&page), m_frame(&frame) {}

void RepairPageBridge::OnUiThread(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    {
        std::unique_lock lock(m_pauseLock);
        m_resumed.wait(lock, [this] { return !m_bPaused; });
    }
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

void RepairPageBridge::Pause()
{
    std::lock_guard lock(m_pauseLock);
    m_bPaused = true;
}

void RepairPageBridge::Resume()
{
    {
        std::lock_guard lock(m_pauseLock);
        m_bPaused = false;
    }
    m_resumed.notify_all();
}

void RepairPageBridge::SetProgress(std::uint32_t percent)
{
    OnUiThread([this, percent] {
        if (m_page)
            m_page->SetProgress(percent);
    });
}

void RepairPageBridge::StopAnimation()
{
    OnUiThread([this] {
        if (m_page)
            m_page->StopAnimation();
    });
}

MessageAnswer RepairPageBridge::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                            MessageButtons buttons)
{
    MessageAnswer answer = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    OnUiThread([&] {
        if (m_bWindowGone)
            return;
        QWidget* owner = m_page ? static_cast<QWidget*>(m_page.data()) : m_frame.data();
        const auto result = controls::ShowMessageBox(
            {owner, QString::fromStdString(text), QString::fromStdString(caption), ToBoxIcon(icon),
             buttons == MessageButtons::YesNo ? controls::MessageButtons::YesNo : controls::MessageButtons::Ok});
        answer = ToAnswer(result);
    });
    return answer;
}

void RepairPageBridge::SetStatusText(const std::string& text)
{
    OnUiThread([this, text] {
        if (m_page)
            m_page->SetStatusText(QString::fromStdString(text));
    });
}

void RepairPageBridge::ShowFirstPage()
{
    OnUiThread([this] {
        if (m_frame)
            m_frame->OnCommand(wizard::kShowFileSelection);
    });
}

void RepairPageBridge::DisableCancel()
{
    OnUiThread([this] {
        if (m_page)
            m_page->DisableCancel();
    });
}

void RepairPageBridge::ForgetWindow()
{
    m_bWindowGone = true;
    m_page = nullptr;
    m_frame = nullptr;
}

void RepairPageBridge::OnTeardown()
{
    OnUiThread([this] {
        if (m_page) {
            m_page->Teardown();
            return;
        }
        // The page went before the job ended: what its teardown would do.
        EndWord();
        g_repairThread.store({});
        g_repairRunning.store(0);
    });
}

namespace wizard {

void StartWizardJob(std::shared_ptr<RepairPageBridge> bridge)
{
    // The job before may still be ending after its page went (the office
    // closing, the work files going): both would use the one damaged-file
    // object and the one office. The new job starts once it is over. The
    // old worker may still ask this thread something, so events are
    // handled meanwhile; a worker that never ends does not hold the wizard
    // for ever.
    WaitForJobsToEnd(std::chrono::seconds(60));
    ++g_jobsInFlight;
    {
        std::lock_guard lock(JobsLock());
        BridgesInFlight().insert(bridge.get());
    }
    std::thread worker = StartRepairWorker(bridge.get(), JobSetup());
    std::thread([worker = std::move(worker), bridge = std::move(bridge)]() mutable {
        worker.join();
        RepairPageLink* mine = bridge.get();
        g_repairPage.compare_exchange_strong(mine, nullptr);
        {
            std::lock_guard lock(JobsLock());
            BridgesInFlight().erase(bridge.get());
        }
        bridge.reset();
        --g_jobsInFlight;
    }).detach();
}

int JobsInFlight() { return g_jobsInFlight.load(); }

bool WaitForJobsToEnd(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_jobsInFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A worker ending posts nothing: without the pause this would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return g_jobsInFlight.load() == 0;
}

void ForgetWindowOfJobs()
{
    // The bridges only change fields read on this thread, so holding the
    // lock meanwhile keeps a reaper from destroying one under us.
    std::lock_guard lock(JobsLock());
    for (RepairPageBridge* bridge : BridgesInFlight())
        bridge->ForgetWindow();
}

std::chrono::milliseconds CloseWaitLimit() { return std::chrono::milliseconds(g_closeWaitMs.load()); }

void SetCloseWaitLimit(std::chrono::milliseconds limit) { g_closeWaitMs.store(limit.count()); }

}  // namespace wizard
