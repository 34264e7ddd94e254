#include "ui/MainFrame.h"

#include "ui/BaseWndStep.h"
#include "ui/PageCommands.h"
#include "ui/PageFrame.h"
#include "ui/QtTexts.h"
#include "ui/RepairPage.h"
#include "ui/RepairPageBridge.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"
#include "ui/WizardSeams.h"

#include "app/LanguageStore.h"
#include "app/Quorvel.h"
#include "controls/TipsDlg.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "word/WordProcess.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QFileInfo>
#include <QTimer>

using namespace wizard;

namespace {

QString Text(const char* key, std::size_t capacity) { return QString::fromStdString(LoadLangText(key, capacity)); }

// The one local file a drag carries; empty for anything else (several
// files, a folder, text, a web address).
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QString path = data->urls().constFirst().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

CMainFrame::CMainFrame(const QString& startFile) : m_strStartFile(startFile)
{
    GetSelectionValues().Clear();
    setWindowTitle(QString::fromLatin1(CQuorvel::kAppName));
    // Neither resizable nor maximisable: the pages are laid out in pixels.
    setFixedSize(kClientWidth, kClientHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame()
{
    CloseTipPopup();
    const auto folder = WorkFolder();
    if (!folder.empty())
        workfiles::DeleteWorkFiles(folder);
    delete m_pPage;
    m_pPage = nullptr;
    PostCloseToWord();
}

bool CMainFrame::Create()
{
    NameWindowClass(*this);
    UseQtTextsFor(app::ReadLanguageIndex());
    StartProgram(nullptr, QStringLiteral("vexupdate.EXE"),
                 {QStringLiteral("/SilentCheck"), QStringLiteral("/NoIcon"), QStringLiteral("/NoUpdateSelf")}, true);
    setWindowIcon(QIcon(QStringLiteral(":/png/102.png")));
    if (m_strStartFile.isEmpty()) {
        ShowStep(kShowFileSelection);
        return m_pPage != nullptr;
    }
    // The background with its two lines shows first; the repair of the
    // start file follows as if it had been chosen and Repair pressed.
    QTimer::singleShot(0, this, [this] { RepairStartFile(); });
    return true;
}

void CMainFrame::RepairStartFile()
{
    ShowStep(kShowFileSelection);
    if (auto* page = dynamic_cast<CBaseWndStep*>(m_pPage)) {
        GetSelectionValues().repairedPath.clear();
        ResetDamagedFileInfo();
        page->ChooseFile(m_strStartFile);
        page->OnCommand(kRepairButton);
    }
}

app::HandOver CMainFrame::TakeSecondStart(const QString& file)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (file.isEmpty())
        return app::HandOver::Raised;
    // No page yet: the start file is on its way to its repair.
    if (!m_pPage || dynamic_cast<CRepairPage*>(m_pPage))
        return app::HandOver::Repairing;
    if (auto* save = dynamic_cast<CSavePage*>(m_pPage); save && (save->HoldsUnsavedResult() || save->IsBusy()))
        return app::HandOver::Saving;
    // After the answer: the repair may ask the person things.
    QTimer::singleShot(0, this, [this, file] {
        if (dynamic_cast<CRepairPage*>(m_pPage))
            return;
        m_strStartFile = file;
        RepairStartFile();
    });
    return app::HandOver::Taken;
}

int CMainFrame::PageId() const
{
    if (!m_pPage)
        return 0;
    if (dynamic_cast<CBaseWndStep*>(m_pPage))
        return kFileSelectionPage;
    if (dynamic_cast<CRepairPage*>(m_pPage))
        return kRepairPage;
    return kSavePage;
}

void CMainFrame::OnCommand(int id)
{
    if (id == kShowFileSelection || id == kShowRepair || id == kShowSave)
        ShowStep(id);
}

void CMainFrame::ShowStep(int command)
{
    if (m_pPage) {
        // The old page may be the one whose handler asked for the step (the
        // repair page's teardown is still on the stack), so it goes once
        // control is back in the event loop.
        m_pPage->hide();
        m_pPage->deleteLater();
        m_pPage = nullptr;
    }
    CPageFrame* page = nullptr;
    bool created = false;
    switch (command) {
    case kShowFileSelection: {
        auto* step = new CBaseWndStep(*this);
        page = step;
        created = step->Create();
        break;
    }
    case kShowRepair: {
        auto* step = new CRepairPage(*this);
        page = step;
        m_pPage = page;  // the job may report before Create returns
        created = step->Create();
        break;
    }
    case kShowSave: {
        auto* step = new CSavePage(*this);
        page = step;
        created = step->Create();
        break;
    }
    default:
        return;
    }
    m_pPage = page;
    if (created) {
        page->setGeometry(rect());
        page->show();
        page->ChainFocus();
    } else {
        page->hide();
    }
    update();
}

void CMainFrame::ShowTipPopup()
{
    CloseTipPopup();
    auto* popup = new CTipsDlg(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_pTipsDlg = popup;
    if (popup->Create())
        popup->show();
}

void CMainFrame::CloseTipPopup()
{
    if (m_pTipsDlg) {
        delete m_pTipsDlg.data();
        m_pTipsDlg = nullptr;
    }
}

void CMainFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBands(painter, rect());
    if (m_pPage)
        return;
    const QString text = QStringLiteral("%1\n%2").arg(Text("IDS_ROUTER1", 100), Text("IDS_ROUTER2", 100));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pPage)
        m_pPage->setGeometry(rect());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (dynamic_cast<CBaseWndStep*>(m_pPage) && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    auto* page = dynamic_cast<CBaseWndStep*>(m_pPage);
    const QString file = DroppedFile(event->mimeData());
    if (!page || file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    page->ChooseDroppedFile(file);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    // The popup never follows the window.
    CloseTipPopup();
    QWidget::moveEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_bClosing) {
        event->ignore();
        return;
    }
    if (!MayClose()) {
        event->ignore();
        return;
    }
    if (JobsInFlight() > 0 || g_repairThread.load() != std::thread::native_handle_type{}) {
        m_bClosing = true;
        EndJobsForClose();
        m_bClosing = false;
    }
    event->accept();
}

bool CMainFrame::MayClose()
{
    // A repair under way is cancelled first, when the person says so; one
    // that finished meanwhile keeps its result for the save page.
    if (auto* repair = dynamic_cast<CRepairPage*>(m_pPage); repair && !repair->IsTornDown())
        return repair->AskToCancel(Text("IDS_CLOSE_REPAIRING", kDefaultTextCapacity))
               == CRepairPage::CancelAnswer::Cancelled;
    // A result not saved yet is lost only when the person says so.
    if (auto* save = dynamic_cast<CSavePage*>(m_pPage))
        return save->MayLeave();
    return true;
}

void CMainFrame::EndJobsForClose()
{
    // The person chose to cancel and leave: what the job still reports
    // (its cancel message, the first page) reaches no window.
    ForgetWindowOfJobs();
    g_repairRunning.exchange(0);
    // The worker's reports run on this thread, so events are handled while
    // it ends. An office that never returns from its call holds the worker:
    // ended by pid, the call fails and the worker runs to its end.
    if (!WaitForJobsToEnd(CloseWaitLimit())) {
        EndWord();
        WaitForJobsToEnd(std::chrono::seconds(10));
    }
    // The job's copy of the damaged file and any half-made result go now,
    // not at the program's end.
    const auto folder = WorkFolder();
    if (!folder.empty())
        workfiles::DeleteWorkFiles(folder);
}
