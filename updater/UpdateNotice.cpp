/*
 * Turns the updater's command line into one command and builds the notice and help texts that its
 * main program prints or shows. The notice's title and sentences are looked up by key in the
 * language store.
 */
#include "updater/UpdateNotice.h"

#include "app/LanguageStore.h"

namespace updater {

namespace {

// The language store's text for key, read into a QString as UTF-8.
QString Text(const char* key) { return QString::fromStdString(LoadLangText(key)); }

}  // namespace

// Each switch must match a whole argument. The first rule that matches wins, so "--text
// /SilentCheck" yields Silent and "-h --version" yields Help. Arguments that are not recognised
// fall through to Show.
Command ParseArguments(const QStringList& arguments)
{
    // The switches are Windows-style words, compared without regard to case.
    const auto has = [&](const char* word) { return arguments.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("--help") || has("-h"))
        return Command::Help;
    if (has("--version"))
        return Command::Version;
    if (has("/SilentCheck"))
        return Command::Silent;
    if (has("--text"))
        return Command::Print;
    return Command::Show;
}

Notice MakeNotice(const QString& version)
{
    // The text is the installed line, a space, the version, a blank line, then how the package
    // manager updates it.
    return {Text("IDS_UPDATE_TITLE"),
            Text("IDS_UPDATE_INSTALLED") + QLatin1Char(' ') + version + QStringLiteral("\n\n") + Text("IDS_UPDATE_HOW")};
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: vexupdate.EXE [--text] [/NoUpdateSelf] [/NoIcon]\n"
        "       vexupdate.EXE /SilentCheck\n"
        "Says which version of Quorvel is installed and how it is updated: by the\n"
        "distribution's package manager, with the other programs of the system.\n"
        "\n"
        "  --text          print the notice instead of showing it in a window\n"
        "                  (also done when there is no display)\n"
        "  /SilentCheck    check nothing and say nothing (Quorvel starts it so)\n"
        "  /NoUpdateSelf, /NoIcon  accepted and ignored\n"
        "  --version       print the version\n"
        "  --help          print this help\n");
}

}  // namespace updater
