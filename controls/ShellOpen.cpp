/*
 * Opens targets with desktop programs and returns shell-style result codes. Each outside action
 * (the desktop open, the fallback browser, the xdg-mime question, detached starts) first asks its
 * own replaceable handler in a function-local static, so tests never reach the desktop. OpenTarget
 * and OpenLocalPage combine them: a help page must exist and the desktop must name a web-page
 * program before it is asked, and a no-association result is retried in the fallback browser.
 */
#include "controls/ShellOpen.h"

#include "app/LanguageStore.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <utility>

namespace controls {
namespace {

ShellOpenHandler& OpenHandler()
{
    static ShellOpenHandler handler;
    return handler;
}

BrowserHandler& Browser()
{
    static BrowserHandler handler;
    return handler;
}

DesktopHandlerQuery& HandlerQuery()
{
    static DesktopHandlerQuery handler;
    return handler;
}

ProgramStartHandler& Starter()
{
    static ProgramStartHandler handler;
    return handler;
}

constexpr int kNotFound = 2;
constexpr char kWebPageType[] = "text/html";

bool LooksLikeAddress(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    // A one-letter scheme does not count, so "c:/help.html" is a path; "help/faq.html" has no
    // scheme and is no address either.
    return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

int ShellOpen(const QString& target)
{
    if (OpenHandler())
        return OpenHandler()(target);
    // An empty target reports not found without asking the desktop; OpenTarget sends empty targets
    // here too.
    if (target.isEmpty())
        return 2;
    if (LooksLikeAddress(target))
        return QDesktopServices::openUrl(QUrl(target)) ? kShellOpened : kShellNoAssociation;
    const QFileInfo file(target);
    if (!file.exists())
        return 2;
    // A file that exists but cannot be read gives 5 before the desktop is tried.
    if (!file.isReadable())
        return 5;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? kShellOpened
                                                                                   : kShellNoAssociation;
}

bool StartFallbackBrowser(const QString& address)
{
    if (Browser())
        return Browser()(address);
    return QProcess::startDetached(QStringLiteral("x-www-browser"), {address});
}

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
        // Gives the killed process up to a second to end before the QProcess goes out of scope.
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

int OpenLocalPage(const QString& file)
{
    // A missing page stops here, so neither the desktop nor the fallback browser is started for
    // it.
    if (!QFileInfo::exists(file))
        return kNotFound;
    // Without a program for web pages the desktop's open would fail without
    // a word; the fallback browser is asked straight away.
    const int result = DesktopHasHandlerFor(QLatin1String(kWebPageType)) ? ShellOpen(file) : kShellNoAssociation;
    if (result == kShellNoAssociation && StartFallbackBrowser(QUrl::fromLocalFile(file).toString()))
        return kShellOpened;
    // Other failures, such as 5 from ShellOpen, are returned without trying the browser.
    return result;
}

bool IsPageOfTheHelp(const QString& target) { return !target.isEmpty() && !LooksLikeAddress(target); }

QString PagePath(const QString& target, const QString& programFolder)
{
    // Example: "help/faq.html" in "/opt/prog" becomes "/opt/prog/help/faq.html"; an absolute path
    // is kept as it is.
    return QFileInfo(target).isAbsolute() ? target : programFolder + QLatin1Char('/') + target;
}

int OpenTarget(const QString& target, const QString& programFolder)
{
    if (IsPageOfTheHelp(target))
        return OpenLocalPage(PagePath(target, programFolder));
    const int result = ShellOpen(target);
    if (result == kShellNoAssociation && StartFallbackBrowser(target))
        return kShellOpened;
    return result;
}

QString LinkFailureText(const QString& target)
{
    return QString::fromStdString(LoadLangText("IDS_LINK_FAILED")) + QLatin1Char('\n') + target;
}

bool StartDetachedProgram(const QString& program, const QStringList& arguments, const QString& folder)
{
    if (Starter())
        return Starter()(program, arguments, folder);
    return QProcess::startDetached(program, arguments, folder);
}

DesktopHandlerQuery SetDesktopHandlerQuery(DesktopHandlerQuery handler)
{
    // std::exchange puts the new handler in place and returns the old one, the same as the
    // two-step setters below.
    return std::exchange(HandlerQuery(), std::move(handler));
}

ProgramStartHandler SetProgramStartHandler(ProgramStartHandler handler)
{
    return std::exchange(Starter(), std::move(handler));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    ShellOpenHandler previous = std::move(OpenHandler());
    OpenHandler() = std::move(handler);
    return previous;
}

BrowserHandler SetBrowserHandler(BrowserHandler handler)
{
    BrowserHandler previous = std::move(Browser());
    Browser() = std::move(handler);
    return previous;
}

}  // namespace controls
