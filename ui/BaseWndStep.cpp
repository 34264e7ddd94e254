/*
 * Runs the file selection page: the path box and the Browse and Repair buttons lead to one chosen
 * file in the shared selection values and the damaged-file record. Browsing, dropping a file and
 * typing a path all pass through RenewSelection, which refuses while Word runs and otherwise
 * clears the work files and the previous choice. ChooseFile then stores the path, extension and
 * title. Repair first takes any typed path, then checks that the file opens and the work folder
 * has room, and only then asks the frame to show the repair page.
 */
#include "ui/BaseWndStep.h"

#include "ui/WizardIds.h"
#include "ui/WizardSeams.h"

#include "app/LanguageStore.h"
#include "controls/ControlId.h"
#include "controls/MessageBox.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"
#include "word/WordProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wizard;

namespace wizard {

// For example, free 200,000,000 minus the reserve 104,857,600 leaves 95,142,400, so a
// 95,000,000-byte file fits and a 96,000,000-byte one does not.
bool EnoughRoomToRepair(std::int64_t freeBytes, std::int64_t fileSize) { return freeBytes - kRepairReserve >= fileSize; }

// Integer division then plus one: 1,048,576 bytes gives 2, and 500,000 bytes gives 1. The result
// is never zero.
std::uint32_t MegabytesNeeded(std::int64_t fileSize) { return static_cast<std::uint32_t>(fileSize / 1'048'576 + 1); }

QString TypedPath(const QString& text)
{
    QString path = text.trimmed();
    // Quotes are removed only when the same quote mark opens and closes the text. A single quote
    // character alone stays as it is.
    if (path.size() >= 2 && (path.front() == QLatin1Char('"') || path.front() == QLatin1Char('\''))
        && path.back() == path.front())
        path = path.mid(1, path.size() - 2);
    if (path.startsWith(QLatin1String("file:"))) {
        // Only a file of this machine: a host in the address is another's.
        const QUrl url(path);
        // An address that does not decode to a local file, or that names another host, leaves an
        // empty path.
        const bool here = url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
        path = here ? url.toLocalFile() : QString();
    }
    // Only "~" and "~/..." are expanded; "~name" stays as typed.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace wizard

namespace {

QString Text(const char* key, std::size_t capacity = kDefaultTextCapacity)
{
    return QString::fromStdString(LoadLangText(key, capacity));
}

void Inform(QWidget* owner, const QString& text)
{
    controls::ShowMessageBox({owner, text, Text("IDS_INFORMATION", 200), controls::MessageIcon::Information,
                              controls::MessageButtons::Ok});
}

// The size of the file when it can be opened for reading, else -1.
std::int64_t OpenedFileSize(const QString& path)
{
    // Opening the file, not just testing that it exists, makes an unreadable file count as
    // missing.
    const int fd = ::open(path.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Directories and other non-regular files also give -1.
    const bool known = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return known ? static_cast<std::int64_t>(info.st_size) : -1;
}

}  // namespace

CBaseWndStep::CBaseWndStep(CMainFrame& frame) : CPageFrame(frame, kFileSelectionPage)
{
    m_textFont = controls::MakeUiFont(this, 10, controls::kFontWeightNormal, controls::IsModernLook());
}

bool CBaseWndStep::Create()
{
    if (!BuildPageFrame(true))
        return false;
    // If any button fails to be added, Create fails. The start button is added but hidden on this
    // page.
    CXCmdBtn* start = AddButton(kStartButton, Ltrb(13, 40, 45, 72), kStartNormal, kStartHot, kStartPressed, QString(),
                                false, false);
    if (!start)
        return false;
    start->hide();
    m_strHeading = Text("IDS_CTEXT1");
    if (!AddButton(kBrowseButton, Ltrb(670, 200, 774, 226), kSmallNormal, kSmallHot, kSmallPressed,
                   Text("IDS_BROWSE"), true, false)
        || !AddButton(kRepairButton, Ltrb(255, 280, 638, 379), kRepairNormal, kRepairHot, kRepairPressed,
                      Text("IDS_REPAIR"), true, false))
        return false;
    // The box gets this page as its parent; it is kept in m_pPathBox for the typed-path and repair
    // steps.
    m_pPathBox = new QLineEdit(this);
    controls::SetControlId(*m_pPathBox, kPathBox);
    m_pPathBox->setGeometry(Ltrb(108, 200, 658, 226));
    m_pPathBox->setFont(m_textFont);
    // A path may be typed or pasted as well as browsed for; it is taken as
    // chosen when Repair is pressed.
    m_pPathBox->setClearButtonEnabled(true);
    return true;
}

QList<int> CBaseWndStep::OwnTabOrder() const { return {kPathBox, kBrowseButton, kRepairButton}; }

int CBaseWndStep::ReturnCommand() const { return kRepairButton; }

int CBaseWndStep::OpenCommand() const { return kBrowseButton; }

bool CBaseWndStep::OnPageCommand(int id)
{
    switch (id) {
    case kBrowseButton:
        OnBrowse();
        return true;
    case kRepairButton:
        OnRepair();
        return true;
    default:
        return false;
    }
}

// The base texts are reloaded first, then this page's captions and heading in the current
// language.
void CBaseWndStep::ReloadTexts()
{
    CPageFrame::ReloadTexts();
    if (CXCmdBtn* browse = Button(kBrowseButton))
        browse->SetCaption(Text("IDS_BROWSE"));
    if (CXCmdBtn* repair = Button(kRepairButton))
        repair->SetCaption(Text("IDS_REPAIR"));
    m_strHeading = Text("IDS_CTEXT1");
}

bool CBaseWndStep::RenewSelection()
{
    // While Word runs, nothing is cleared, and the caller must not choose a file.
    if (IsWordRunning()) {
        Inform(this, QStringLiteral("%1\n%2").arg(Text("IDS_WORD1", 500), Text("IDS_WORD2", 500)));
        return false;
    }
    // Work files are deleted only when a work folder is known.
    const auto folder = WorkFolder();
    if (!folder.empty())
        workfiles::DeleteWorkFiles(folder);
    auto& selection = GetSelectionValues();
    selection.repairedPath.clear();
    ResetDamagedFileInfo();
    selection.sourceTitle.clear();
    return true;
}

void CBaseWndStep::OnBrowse()
{
    if (!RenewSelection())
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.owner = this;
    // A file carved from a disk often has no extension at all, and the kind
    // is told by the content: every file may be chosen.
    request.filter = QStringLiteral("Microsoft Word Document File (*.doc, *.docx) | *.doc; *.docx|")
                     + Text("IDS_ALL_FILES") + QStringLiteral(" (*) | *||");
    request.defaultExtension = QStringLiteral("*.doc,*.docx");
    const QString chosen = AskFileName(request);
    if (!chosen.isEmpty())
        ChooseFile(chosen);
}

bool CBaseWndStep::ChooseDroppedFile(const QString& fullPath)
{
    if (!RenewSelection())
        return false;
    ChooseFile(fullPath);
    return true;
}

bool CBaseWndStep::TakeTypedPath()
{
    if (!m_pPathBox)
        return true;
    const QString typed = TypedPath(m_pPathBox->text());
    // An empty or unusable entry clears the box and reports success. OnRepair then finds the box
    // empty and asks for a file.
    if (typed.isEmpty()) {
        m_pPathBox->clear();
        return true;
    }
    const std::filesystem::path chosen = GetDamagedFile().path;
    // When the typed path names the file already chosen, the selection is kept, and its work files
    // are not deleted.
    if (!chosen.empty() && QFileInfo(typed).absoluteFilePath().toStdString() == chosen.string())
        return true;
    if (!RenewSelection())
        return false;
    ChooseFile(typed);
    return true;
}

void CBaseWndStep::ChooseFile(const QString& fullPath)
{
    const QFileInfo file(fullPath);
    const QString absolute = file.absoluteFilePath();
    if (m_pPathBox)
        m_pPathBox->setText(absolute);
    auto& selection = GetSelectionValues();
    selection.outputExtension = file.suffix().toStdString();
    GetDamagedFile().SetPath(absolute.toStdString());
    selection.sourceTitle = file.completeBaseName().toStdString();
}

void CBaseWndStep::OnRepair()
{
    if (!TakeTypedPath())
        return;
    // The text read here is the absolute path that ChooseFile wrote into the box, or the earlier
    // choice.
    const QString path = m_pPathBox ? m_pPathBox->text() : QString();
    if (path.isEmpty()) {
        Inform(this, Text("IDS_WORD5", 200));
        return;
    }
    const std::int64_t size = OpenedFileSize(path);
    // An unopenable file clears the box, so the next Repair asks for a file again.
    if (size < 0) {
        Inform(this, Text("IDS_WORD13", 200));
        m_pPathBox->clear();
        return;
    }
    // The room is asked of the file system that holds the work files.
    const auto free = static_cast<std::int64_t>(FreeBytes(WorkFolder()));
    if (!EnoughRoomToRepair(free, size)) {
        Inform(this, QStringLiteral("%1 %2 MB").arg(Text("IDS_LOWDIKSPACE_TO_REPAIR")).arg(MegabytesNeeded(size)));
        m_pPathBox->clear();
        return;
    }
    // The frame is asked to move on only after every check has passed.
    SendToFrame(kShowRepair);
}
