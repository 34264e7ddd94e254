// What the wizard asks of the world outside its windows, each behind a seam a
// test can replace: the file dialogs, the free space of a folder, the clock,
// the desktop's programs, the folder of the work files and the repair job's
// engines.
#pragma once

#include "controls/ShellOpen.h"
#include "job/RepairWorker.h"

#include <QString>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>

class QFileDialog;
class QWidget;

namespace wizard {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QWidget* owner = nullptr;
    // As the program states it: "description | patterns||" with the patterns
    // separated by semicolons.
    QString filter;
    QString defaultExtension;
    QString suggestedName;
    // Where the dialog opens; empty: where it opened last.
    QString folder;
};

// The chosen full path; empty when the user cancelled.
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
QString AskFileName(const FileDialogRequest& request);
// Returns the handler it replaced; an empty handler shows real dialogs.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Qt's own file dialog, once shown: the size, type and date columns wide
// enough for what they show, the dialog widened for them where the screen
// has room. The desktop's own dialog is left as it is.
void FitDialogColumns(QFileDialog& dialog);

// "Description (*.a, *.b) | *.a; *.b||" in the form Qt's file dialogs read:
// "Description (*.a, *.b) (*.a *.b)", one filter a line.
QString QtFileFilter(const QString& filter);

// Free bytes for the user on the file system of folder; 0 when unknown.
using FreeSpaceHandler = std::function<std::uint64_t(const std::filesystem::path& folder)>;
std::uint64_t FreeBytes(const std::filesystem::path& folder);
FreeSpaceHandler SetFreeSpaceHandler(FreeSpaceHandler handler);

// The local time the suggested names are made from.
using ClockHandler = std::function<std::tm()>;
std::tm LocalTimeNow();
ClockHandler SetClockHandler(ClockHandler handler);

// Whether the desktop names a program for a MIME type (controls/ShellOpen.h).
using controls::DesktopHandlerQuery;
using controls::DesktopHasHandlerFor;
using controls::SetDesktopHandlerQuery;

// Whether this user may make files in folder (its permissions, and a file
// system mounted for writing).
using WritableFolderQuery = std::function<bool(const std::filesystem::path& folder)>;
bool CanWriteIn(const std::filesystem::path& folder);
WritableFolderQuery SetWritableFolderQuery(WritableFolderQuery handler);

// The user's documents folder (XDG_DOCUMENTS_DIR), else the home folder.
std::filesystem::path DocumentsFolder();

// Runs work on a thread of its own and handles this thread's events until
// it has returned, so that the window keeps painting through a long call
// (the office writing a copy).
void RunBeside(const std::function<void()>& work);

// The folder of the work files (the private temporary folder unless a test
// names another) and the job's setup with the installed engines.
std::filesystem::path WorkFolder();
using JobSetupHandler = std::function<RepairSetup()>;
RepairSetup JobSetup();
JobSetupHandler SetJobSetupHandler(JobSetupHandler handler);

}  // namespace wizard
