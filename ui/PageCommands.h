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

// The pages the FAQ button and the support item open: the installed help's
// faq.html and support.html (how to report a problem), in German for German,
// unless the settings file names other addresses (IDS_FAQ_URL,
// IDS_SUPPORT_URL). The social page has no true target of its own: only an
// address the settings name (IDS_SOCIAL_URL); empty otherwise, and the page
// hides its link then.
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
// Opens a web address or a page of the installed help (controls::OpenTarget);
// one that cannot be opened is named in a message, owned by owner.
void OpenLink(QWidget* owner, const QString& target);

}  // namespace wizard
