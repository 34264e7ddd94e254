#include "ui/WizardSeams.h"

#include "job/WorkFiles.h"
#include "platform/FreeSpace.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace wizard {

namespace {

FileDialogHandler& DialogHandler()
{
    static FileDialogHandler handler;
    return handler;
}

FreeSpaceHandler& SpaceHandler()
{
    static FreeSpaceHandler handler;
    return handler;
}

ClockHandler& Clock()
{
    static ClockHandler handler;
    return handler;
}

WritableFolderQuery& WritableQuery()
{
    static WritableFolderQuery handler;
    return handler;
}

JobSetupHandler& SetupHandler()
{
    static JobSetupHandler handler;
    return handler;
}

QString ShowRealDialog(const FileDialogRequest& request)
{
    // No DontUseNativeDialog: where the desktop offers its own dialog (a
    // portal or the platform theme), Qt shows that one; FitDialogColumns
    // looks after Qt's own.
    QFileDialog dialog(request.owner, QString(), QString(), QtFileFilter(request.filter));
    // The descriptions name their patterns already; the dialog shows them
    // once, as written.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Wide enough for the columns' headings and dates in every language.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 480)));
    // Qt's own dialog makes its widgets when it is shown, and restores the
    // column widths of an earlier run then.
    QTimer::singleShot(0, &dialog, [&dialog] { FitDialogColumns(dialog); });
    if (request.kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        // The dialog itself asks before an existing file is replaced.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        QString suffix = request.defaultExtension;
        suffix.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        if (!request.folder.isEmpty())
            dialog.setDirectory(request.folder);
        dialog.selectFile(request.suggestedName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void FitDialogColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return;  // the desktop's own dialog
    auto fit = [&dialog, view] {
        QHeaderView* header = view->header();
        // Qt sizes these columns for "128.88 GB", "mp3Folder" and a short
        // American date: a size in KiB, a type named by the desktop
        // ("Microsoft Word 2007 document") and a date with seconds come out
        // cut. Each grows to what its heading and visible rows need; a
        // column the user made wider stays so.
        for (int column = 1; column < header->count(); ++column) {
            const int needed =
                std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column), header->sectionSizeHint(column));
            if (header->sectionSize(column) < needed)
                header->resizeSection(column, needed);
        }
        // The dialog widens until the names keep their room beside them, as
        // far as the screen allows; what it cannot give comes off the names.
        const int missing = header->length() - view->viewport()->width();
        if (missing <= 0)
            return;
        const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - dialog.frameGeometry().width() : 0;
        const int grow = std::clamp(room, 0, missing);
        if (grow > 0)
            dialog.resize(dialog.width() + grow, dialog.height());
        if (grow < missing)
            header->resizeSection(0, std::max(header->sectionSize(0) - (missing - grow), header->sectionSizeHint(0)));
    };
    fit();
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view, fit](const QString&) {
        // The rows of the loaded folder are laid out on the next pass.
        QTimer::singleShot(0, view, fit);
    });
}

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QString AskFileName(const FileDialogRequest& request)
{
    if (DialogHandler())
        return DialogHandler()(request);
    return ShowRealDialog(request);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) { return std::exchange(DialogHandler(), std::move(handler)); }

std::uint64_t FreeBytes(const std::filesystem::path& folder)
{
    return SpaceHandler() ? SpaceHandler()(folder) : platform::FreeBytes(folder);
}

FreeSpaceHandler SetFreeSpaceHandler(FreeSpaceHandler handler) { return std::exchange(SpaceHandler(), std::move(handler)); }

std::tm LocalTimeNow()
{
    if (Clock())
        return Clock()();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

ClockHandler SetClockHandler(ClockHandler handler) { return std::exchange(Clock(), std::move(handler)); }

bool CanWriteIn(const std::filesystem::path& folder)
{
    if (WritableQuery())
        return WritableQuery()(folder);
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
        return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

WritableFolderQuery SetWritableFolderQuery(WritableFolderQuery handler)
{
    return std::exchange(WritableQuery(), std::move(handler));
}

std::filesystem::path DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::error_code error;
    if (!documents.isEmpty() && std::filesystem::is_directory(documents.toStdString(), error))
        return documents.toStdString();
    return QDir::homePath().toStdString();
}

void RunBeside(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The thread ending posts nothing: without the pause this would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
}

RepairSetup JobSetup() { return SetupHandler() ? SetupHandler()() : DefaultRepairSetup(); }

std::filesystem::path WorkFolder() { return JobSetup().workFolder; }

JobSetupHandler SetJobSetupHandler(JobSetupHandler handler) { return std::exchange(SetupHandler(), std::move(handler)); }

}  // namespace wizard
