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

QString SettingOr(const char* key, const char* fallback)
{
    const QString value = QString::fromStdString(ReadSetting(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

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

constexpr int kNotFound = 2;
constexpr char kWebPageType[] = "text/html";

QString ProgramFile(const QString& fileName)
{
    return QString::fromStdString((platform::ProgramFolder() / fileName.toStdString()).string());
}

// The desktop's result for quorvel.chm; none when it names no viewer for it.
std::optional<int> OpenCompiledHelp()
{
    if (!DesktopHasHandlerFor(QLatin1String(kCompiledHelpType)))
        return std::nullopt;
    return controls::ShellOpen(ProgramFile(QLatin1String(kHelpFile)));
}

// The result for the HTML pages, opened by the desktop or, when it has no
// program for them, by the fallback browser (success then counts as opened).
int OpenHelpPages(const QString& pages)
{
    if (!QFileInfo::exists(pages))
        return kNotFound;
    // Without a program for web pages the desktop's open would fail without
    // a word; the fallback browser is asked straight away.
    const int result = DesktopHasHandlerFor(QLatin1String(kWebPageType)) ? controls::ShellOpen(pages)
                                                                          : controls::kShellNoAssociation;
    if (result == controls::kShellNoAssociation
        && controls::StartFallbackBrowser(QUrl::fromLocalFile(pages).toString()))
        return controls::kShellOpened;
    return result;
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

QString SupportAddress() { return SettingOr("IDS_SUPPORT_URL", "https://quorvel.example/support"); }
QString FaqAddress() { return SettingOr("IDS_FAQ_URL", "https://quorvel.example/faq"); }
QString SocialAddress() { return SettingOr("IDS_SOCIAL_URL", "https://social.example/quorvel"); }

QString HelpPagesFor(int languageIndex)
{
    const std::filesystem::path help = platform::ProgramFolder() / "help";
    constexpr int kGerman = 2;
    std::error_code error;
    const std::filesystem::path german = help / "de" / "index.html";
    if (languageIndex == kGerman && std::filesystem::is_regular_file(german, error))
        return QString::fromStdString(german.string());
    return QString::fromStdString((help / "index.html").string());
}

void OpenHelp(QWidget* owner)
{
    const std::optional<int> helpFileResult = OpenCompiledHelp();
    if (helpFileResult && Opened(*helpFileResult))
        return;
    const int pagesResult = OpenHelpPages(HelpPagesFor(app::ReadLanguageIndex()));
    if (!Opened(pagesResult))
        ShowLaunchError(owner, helpFileResult.value_or(pagesResult));
}

void StartProgram(QWidget* owner, const QString& fileName, const QStringList& arguments, bool silent)
{
    const QString program = ProgramFile(fileName);
    // An argument vector, no shell: the program folder may hold any name.
    const bool started = std::filesystem::exists(program.toStdString())
                         && QProcess::startDetached(program, arguments,
                                                    QString::fromStdString(platform::ProgramFolder().string()));
    if (!started && !silent)
        ShowLaunchError(owner, 2);
}

void OpenWebAddress(QWidget* owner, const QString& address)
{
    const int result = controls::ShellOpen(address);
    if (result == controls::kShellNoAssociation) {
        controls::StartFallbackBrowser(address);
        return;
    }
    ShowLaunchError(owner, result);
}

}  // namespace wizard
