#include "ui/PageCommands.h"

#include "app/LanguageStore.h"
#include "controls/MessageBox.h"
#include "controls/ShellOpen.h"
#include "platform/ProgramFolder.h"
#include "ui/WizardSeams.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <utility>

namespace wizard {

namespace {

void ShowLaunchError(QWidget* owner, int result)
{
    const auto text = LaunchErrorText(result);
    if (!text)
        return;
    controls::ShowMessageBox({owner, *text, QString::fromStdString(LoadLangText("IDS_RUNNING3")),
                              controls::MessageIcon::Error, controls::MessageButtons::Ok});
}

// Results above 32 mean the desktop took the target.
bool Opened(int shellResult) { return shellResult > 32; }

// A program of the program folder by the name the program starts it by.
// Windows finds "vexupdate.exe" as "vexupdate.EXE"; the Linux file system
// tells the two apart, so a name that differs in case alone is taken too.
QString ProgramFile(const QString& fileName)
{
    const std::filesystem::path folder = platform::ProgramFolder();
    std::error_code error;
    if (!std::filesystem::exists(folder / fileName.toStdString(), error))
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (QString::fromStdString(entry.path().filename().string()).compare(fileName, Qt::CaseInsensitive) == 0)
                return QString::fromStdString(entry.path().string());
    return QString::fromStdString((folder / fileName.toStdString()).string());
}

// The desktop's result for quorvel.chm; none when it names no viewer for it.
std::optional<int> OpenCompiledHelp()
{
    if (!DesktopHasHandlerFor(QLatin1String(kCompiledHelpType)))
        return std::nullopt;
    return controls::ShellOpen(ProgramFile(QLatin1String(kHelpFile)));
}

// A page of the installed help in the language of the language table: the
// German one for German where it exists, else the English one.
QString HelpPage(const char* name, int languageIndex)
{
    const std::filesystem::path help = platform::ProgramFolder() / "help";
    constexpr int kGerman = 2;
    std::error_code error;
    const std::filesystem::path german = help / "de" / name;
    if (languageIndex == kGerman && std::filesystem::is_regular_file(german, error))
        return QString::fromStdString(german.string());
    return QString::fromStdString((help / name).string());
}

// An address the settings file names in place of the built-in target.
QString SettingOr(const char* key, const QString& fallback)
{
    const QString value = QString::fromStdString(ReadSetting(key)).trimmed();
    return value.isEmpty() ? fallback : value;
}

}  // namespace

std::optional<QString> LaunchErrorText(int shellResult)
{
    static const std::pair<int, const char*> kTable[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied access to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The file is invalid (it's a non-Win32 file)."},
        {26, "A sharing violation occurred."},
        {27, "The file name association is incomplete or invalid."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not be completed because other DDE transactions were being processed."},
        {31, "There is no application associated with the given file name extension. This error will also be "
             "returned if you attempt to print a file that is not printable."},
        {32, "The specified DLL was not found."},
    };
    for (const auto& [code, text] : kTable)
        if (code == shellResult)
            return QString::fromLatin1(text);
    return std::nullopt;
}

QString SupportAddress() { return SettingOr("IDS_SUPPORT_URL", HelpPage("support.html", app::ReadLanguageIndex())); }
QString FaqAddress() { return SettingOr("IDS_FAQ_URL", HelpPage("faq.html", app::ReadLanguageIndex())); }
QString SocialAddress() { return SettingOr("IDS_SOCIAL_URL", QString()); }

QString HelpPagesFor(int languageIndex) { return HelpPage("index.html", languageIndex); }

void OpenHelp(QWidget* owner)
{
    const std::optional<int> helpFileResult = OpenCompiledHelp();
    if (helpFileResult && Opened(*helpFileResult))
        return;
    const int pagesResult = controls::OpenLocalPage(HelpPagesFor(app::ReadLanguageIndex()));
    if (!Opened(pagesResult))
        ShowLaunchError(owner, helpFileResult.value_or(pagesResult));
}

void StartProgram(QWidget* owner, const QString& fileName, const QStringList& arguments, bool silent)
{
    const QString program = ProgramFile(fileName);
    // An argument vector, no shell: the program folder may hold any name.
    const bool started = std::filesystem::exists(program.toStdString())
                         && controls::StartDetachedProgram(program, arguments,
                                                           QString::fromStdString(platform::ProgramFolder().string()));
    if (!started && !silent)
        ShowLaunchError(owner, 2);
}

void OpenLink(QWidget* owner, const QString& target)
{
    const int result =
        controls::OpenTarget(target, QString::fromStdString(platform::ProgramFolder().string()));
    if (Opened(result))
        return;
    // Nothing to show it with, not even the fallback browser: the person is
    // told which page could not be opened. Other failures speak through the
    // table; results it does not name show nothing.
    const auto text = result == controls::kShellNoAssociation ? std::optional(controls::LinkFailureText(target)) : LaunchErrorText(result);
    if (text)
        controls::ShowMessageBox({owner, *text, QString::fromStdString(LoadLangText("IDS_RUNNING3")),
                                  controls::MessageIcon::Error, controls::MessageButtons::Ok});
}

}  // namespace wizard
