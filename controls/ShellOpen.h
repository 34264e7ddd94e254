// Opening files, folders and web addresses with the desktop's own programs.
// Results are the shell's codes: above 32 success, 31 no program is
// associated, 2 not found, 5 access denied.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace controls {

constexpr int kShellOpened = 42;
constexpr int kShellNoAssociation = 31;

// Opens target (a web address, or a file or folder path) with the desktop's
// "open" action.
int ShellOpen(const QString& target);

// Starts the fallback web browser with address; false when it cannot start.
bool StartFallbackBrowser(const QString& address);

// Whether the desktop names a program that opens files of a MIME type (as
// "xdg-mime query default" answers); false when that cannot be asked.
bool DesktopHasHandlerFor(const QString& mimeType);

// Opens a page (an HTML file of the installed help) in the desktop's
// program for web pages or, where it names none or that one cannot open it,
// in the fallback browser. The shell's result: 2 when the page is missing,
// kShellOpened when either showed it.
int OpenLocalPage(const QString& file);

// A target as the program keeps it: a web address, or a page of the
// installed help, named by its path or relative to the program folder
// ("help/faq.html").
bool IsPageOfTheHelp(const QString& target);
QString PagePath(const QString& target, const QString& programFolder);

// Web addresses go to the desktop, and to the fallback browser where no
// program takes them; pages as OpenLocalPage opens them. The shell's result,
// with kShellOpened when the fallback browser showed it and
// kShellNoAssociation when nothing could.
int OpenTarget(const QString& target, const QString& programFolder);

// What the person is told when nothing could show target: the language
// file's "This page could not be opened…" with the target on a line of its
// own.
QString LinkFailureText(const QString& target);

// Starts program with arguments in folder, detached (an argument vector,
// no shell); false when it cannot be started.
bool StartDetachedProgram(const QString& program, const QStringList& arguments, const QString& folder);

using ShellOpenHandler = std::function<int(const QString& target)>;
using BrowserHandler = std::function<bool(const QString& address)>;
using DesktopHandlerQuery = std::function<bool(const QString& mimeType)>;
using ProgramStartHandler =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
// Tests answer the shell, the fallback browser, the desktop's question and
// the start of programs themselves; empty handlers use the desktop again.
// Each returns the handler it replaced.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
BrowserHandler SetBrowserHandler(BrowserHandler handler);
DesktopHandlerQuery SetDesktopHandlerQuery(DesktopHandlerQuery handler);
ProgramStartHandler SetProgramStartHandler(ProgramStartHandler handler);

}  // namespace controls
