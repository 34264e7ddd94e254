// The commands every page shares besides its own buttons: the help file,
// the updater, the web pages and the messages a failed launch shows.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace wizard {

// The fixed message for a failed shell launch; none for success and for the
// results the table does not name.
std::optional<QString> LaunchErrorText(int shellResult);

// The maker's pages: settings of the program (keys IDS_SUPPORT_URL,
// IDS_FAQ_URL, IDS_SOCIAL_URL of the settings file), with built-in addresses
// when the settings name none.
QString SupportAddress();
QString FaqAddress();
QString SocialAddress();

// The help, in the program folder: compiled for a help viewer, and the same
// pages as HTML for a browser.
inline constexpr char kHelpFile[] = "quorvel.chm";
inline constexpr char kCompiledHelpType[] = "application/vnd.ms-htmlhelp";

// The first HTML help page for the language of the language table: the
// German pages for German, the English ones for every other language.
QString HelpPagesFor(int languageIndex);

// Opens quorvel.chm with the desktop when it has a program for compiled
// help. Many Linux desktops have none, so without one, or when that open
// fails, the HTML pages open in the browser instead (the fallback browser
// when the desktop has no program for web pages or cannot open them). Only
// when neither can be shown does the table's message appear, owned by
// owner: the result of the help file when it was tried, else that of the
// pages (2 when they are missing).
void OpenHelp(QWidget* owner);
// Starts a program of the program folder with its arguments; a missing or
// unstartable program shows the table's "not found" message, unless silent.
void StartProgram(QWidget* owner, const QString& fileName, const QStringList& arguments, bool silent);
// Opens a web address; without a program for web addresses the fallback
// browser is started instead, and nothing is shown.
void OpenWebAddress(QWidget* owner, const QString& address);

}  // namespace wizard
