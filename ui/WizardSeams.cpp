#include "ui/WizardSeams.h"

#include "job/WorkFiles.h"
#include "platform/FreeSpace.h"

#include <QFileDialog>
#include <QProcess>
#include <QStringList>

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

DesktopHandlerQuery& HandlerQuery()
{
    static DesktopHandlerQuery handler;
    return handler;
}

JobSetupHandler& SetupHandler()
{
    static JobSetupHandler handler;
    return handler;
}

QString ShowRealDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(request.owner, QString(), QString(), QtFileFilter(request.filter));
    // The descriptions name their patterns already; the dialog shows them
    // once, as written.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Wide enough for the columns' headings and dates in every language.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 480)));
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
        dialog.selectFile(request.suggestedName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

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

bool DesktopHasHandlerFor(const QString& mimeType)
{
    if (HandlerQuery())
        return HandlerQuery()(mimeType);
    // An argument vector, no shell; a desktop that does not answer within a
    // few seconds counts as having no program for the type.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

DesktopHandlerQuery SetDesktopHandlerQuery(DesktopHandlerQuery handler)
{
    return std::exchange(HandlerQuery(), std::move(handler));
}

RepairSetup JobSetup() { return SetupHandler() ? SetupHandler()() : DefaultRepairSetup(); }

std::filesystem::path WorkFolder() { return JobSetup().workFolder; }

JobSetupHandler SetJobSetupHandler(JobSetupHandler handler) { return std::exchange(SetupHandler(), std::move(handler)); }

}  // namespace wizard
