#include "controls/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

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

bool LooksLikeAddress(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

int ShellOpen(const QString& target)
{
    if (OpenHandler())
        return OpenHandler()(target);
    if (target.isEmpty())
        return 2;
    if (LooksLikeAddress(target))
        return QDesktopServices::openUrl(QUrl(target)) ? kShellOpened : kShellNoAssociation;
    const QFileInfo file(target);
    if (!file.exists())
        return 2;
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
