/*
 * Runs the page that follows a repair. It shows a summary of the recovered content, a read-only
 * target path, a format choice, and buttons to browse, preview, save or go back. The target starts
 * as a suggested name in the damaged file's folder or the documents folder, and follows the chosen
 * format; browsing replaces it with a confirmed path. Saving first gets the result in the chosen
 * format, having the office convert it when needed, then copies it with SaveRepairedDocument and
 * answers each status. Going back removes the work files after an unsaved-result check.
 */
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
#include "job/SaveFormats.h"
#include "job/SaveStep.h"
#include "job/SuggestedName.h"
#include "job/WorkFiles.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <QApplication>
#include <QComboBox>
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

// The language file's name of each format of the choice.
const char* FormatKey(std::string_view extension)
{
    if (extension == "doc")
        return "IDS_FORMAT_DOC";
    if (extension == "docx")
        return "IDS_FORMAT_DOCX";
    if (extension == "odt")
        return "IDS_FORMAT_ODT";
    if (extension == "pdf")
        return "IDS_FORMAT_PDF";
    // Any extension not listed above, txt included, gets the plain-text name.
    return "IDS_FORMAT_TXT";
}

std::string Lower(std::string text)
{
    // Each byte passes through unsigned char before tolower, which needs a value in that range.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

namespace wizard {

QString CopyFailureText(const QString& target, const std::string& reason)
{
    // The text is fixed English, not taken from the language file. A reason is appended only when
    // non-empty, for example: could not be saved as "D:/a.doc": access denied.
    QString text = QStringLiteral("The repaired document could not be saved as \"%1\"").arg(target);
    if (!reason.empty())
        text += QStringLiteral(": %1").arg(QString::fromStdString(reason));
    return text + QStringLiteral(".\nThe repaired document is kept; please choose another place.");
}

// Lower-cases the caller's string in place, so a stored extension passed in changes too, and
// records the filter in LastSaveFilter. An unknown extension, such as "RTF" (which becomes "rtf"),
// returns the previous call's filter with an empty default extension.
SaveFilter SaveFilterFor(std::string& outputExtension)
{
    std::transform(outputExtension.begin(), outputExtension.end(), outputExtension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (outputExtension == "doc") {
        // The doc and docx filters are fixed strings; odt, pdf and txt take their names from the
        // language file.
        LastSaveFilter() = QStringLiteral("Microsoft Word Document File (*.doc) | *.doc||");
        return {LastSaveFilter(), QStringLiteral("*.doc")};
    }
    if (outputExtension == "docx") {
        LastSaveFilter() = QStringLiteral("Microsoft Word Document File (*.docx) | *.docx||");
        return {LastSaveFilter(), QStringLiteral("*.docx")};
    }
    // The other formats of the choice, by their names in the language file.
    for (const std::string_view other : {"odt", "pdf", "txt"})
        if (outputExtension == other) {
            const QString pattern = QStringLiteral("*.") + QString::fromStdString(outputExtension);
            // For txt this gives the translated format name, then " | *.txt||".
            LastSaveFilter() = Text(FormatKey(other)) + QStringLiteral(" | ") + pattern + QStringLiteral("||");
            return {LastSaveFilter(), pattern};
        }
    return {LastSaveFilter(), QString()};
}

QString SuggestedSaveName(const std::string& sourceTitle, const std::tm& localTime)
{
    // Passes an empty format to SuggestedName, unlike Create, which passes the default format.
    return QString::fromStdString(SuggestedName(sourceTitle, localTime, ""));
}

std::filesystem::path RepairedResult()
{
    const auto& repaired = GetSelectionValues().repairedPath;
    // An empty repairedPath means the result is the repaired package in the work folder; a set one
    // names the binary result.
    return repaired.empty() ? WorkFolder() / workfiles::kRepairedPackage : repaired;
}

std::filesystem::path DefaultSaveFolder(const std::filesystem::path& damagedFile)
{
    const std::filesystem::path folder = damagedFile.parent_path();
    std::error_code error;
    // The damaged file's folder is used only when it exists and is writable. The error_code keeps
    // is_directory from throwing, and any failure falls back to the documents folder.
    if (!folder.empty() && std::filesystem::is_directory(folder, error) && CanWriteIn(folder))
        return folder;
    return DocumentsFolder();
}

}  // namespace wizard

// A set repairedPath marks a binary result, which decides both the natural format and the default
// format offered for the selection's extension.
CSavePage::CSavePage(CMainFrame& frame) : CPageFrame(frame, kSavePage), m_damagedFile(GetDamagedFile().path)
{
    m_bigFont = controls::MakeUiFont(this, 12, controls::kFontWeightNormal, controls::IsModernLook());
    m_textFont = controls::MakeUiFont(this, 10, controls::kFontWeightNormal, controls::IsModernLook());
    const auto& selection = GetSelectionValues();
    const bool binaryResult = !selection.repairedPath.empty();
    m_naturalFormat = savefmt::NaturalFormat(binaryResult);
    m_defaultFormat = savefmt::DefaultFormat(selection.outputExtension, binaryResult);
}

bool CSavePage::Create()
{
    // A message of the finished job still open goes with the job.
    const QString information = Text("IDS_INFORMATION");
    // Matching is by title only: any visible top-level window with the information caption, other
    // than the main frame, is closed.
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
    // Preview is enabled only when the summary holds recovered text.
    preview->setEnabled(!GetSelectionValues().summary.content.text.empty());

    // The formats quorvel-cli offers, beside the place the copy goes.
    m_pFormat = new QComboBox(this);
    controls::SetControlId(*m_pFormat, kFormatBox);
    m_pFormat->setGeometry(Ltrb(108, 236, 400, 262));
    m_pFormat->setFont(m_textFont);
    // Filled and set before the signal is connected, so these changes do not run OnFormatChanged.
    FillFormats();
    ChooseFormat(m_defaultFormat);
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });

    m_pSaving = new QLabel(this);
    controls::SetControlId(*m_pSaving, kSavingText);
    m_pSaving->setGeometry(Ltrb(255, 382, 638, 404));
    m_pSaving->setFont(m_textFont);
    m_pSaving->setAlignment(Qt::AlignCenter);
    m_pSaving->hide();

    // The copy can be saved at once: the suggested name where the damaged
    // file is, or in the documents folder.
    const auto& selection = GetSelectionValues();
    // Left unconfirmed because no dialog showed this name; if a file already exists there, OnSave
    // asks before replacing it.
    SetTarget(DefaultSaveFolder(m_damagedFile)
                  / SuggestedName(selection.sourceTitle, LocalTimeNow(), m_defaultFormat),
              false);
    return true;
}

void CSavePage::FillFormats()
{
    // A refill, such as after a language change, keeps the current choice; the first fill uses the
    // default. If the kept value is no longer listed, findData gives -1 and the first format is
    // chosen.
    const std::string chosen = m_pFormat->count() > 0 ? Format() : m_defaultFormat;
    // Blocked so that clearing and refilling never reaches OnFormatChanged with a passing index.
    const QSignalBlocker quiet(m_pFormat);
    m_pFormat->clear();
    for (const std::string_view format : savefmt::kFormats)
        m_pFormat->addItem(Text(FormatKey(format)), QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())));
    m_pFormat->setAccessibleName(Text("IDS_SAVE_FORMAT"));
    m_pFormat->setToolTip(Text("IDS_SAVE_FORMAT"));
    m_pFormat->setCurrentIndex(std::max(0, m_pFormat->findData(QString::fromStdString(chosen))));
}

std::string CSavePage::Format() const
{
    // Each item's data holds the extension, such as "pdf", and its text the translated name;
    // before the box exists the default format is returned.
    return m_pFormat ? m_pFormat->currentData().toString().toStdString() : m_defaultFormat;
}

void CSavePage::ChooseFormat(const std::string& extension)
{
    if (!m_pFormat)
        return;
    // Matched in lower case, so "PDF" selects the pdf entry; an unlisted extension leaves the
    // choice unchanged.
    const int index = m_pFormat->findData(QString::fromStdString(Lower(extension)));
    if (index >= 0)
        m_pFormat->setCurrentIndex(index);
}

void CSavePage::OnFormatChanged()
{
    // With no target yet there is nothing to rename.
    if (m_targetPath.empty())
        return;
    // The same name with the extension of the format: another file, which
    // no dialog has asked about replacing.
    std::filesystem::path target = m_targetPath;
    // For example, D:/x/report.doc with pdf chosen becomes D:/x/report.pdf, unconfirmed.
    target.replace_extension("." + Format());
    SetTarget(target, false);
}

void CSavePage::SetTarget(const std::filesystem::path& target, bool confirmed)
{
    m_targetPath = target;
    m_targetFolder = target.parent_path();
    m_bTargetConfirmed = confirmed;
    if (m_pTargetBox)
        m_pTargetBox->setText(QString::fromStdString(target.string()));
}

void CSavePage::OnPreview()
{
    const auto& summary = GetSelectionValues().summary;
    auto* dialog = new CPreviewDialog(this, Text("IDS_PREVIEW_TITLE"), Text("IDS_PREVIEW_NOTE"),
                                      PreviewText(summary.content.text), Text("IDS_OK"));
    // Deleted when closed and opened with open(), so OnPreview returns at once and keeps no
    // pointer to the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("previewDialog"));
    dialog->open();
}

QList<int> CSavePage::OwnTabOrder() const
{
    return {kSaveButton, kTargetBox, kFormatBox, kBrowseButton, kPreviewButton, kStartButton};
}

int CSavePage::ReturnCommand() const { return kSaveButton; }

int CSavePage::EscapeCommand() const { return kStartButton; }

bool CSavePage::OnPageCommand(int id)
{
    // Every command is swallowed while busy; it is reported handled so nothing else acts on it.
    if (m_bBusy)
        return true;  // the copy is being written: nothing else meanwhile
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
    // Captions, the summary and the format names are read again in the new language; FillFormats
    // keeps the format already chosen.
    CPageFrame::ReloadTexts();
    if (CXCmdBtn* save = Button(kSaveButton))
        save->SetCaption(Text("IDS_SAVE"));
    if (CXCmdBtn* browse = Button(kBrowseButton))
        browse->SetCaption(Text("IDS_BROWSE"));
    if (CXCmdBtn* preview = Button(kPreviewButton))
        preview->SetCaption(Text("IDS_PREVIEW"));
    if (m_pSummary)
        m_pSummary->setText(QString::fromStdString(app::SummaryLine(GetSelectionValues().summary)));
    if (m_pFormat)
        FillFormats();
}

void CSavePage::Inform(const QString& text, QWidget* owner)
{
    controls::ShowMessageBox({owner, text, Text("IDS_INFORMATION", 200), controls::MessageIcon::Information,
                              controls::MessageButtons::Ok});
}

void CSavePage::Refuse(const QString& text)
{
    controls::ShowMessageBox(
        {this, text, Text("IDS_ERROR"), controls::MessageIcon::Error, controls::MessageButtons::Ok});
}

void CSavePage::OnBrowse()
{
    auto& selection = GetSelectionValues();
    // The selection's own type goes lower case, as it always has; the
    // dialog offers the format chosen beside the box.
    SaveFilterFor(selection.outputExtension);
    std::string format = Format();
    // The dialog's filter follows the format box, not the selection's extension.
    const SaveFilter filter = SaveFilterFor(format);
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = this;
    request.filter = filter.filter;
    request.defaultExtension = filter.defaultExtension;
    request.suggestedName = SuggestedSaveName(selection.sourceTitle, LocalTimeNow());
    // The dialog opens in the folder last chosen, or the default save folder before any choice.
    request.folder = QString::fromStdString((m_targetFolder.empty() ? DefaultSaveFolder(m_damagedFile) : m_targetFolder).string());
    const QString chosen = AskFileName(request);
    if (chosen.isEmpty()) {
        // A cancelled dialog empties the box, so a later Save asks for a target; m_targetPath
        // keeps its old value.
        m_pTargetBox->clear();
        return;
    }
    const std::filesystem::path target = chosen.toStdString();
    // A name given with the extension of another of the formats asks for
    // that format.
    const std::string extension = Lower(target.extension().string());
    // A name ending in .PDF, for example, picks pdf in the box. Signals are blocked so
    // OnFormatChanged does not rename the chosen path; an unlisted extension leaves the box as it
    // was.
    if (extension.size() > 1 && std::ranges::find(savefmt::kFormats, std::string_view(extension).substr(1)) != savefmt::kFormats.end()) {
        const QSignalBlocker quiet(m_pFormat);
        ChooseFormat(extension.substr(1));
    }
    // Marked confirmed, so OnSave lets SaveRepairedDocument replace an existing file without
    // asking again.
    SetTarget(target, true);
}

void CSavePage::SetBusy(bool busy)
{
    m_bBusy = busy;
    // Save, browse and back are switched off along with the format box; preview stays usable.
    for (const int id : {int(kSaveButton), int(kBrowseButton), int(kStartButton)})
        if (CXCmdBtn* button = Button(id))
            button->setEnabled(!busy);
    if (m_pFormat)
        m_pFormat->setEnabled(!busy);
    if (m_pSaving) {
        m_pSaving->setText(Text("IDS_SAVING"));
        m_pSaving->setVisible(busy);
    }
}

std::filesystem::path CSavePage::SourceInFormat(bool& converted)
{
    converted = false;
    // converted is cleared first, so the early return reports no conversion.
    const std::filesystem::path result = RepairedResult();
    const std::string format = Format();
    // The format the result is offered in, or the one it was made in, is
    // the result itself; another is written anew by the office from it.
    if (format == m_defaultFormat || format == m_naturalFormat)
        return result;
    // The conversion runs inside RunBeside while the page is busy. The office is released and
    // EndWord called after each conversion, and an empty optional means failure.
    std::optional<std::filesystem::path> written;
    SetBusy(true);
    const std::filesystem::path folder = WorkFolder();
    RunBeside([&] {
        CEzWordAutomation word;
        written = savefmt::ConvertResult(&word, result, folder, format);
        word.ReleaseWord();
        EndWord();
    });
    SetBusy(false);
    // Tells OnSave that the source is a new file in the work folder, to be removed when it is not
    // kept.
    converted = written.has_value();
    return written.value_or(std::filesystem::path());
}

void CSavePage::OnSave()
{
    // An empty box, never set or emptied by a cancelled browse or a failed save, stops the save
    // before anything is checked.
    if (m_pTargetBox->text().isEmpty()) {
        Inform(Text("IDS_WORD6", 200), this);
        m_pTargetBox->clear();
        return;
    }
    // Refused before anything is written: the damaged file stays as it is.
    std::error_code error;
    // equivalent compares the files themselves, so another spelling of the damaged file's path is
    // caught. A target that does not exist yet gives false, so the save goes on.
    if (std::filesystem::equivalent(m_targetPath, m_damagedFile, error)) {
        Inform(Text("IDS_SAVE_OVER_DAMAGED"), this);
        m_pTargetBox->clear();
        return;
    }
    bool converted = false;
    const std::filesystem::path source = SourceInFormat(converted);
    if (source.empty()) {
        // The result stays: another format, or this one again, can be tried.
        Refuse(Text("IDS_CONVERT_FAILED"));
        return;
    }
    SaveRequest request;
    request.source = source;
    request.target = m_targetPath;
    request.damagedFile = m_damagedFile;
    // The dialog asked before it let an existing file be chosen.
    request.replaceExisting = m_bTargetConfirmed;
    // FreeBytes's result is converted to uintmax_t for SaveRepairedDocument's space check.
    const auto freeBytes = [](const std::filesystem::path& folder) {
        return static_cast<std::uintmax_t>(FreeBytes(folder));
    };
    SaveOutcome outcome = SaveRepairedDocument(request, freeBytes);
    // An existing target that the dialog did not confirm gets one question. On Yes the same
    // request is repeated with replacing allowed; on No the TargetExists status reaches the switch
    // below.
    if (outcome.status == SaveStatus::TargetExists
        && controls::ShowMessageBox({this, Text("IDS_REPLACE_EXISTING"), Text("IDS_CONFIRM"),
                                     controls::MessageIcon::Question, controls::MessageButtons::YesNo})
               == controls::MessageResult::Yes) {
        request.replaceExisting = true;
        outcome = SaveRepairedDocument(request, freeBytes);
    }
    // A converted copy that was not saved is removed, so a failed or declined save leaves no extra
    // file; the result it was made from stays.
    if (outcome.status != SaveStatus::Saved && converted)
        std::filesystem::remove(source, error);
    switch (outcome.status) {
    case SaveStatus::Saved:
        break;
    case SaveStatus::NoResult:
        // No result to copy: the box is emptied and no message is shown.
        m_pTargetBox->clear();
        return;
    case SaveStatus::NotEnoughSpace:
        Inform(Text("IDS_LOWDIKSPACE_TO_SAVE", 200), this);
        m_pTargetBox->clear();
        return;
    case SaveStatus::TargetExists:
        // Not replaced, as the person said: the page stays as it is.
        return;
    case SaveStatus::IsDamagedFile:
        Inform(Text("IDS_SAVE_OVER_DAMAGED"), this);
        m_pTargetBox->clear();
        return;
    case SaveStatus::CopyFailed:
        // The repaired document stays in the work folder, so another
        // target can still be tried.
        Refuse(CopyFailureText(m_pTargetBox->text(), outcome.reason));
        m_pTargetBox->clear();
        return;
    }
    // The copy in another format went; the result it was written from too.
    if (converted)
        std::filesystem::remove(RepairedResult(), error);
    Inform(Text("IDS_SAVE_COMPLETED", 200), &Frame());
    // Copied to locals before OnCommand switches to the first page, so ShellOpen uses nothing of
    // this page afterwards.
    const std::filesystem::path folder = m_targetFolder;
    CMainFrame& frame = Frame();
    frame.OnCommand(kShowFileSelection);
    controls::ShellOpen(QString::fromStdString(folder.string()));
}

bool CSavePage::HoldsUnsavedResult() const
{
    std::error_code error;
    // A result file still present counts as unsaved. The error_code form gives false, not an
    // exception, when the path cannot be checked.
    return std::filesystem::is_regular_file(RepairedResult(), error);
}

bool CSavePage::MayLeave()
{
    // Leaving is never allowed during a conversion; otherwise the question comes only when a
    // result file is still present.
    if (m_bBusy)
        return false;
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
    // Each work file is removed with its own error_code, so a missing one does not stop the
    // others.
    for (auto name : {workfiles::kPackageCopy, workfiles::kScanScratch, workfiles::kRepairedPackage,
                      workfiles::kRepairedDocument}) {
        std::error_code ec;
        std::filesystem::remove(folder / name, ec);
    }
    SendToFrame(kShowFileSelection);
}
