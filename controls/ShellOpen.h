// Opening files, folders and web addresses with the desktop's own programs.
// Results are the shell's codes: above 32 success, 31 no program is
// associated, 2 not found, 5 access denied.
#pragma once

#include <QString>

#include <functional>

namespace controls {

constexpr int kShellOpened = 42;
constexpr int kShellNoAssociation = 31;

// Opens target (a web address, or a file or folder path) with the desktop's
// "open" action.
int ShellOpen(const QString& target);

// Starts the fallback web browser with address; false when it cannot start.
bool StartFallbackBrowser(const QString& address);

using ShellOpenHandler = std::function<int(const QString& target)>;
using BrowserHandler = std::function<bool(const QString& address)>;
// Tests answer the shell and the fallback browser themselves; empty handlers
// use the desktop again. Each returns the handler it replaced.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
BrowserHandler SetBrowserHandler(BrowserHandler handler);

}  // namespace controls
