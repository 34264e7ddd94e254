// The updater the wizard starts from Help -> Update: it names the installed
// version and how the package manager updates it, in the wizard's language,
// and says nothing when started for the silent check.
#include "support/TestSupport.h"

#include "updater/UpdateNotice.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::filesystem::path kBin = QUORVEL_BIN_DIR;

struct Ran {
    int status = -1;
    std::string out;
};

// The updater copied into a program folder of its own, with the language
// files and the settings the case gives.
Ran RunUpdater(const testsupport::ScratchDir& folder, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display: the notice is printed (and an ordinary start would show
    // it in a window no test closes).
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString((folder.path() / "vexupdate.EXE").string()), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString()};
}

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "Lang");
        std::filesystem::copy_file(kBin / "vexupdate.EXE", folder.path() / "vexupdate.EXE");
        for (const char* language : {"English", "German"})
            std::filesystem::copy_file(kBin / "Lang" / (std::string(language) + ".INI"),
                                       folder.path() / "Lang" / (std::string(language) + ".INI"));
    }
    std::string Text(const char* language, const std::string& key) const
    {
        std::ifstream in(folder.path() / "Lang" / (std::string(language) + ".INI"));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(key + "="))
                return line.substr(key.size() + 1);
        return {};
    }
    testsupport::ScratchDir folder;
};

TEST_F(Updater, NamesTheInstalledVersionAndThePackageManagerInTheWizardsLanguage)
{
    for (const auto& [setting, language] : {std::pair{"0", "English"}, std::pair{"2", "German"}}) {
        SCOPED_TRACE(language);
        std::ofstream(folder.path() / "Settings.INI") << "[Quorvel]\nIDS_LANGUAGE=" << setting << "\n";
        // As the wizard starts it, and on a terminal.
        for (const QStringList& arguments : {QStringList{QStringLiteral("/NoUpdateSelf")}, QStringList{QStringLiteral("--text")}}) {
            const Ran ran = RunUpdater(folder, arguments);
            EXPECT_EQ(ran.status, 0);
            EXPECT_EQ(ran.out, Text(language, "IDS_UPDATE_TITLE") + "\n\n" + Text(language, "IDS_UPDATE_INSTALLED") + " "
                                   + QUORVEL_VERSION + "\n\n" + Text(language, "IDS_UPDATE_HOW") + "\n");
        }
    }
}

TEST_F(Updater, TheSilentCheckSaysNothingAndHelpAndVersionAnswer)
{
    const Ran silent = RunUpdater(folder, {QStringLiteral("/SilentCheck"), QStringLiteral("/NoIcon"),
                                           QStringLiteral("/NoUpdateSelf")});
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out, "");
    const Ran help = RunUpdater(folder, {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, updater::UsageText().toStdString());
    const Ran version = RunUpdater(folder, {QStringLiteral("--version")});
    EXPECT_EQ(version.out, std::string("vexupdate.EXE (Quorvel) ") + QUORVEL_VERSION + "\n");
}

TEST(UpdaterArguments, TheWizardsSwitchesAndTheTerminalsOptions)
{
    using updater::Command;
    const std::pair<QStringList, Command> cases[] = {
        {{}, Command::Show},
        {{QStringLiteral("/NoUpdateSelf")}, Command::Show},
        {{QStringLiteral("/silentcheck"), QStringLiteral("/NoIcon")}, Command::Silent},
        {{QStringLiteral("--text")}, Command::Print},
        {{QStringLiteral("--text"), QStringLiteral("--help")}, Command::Help},
        {{QStringLiteral("--version")}, Command::Version},
    };
    for (const auto& [arguments, command] : cases)
        EXPECT_EQ(updater::ParseArguments(arguments), command) << arguments.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
