// What the updater says: Quorvel is updated by the distribution's package
// manager, with the other programs of the system, so there is nothing to
// fetch here; the updater names the installed version and how the package
// manager updates it. Started with "/SilentCheck" (the wizard does so when
// it starts) it checks nothing and says nothing.
#pragma once

#include <QString>
#include <QStringList>

namespace updater {

enum class Command {
    Show,     // the notice in a window (the wizard's Help -> Update)
    Print,    // the notice on standard output (--text, or no display)
    Silent,   // /SilentCheck: nothing to check, nothing said
    Help,     // --help
    Version,  // --version
};

// The wizard's switches (/NoUpdateSelf, /NoIcon) change nothing.
Command ParseArguments(const QStringList& arguments);

struct Notice {
    QString title;
    QString text;
};

// In the current language (the language store's).
Notice MakeNotice(const QString& version);

QString UsageText();

}  // namespace updater
