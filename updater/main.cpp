// vexupdate.EXE: the updater the wizard starts from Help -> Update, under
// the name and with the switches it starts it by. Quorvel comes from the
// distribution's packages, so the updater names the installed version and
// says how the package manager updates it; it fetches nothing.
#include "updater/UpdateNotice.h"

#include "app/LanguageStore.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool HasDisplay()
{
    const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

void Print(const QString& text) { std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout); }

}  // namespace

int main(int argc, char** argv)
{
    const updater::Command command = updater::ParseArguments(Arguments(argc, argv));
    switch (command) {
    case updater::Command::Silent:
        return 0;
    case updater::Command::Help:
        std::fputs(updater::UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case updater::Command::Version:
        Print(QStringLiteral("vexupdate.EXE (Quorvel) " QUORVEL_VERSION));
        return 0;
    case updater::Command::Print:
    case updater::Command::Show:
        break;
    }
    // The texts of the language the wizard shows, from its folder.
    app::InitLanguageStore(platform::ProgramFolder());
    const updater::Notice notice = updater::MakeNotice(QStringLiteral(QUORVEL_VERSION));
    if (command == updater::Command::Print || !HasDisplay()) {
        Print(notice.title + QStringLiteral("\n\n") + notice.text);
        return 0;
    }
    QApplication qt(argc, argv);
    QMessageBox box(QMessageBox::Information, notice.title, notice.text, QMessageBox::Ok);
    box.exec();
    return 0;
}
