/*
 * Drives the repair progress page. Create lays out the cancel button, a progress bar parented to
 * the main frame and a looping animation. It then sets the running flag to 1, starts the page
 * timer and hands a shared bridge to the worker job. Each tick feeds the office's current activity
 * into a RepairProgress and copies its value or busy state to the bar, while engine percentages
 * come in through SetProgress. Cancelling goes through AskToCancel, which pauses the bridge around
 * a yes/no question. Teardown runs once, when the job ends.
 */
#include "ui/RepairPage.h"

#include "ui/MainFrame.h"
#include "ui/RepairPageBridge.h"
#include "ui/WizardIds.h"

#include "app/LanguageStore.h"
#include "controls/AnimationResource.h"
#include "controls/ControlId.h"
#include "controls/MessageBox.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"
#include "job/JobState.h"
#include "word/WordProcess.h"

#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QTimerEvent>

using namespace wizard;

namespace {

QString Text(const char* key) { return QString::fromStdString(LoadLangText(key)); }

}  // namespace

// The office's activity at construction is the bar's starting point, so only calls made after it
// count as progress.
CRepairPage::CRepairPage(CMainFrame& frame)
    : CPageFrame(frame, kRepairPage), m_bar(word::CurrentOfficeActivity())
{
    m_secondFont = controls::MakeUiFont(this, 12, controls::kFontWeightNormal, controls::IsModernLook());
}

CRepairPage::~CRepairPage()
{
    // The bridge is detached first, so the worker's later reports go to the main frame and not to
    // this page.
    if (m_link)
        m_link->ForgetPage();
    // The bar belongs to the main frame and would outlive the page. The QPointer is null once
    // Teardown has deleted it, and deleting null does nothing.
    delete m_pProgress.data();
    // With no worker thread recorded, the global page link is cleared only if it still holds this
    // page's bridge; the compare-exchange leaves another page's link as it is.
    if (m_link && g_repairThread.load() == std::thread::native_handle_type{}) {
        RepairPageLink* mine = m_link.get();
        g_repairPage.compare_exchange_strong(mine, nullptr);
    }
}

bool CRepairPage::Create()
{
    if (!AddButton(kStartButton, Ltrb(13, 40, 45, 72), kStartNormal, kStartHot, kStartPressed, QString(), false,
                   true))
        return false;
    m_strHeading = Text("IDS_REPAIRING");
    m_strStatus = Text("IDS_CTEXT2");

    // The bar belongs to the main frame, so the teardown takes it away
    // itself.
    m_pProgress = new QProgressBar(&Frame());
    controls::SetControlId(*m_pProgress, kProgressBar);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pProgress->setGeometry(Ltrb(110, 310, 648, 340));
    m_pProgress->show();
    m_pProgress->raise();

    m_pAnimation = new QLabel(this);
    controls::SetControlId(*m_pAnimation, kAnimation);
    m_pAnimation->setGeometry(Ltrb(70, 150, 800, 290));
    m_pAnimation->setAlignment(Qt::AlignCenter);
    m_pAnimation->setAttribute(Qt::WA_TranslucentBackground);
    m_pMovie = new QMovie(controls::AnimationResourcePath(kRepairAnimation), QByteArray(), m_pAnimation);
    m_pAnimation->setMovie(m_pMovie);
    PlayAnimation();

    if (!AddButton(kCancelButton, Ltrb(660, 312, 764, 338), kSmallNormal, kSmallHot, kSmallPressed,
                   Text("IDS_CANCEL"), true, false)
        || !BuildPageFrame(false))
        return false;

    // Set before the worker starts; 1 is the only value that AskToCancel treats as a running,
    // cancellable job.
    g_repairRunning.store(1);
    m_timer.start(kTimerMs, this);
    m_link = std::make_shared<RepairPageBridge>(*this, Frame());
    StartWizardJob(m_link);
    return true;
}

bool CRepairPage::OnPageCommand(int id)
{
    // The start button and Cancel both go through the question; neither leaves the page directly
    // while the job runs.
    if (id == kStartButton || id == kCancelButton) {
        ConfirmCancel();
        return true;
    }
    return false;
}

QList<int> CRepairPage::OwnTabOrder() const { return {kCancelButton}; }

int CRepairPage::EscapeCommand() const { return kCancelButton; }

void CRepairPage::OnButtonReset(int id, bool fromHover)
{
    CPageFrame::OnButtonReset(id, fromHover);
    SetProgress(static_cast<std::uint32_t>(id));
}

void CRepairPage::SetProgress(std::uint32_t value)
{
    // A report below the highest one seen, or above 100, is dropped. After 60, a report of 40
    // changes nothing, and 70 moves the bar forward.
    if (value < m_nPercent || value > 100)
        return;
    m_nPercent = value;
    m_bar.EngineReport(value);
}

void CRepairPage::OnTimer()
{
    m_bar.Observe(word::CurrentOfficeActivity());
    if (!m_pProgress)
        return;
    // A range of 0 to 0 is Qt's busy bar.
    m_pProgress->setRange(0, m_bar.Busy() ? 0 : 100);
    m_pProgress->setValue(m_bar.Value());
}

void CRepairPage::timerEvent(QTimerEvent* event)
{
    // Only this page's timer drives the bar; any other timer goes to the base class.
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        CPageFrame::timerEvent(event);
}

void CRepairPage::StopAnimation()
{
    if (m_pMovie)
        m_pMovie->setPaused(true);
}

void CRepairPage::PlayAnimation()
{
    if (!m_pMovie)
        return;
    m_pMovie->stop();
    m_pMovie->start();  // from the first frame, repeating
}

bool CRepairPage::AnimationRunning() const { return m_pMovie && m_pMovie->state() == QMovie::Running; }

void CRepairPage::DisableCancel()
{
    if (CXCmdBtn* cancel = Button(kCancelButton)) {
        // All three images get the disabled look, so hovering or pressing gives no feedback while
        // the button is off.
        cancel->m_nImageNormal = kCancelOff;
        cancel->m_nImageHover = kCancelOff;
        cancel->m_nImagePressed = kCancelOff;
        cancel->setEnabled(false);
        cancel->update();
    }
}

void CRepairPage::ConfirmCancel()
{
    if (g_repairRunning.load() != 1) {
        PlayAnimation();  // cancelled or ended already: nothing is asked
        return;
    }
    // Only a running job gets the question; its answer is not needed here.
    AskToCancel(Text("IDS_WORD16"));
}

CRepairPage::CancelAnswer CRepairPage::AskToCancel(const QString& question)
{
    const QString caption = Text("IDS_CONFIRM");
    // Cleared without a cancel: the job is finishing, its result on the way.
    if (g_repairRunning.load() != 1)
        return IsCancelling() ? CancelAnswer::Cancelled : CancelAnswer::AlreadyFinished;
    // While paused, the worker's calls to the page wait until the answer is in. Work that needs no
    // page goes on, which is why the flag can change while the box is open.
    if (m_link)
        m_link->Pause();
    StopAnimation();
    const auto answer = controls::ShowMessageBox(
        {this, question, caption, controls::MessageIcon::Question, controls::MessageButtons::YesNo});
    CancelAnswer outcome = CancelAnswer::Declined;
    // On Yes the flag is exchanged for 0 in one step. Reading 1 means this page cancelled a
    // running job; reading 0 means the job cleared it itself meanwhile.
    if (answer != controls::MessageResult::Yes) {
        PlayAnimation();
    } else if (g_repairRunning.exchange(0) == 1) {
        // The animation stays frozen until the job ends.
        ShowCancelling();
        outcome = CancelAnswer::Cancelled;
    } else {
        // The job cleared the flag itself: it had finished, and its end
        // waits for the job to go on. Its result is offered, not dropped.
        controls::ShowMessageBox({this, Text("IDS_FINISHED_BEFORE_CANCEL"), Text("IDS_INFORMATION"),
                                  controls::MessageIcon::Information, controls::MessageButtons::Ok});
        outcome = CancelAnswer::AlreadyFinished;
    }
    // Resumed on every path, No and already-finished included, so the worker's waiting call goes
    // through.
    if (m_link)
        m_link->Resume();
    return outcome;
}

void CRepairPage::ShowCancelling()
{
    DisableCancel();
    // The label is made once and reused; a later call only sets its text and shows it again.
    if (!m_pCancelling) {
        m_pCancelling = new QLabel(this);
        m_pCancelling->setObjectName(QStringLiteral("cancellingText"));
        m_pCancelling->setGeometry(Ltrb(110, 346, 648, 372));
        m_pCancelling->setFont(m_headingFont);
        m_pCancelling->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_pCancelling->setText(Text("IDS_CANCELLING"));
    m_pCancelling->show();
    // Painted now, not when the job next lets the event loop run.
    m_pCancelling->repaint();
}

// Once the flag is clear, the visible label marks a cancel by this page, which AskToCancel tells
// apart from a normal end.
bool CRepairPage::IsCancelling() const { return m_pCancelling && m_pCancelling->isVisible(); }

void CRepairPage::Teardown()
{
    // Runs once only: EndWord, the save page request and clearing the flag are never repeated.
    if (m_bTornDown)
        return;
    m_bTornDown = true;
    // Finish lifts the bar's value to 100 before the bar is deleted.
    m_bar.Finish();
    EndWord();
    m_timer.stop();
    delete m_pProgress.data();
    // With no thread recorded, the destructor's check releases the global page link.
    g_repairThread.store({});
    SendToFrame(kShowSave);
    // Cleared after the save page is requested; from then on ConfirmCancel asks nothing.
    g_repairRunning.store(0);
}
