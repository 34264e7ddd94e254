#include "ui/SavePage.h"

#include "ui/MainFrame.h"
#include "ui/PreviewDialog.h"
#include "ui/WizardIds.h"
#include "ui/WizardSeams.h"

#include "app/LanguageStore.h"
#include "app/SummaryText.h"
#include "controls/ControlId.h"
#include "controls/MessageBox.h"
#include "controls/ModernLook.h"
#include "controls/ShellOpen.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/SaveStep.h"
#include "job/WorkFiles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cctype>

using namespace wizard;

namespace {

QString Text(const char* key, std::size_t capacity = kDefaultTextCapacity)
{
    return QString::fromStdString(LoadLangText(key, capacity));
}

// Keeps its value between browses, as the dialog's filter does.
QString& LastSaveFilter()
{
    static QString filter;
    return filter;
}

}  // namespace

namespace wizard {

QString CopyFailureText(const QString& target, const std::string& reason)
{
    QString text = QStringLiteral("The repaired document could not be saved as \"%1\"").arg(target);
    if (!reason.empty())
        text += QStringLiteral(": %1").arg(QString::fromStdString(reason));
    return text + QStringLiteral(".\nThe repaired document is kept; please choose another place.");
}


SaveFilter SaveFilterFor(std::string& outputExtension)
{
    std::transform(outputExtension.begin(), outputExtension.end(), outputExtension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (outputExtension == "doc") {
        LastSaveFilter() = QStringLiteral("Microsoft Word Document File (*.doc) | *.doc||");
        return {LastSaveFilter(), QStringLiteral("*.doc")};
    }
    if (outputExtension == "docx") {
        LastSaveFilter() = QStringLiteral("Microsoft Word Document File (*.docx) | *.docx||");
        return {LastSaveFilter(), QStringLiteral("*.docx")};
    }
    return {LastSaveFilter(), QString()};
}

QString SuggestedSaveName(const std::string& sourceTitle, const std::tm& localTime)
{
    return QStringLiteral("Repaired %1 %2-%3-%4, %5-%6-%7")
        .arg(QString::fromStdString(sourceTitle))
        .arg(localTime.tm_mday)
        .arg(localTime.tm_mon + 1)
        .arg(localTime.tm_year + 1900)
        .arg(localTime.tm_hour)
        .arg(localTime.tm_min)
        .arg(localTime.tm_sec);
}

std::filesystem::path RepairedResult()
{
    const auto& repaired = GetSelectionValues().repairedPath;
    return repaired.empty() ? WorkFolder() / workfiles::kRepairedPackage : repaired;
}

}  // namespace wizard

CSavePage::CSavePage(CMainFrame& frame) : CPageFrame(frame, kSavePage), m_damagedFile(GetDamagedFile().path)
{
    m_bigFont = controls::MakeUiFont(this, 12, controls::kFontWeightNormal, controls::IsModernLook());
    m_textFont = controls::MakeUiFont(this, 10, controls::kFontWeightNormal, controls::IsModernLook());
}

bool CSavePage::Create()
{
    // A message of the finished job still open goes with the job.
    const QString information = Text("IDS_INFORMATION");
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != &Frame() && window->windowTitle() == information)
            window->close();

    CXCmdBtn* start = AddButton(kStartButton, Ltrb(13, 40, 45, 72), kStartEnabled, kStartHot, kStartPressed,
                                QString(), false, false);
    if (!start)
        return false;
    start->setEnabled(true);
    if (!AddButton(kSaveButton, Ltrb(255, 280, 638, 379), kSaveNormal, kSaveHot, kSavePressed, Text("IDS_SAVE"),
                   true, false)
        || !BuildPageFrame(false))
        return false;
    m_strHeading = Text("IDS_SAVETEXT1");
    m_pTargetBox = new QLineEdit(this);
    controls::SetControlId(*m_pTargetBox, kTargetBox);
    m_pTargetBox->setGeometry(Ltrb(108, 200, 658, 226));
    m_pTargetBox->setFont(m_textFont);
    m_pTargetBox->setReadOnly(true);
    // What came back, above the place it goes to: the person knows before
    // saving whether the copy is worth keeping.
    m_pSummary = new QLabel(this);
    controls::SetControlId(*m_pSummary, kSummaryText);
    m_pSummary->setGeometry(Ltrb(108, 140, 774, 192));
    m_pSummary->setFont(m_textFont);
    m_pSummary->setWordWrap(true);
    m_pSummary->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_pSummary->setText(QString::fromStdString(app::SummaryLine(GetSelectionValues().summary)));
    if (!AddButton(kBrowseButton, Ltrb(670, 200, 774, 226), kSmallNormal, kSmallHot, kSmallPressed,
                   Text("IDS_BROWSE"), true, false))
        return false;
    CXCmdBtn* preview = AddButton(kPreviewButton, Ltrb(670, 236, 774, 262), kSmallNormal, kSmallHot, kSmallPressed,
                                  Text("IDS_PREVIEW"), true, false);
    if (!preview)
        return false;
    preview->setEnabled(!GetSelectionValues().summary.content.text.empty());
    return true;
}

void CSavePage::OnPreview()
{
    const auto& summary = GetSelectionValues().summary;
    auto* dialog = new CPreviewDialog(this, Text("IDS_PREVIEW_TITLE"), Text("IDS_PREVIEW_NOTE"),
                                      PreviewText(summary.content.text), Text("IDS_OK"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("previewDialog"));
    dialog->open();
}

QList<int> CSavePage::OwnTabOrder() const { return {kSaveButton, kBrowseButton, kPreviewButton, kStartButton}; }

int CSavePage::ReturnCommand() const { return kSaveButton; }

int CSavePage::EscapeCommand() const { return kStartButton; }

bool CSavePage::OnPageCommand(int id)
{
    switch (id) {
    case kBrowseButton:
        OnBrowse();
        return true;
    case kSaveButton:
        OnSave();
        return true;
    case kStartButton:
        OnBack();
        return true;
    case kPreviewButton:
        OnPreview();
        return true;
    default:
        return false;
    }
}

void CSavePage::ReloadTexts()
{
    CPageFrame::ReloadTexts();
    if (CXCmdBtn* save = Button(kSaveButton))
        save->SetCaption(Text("IDS_SAVE"));
    if (CXCmdBtn* preview = Button(kPreviewButton))
        preview->SetCaption(Text("IDS_PREVIEW"));
    if (m_pSummary)
        m_pSummary->setText(QString::fromStdString(app::SummaryLine(GetSelectionValues().summary)));
}

void CSavePage::Inform(const QString& text, QWidget* owner)
{
    controls::ShowMessageBox({owner, text, Text("IDS_INFORMATION", 200), controls::MessageIcon::Information,
                              controls::MessageButtons::Ok});
}

void CSavePage::OnBrowse()
{
    auto& selection = GetSelectionValues();
    const SaveFilter filter = SaveFilterFor(selection.outputExtension);
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = this;
    request.filter = filter.filter;
    request.defaultExtension = filter.defaultExtension;
    request.suggestedName = SuggestedSaveName(selection.sourceTitle, LocalTimeNow());
    const QString chosen = AskFileName(request);
    if (chosen.isEmpty()) {
        m_pTargetBox->clear();
        return;
    }
    m_pTargetBox->setText(chosen);
    m_targetPath = chosen.toStdString();
    m_targetFolder = m_targetPath.parent_path();
}

void CSavePage::OnSave()
{
    if (m_pTargetBox->text().isEmpty()) {
        Inform(Text("IDS_WORD6", 200), this);
        m_pTargetBox->clear();
        return;
    }
    SaveRequest request;
    request.source = RepairedResult();
    request.target = m_targetPath;
    request.damagedFile = m_damagedFile;
    request.replaceExisting = true;  // the dialog asked before replacing
    const SaveOutcome outcome = SaveRepairedDocument(
        request, [](const std::filesystem::path& folder) { return static_cast<std::uintmax_t>(FreeBytes(folder)); });
    switch (outcome.status) {
    case SaveStatus::Saved:
        break;
    case SaveStatus::NoResult:
        m_pTargetBox->clear();
        return;
    case SaveStatus::NotEnoughSpace:
        Inform(Text("IDS_LOWDIKSPACE_TO_SAVE", 200), this);
        m_pTargetBox->clear();
        return;
    case SaveStatus::TargetExists:
    case SaveStatus::IsDamagedFile:
    case SaveStatus::CopyFailed:
        // The repaired document stays in the work folder, so another
        // target can still be tried.
        controls::ShowMessageBox({this, CopyFailureText(m_pTargetBox->text(), outcome.reason),
                                  Text("IDS_INFORMATION", 200), controls::MessageIcon::Error,
                                  controls::MessageButtons::Ok});
        m_pTargetBox->clear();
        return;
    }
    Inform(Text("IDS_SAVE_COMPLETED", 200), &Frame());
    const std::filesystem::path folder = m_targetFolder;
    CMainFrame& frame = Frame();
    frame.OnCommand(kShowFileSelection);
    controls::ShellOpen(QString::fromStdString(folder.string()));
}

bool CSavePage::HoldsUnsavedResult() const
{
    std::error_code error;
    return std::filesystem::is_regular_file(RepairedResult(), error);
}

bool CSavePage::MayLeave()
{
    if (!HoldsUnsavedResult())
        return true;
    return controls::ShowMessageBox({this, Text("IDS_LEAVE_UNSAVED"), Text("IDS_CONFIRM"),
                                     controls::MessageIcon::Question, controls::MessageButtons::YesNo})
           == controls::MessageResult::Yes;
}

void CSavePage::OnBack()
{
    if (!MayLeave())
        return;
    const auto folder = WorkFolder();
    for (auto name : {workfiles::kPackageCopy, workfiles::kScanScratch, workfiles::kRepairedPackage,
                      workfiles::kRepairedDocument}) {
        std::error_code ec;
        std::filesystem::remove(folder / name, ec);
    }
    SendToFrame(kShowFileSelection);
}
