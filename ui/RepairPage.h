// CRepairPage: the repair progress page. Creating it starts the job: the
// flag, a 50 ms timer that moves the progress bar, and the worker thread.
// Cancel asks before it clears the flag; the job's end tears the page down
// and asks the main frame for the save page.
#pragma once

#include "ui/PageFrame.h"
#include "ui/RepairProgress.h"

#include <QBasicTimer>
#include <QPointer>
#include <QProgressBar>

#include <cstdint>
#include <memory>

class QLabel;
class QMovie;

class RepairPageBridge;

class CRepairPage : public CPageFrame {
public:
    static constexpr int kTimerMs = 50;

    explicit CRepairPage(CMainFrame& frame);
    ~CRepairPage() override;

    // Builds the page and starts the job; false (and no job) when a control
    // cannot be made.
    bool Create();

    // The highest percentage seen; values above 100 are ignored.
    void SetProgress(std::uint32_t value);
    std::uint32_t Percent() const { return m_nPercent; }
    // One timer tick: the bar shows the engines' percentage and the
    // office's work since (RepairProgress); busy while the office is in a
    // call that gives no figure.
    void OnTimer();
    const wizard::RepairProgress& BarProgress() const { return m_bar; }

    // What came of a question whether to cancel the job.
    enum class CancelAnswer {
        Declined,         // No: the job goes on
        Cancelled,        // the job stops at its next checkpoint
        AlreadyFinished,  // the job had finished first: its result is kept
    };
    void ConfirmCancel();
    // Asks question (the job paused meanwhile) and cancels on Yes. A job
    // cancelled already is not asked about again. After Yes the page shows
    // at once that it is cancelling; a job that finished while the question
    // was open keeps its result, and the page says so.
    CancelAnswer AskToCancel(const QString& question);
    // Cancel switched off and "Cancelling…" under the bar.
    void ShowCancelling();
    bool IsCancelling() const;
    QLabel* CancellingText() const { return m_pCancelling; }
    void StopAnimation();
    void PlayAnimation();
    bool AnimationRunning() const;
    void DisableCancel();
    void SetStatusText(const QString& text) { m_strStatus = text; }
    QString StatusText() const { return m_strStatus; }

    // The end of the job: Word ended, the timer and the bar gone, the save
    // page asked for.
    void Teardown();
    bool IsTornDown() const { return m_bTornDown; }

    QProgressBar* ProgressBar() const { return m_pProgress; }
    QLabel* Animation() const { return m_pAnimation; }
    RepairPageBridge* Link() const { return m_link.get(); }

    // Every reset the buttons send carries the same number as a progress
    // report, and the page treats it as one as well.
    void OnButtonReset(int id, bool fromHover) override;

protected:
    bool OnPageCommand(int id) override;
    QList<int> OwnTabOrder() const override;
    int EscapeCommand() const override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::uint32_t m_nPercent = 0;
    wizard::RepairProgress m_bar;
    QString m_strStatus;
    QFont m_secondFont;
    QPointer<QProgressBar> m_pProgress;
    QLabel* m_pAnimation = nullptr;
    QMovie* m_pMovie = nullptr;
    QLabel* m_pCancelling = nullptr;
    QBasicTimer m_timer;
    std::shared_ptr<RepairPageBridge> m_link;
    bool m_bTornDown = false;
};
