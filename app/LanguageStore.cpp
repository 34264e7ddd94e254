/*
 * Keeps the program folder, the settings file and the current language file in one static record
 * under a mutex, filled on first use from the running program's folder or by InitLanguageStore.
 * The language comes from the first digit of IDS_LANGUAGE, else from the desktop's locale
 * variables, else English. UseLanguage changes only the in-memory choice, while SelectLanguage
 * also writes it. Each text or setting lookup reads the file again through
 * platform::GetProfileString.
 */
#include "app/LanguageStore.h"

#include <cstdlib>

#include <unistd.h>

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <cctype>
#include <mutex>
#include <string>

namespace app {
namespace {

// A position in this list is the index stored in the settings file; kCodes below follows the same
// order.
constexpr std::array<std::string_view, kLanguageCount> kLanguageNames = {
    "English", "French", "German", "Italian", "Spanish",
};

bool InTable(int index) { return index >= 0 && index < kLanguageCount; }

// The paths are read by the repair worker while the user-interface thread may
// change the language, so they are only touched under the lock.
struct StorePaths {
    // Guards the three paths and the flag; every reader and writer takes it.
    std::mutex lock;
    // False until InitLocked runs; each accessor fills the record lazily while it is false.
    bool initialised = false;
    std::filesystem::path programFolder;
    std::filesystem::path settingsFile;
    std::filesystem::path languageFile;
};

StorePaths& Paths()
{
    // A function-local static, built on first call, so its initialisation is safe across threads.
    static StorePaths paths;
    return paths;
}

// Only the first character counts: "3" gives 3, "12" gives 1, "x" gives 0. A digit from 5 to 9
// passes through, and LanguageName then reads it as English.
int LanguageIndexFromSetting(const std::string& value)
{
    // Nothing chosen yet: the language the desktop runs in.
    if (value.empty())
        return DesktopLanguageIndex().value_or(0);
    if (!std::isdigit(static_cast<unsigned char>(value.front())))
        return 0;
    return value.front() - '0';
}

// "de_DE.UTF-8", "de@euro", "fr" give their language code; "C", "POSIX"
// and the empty name give none.
std::optional<int> LanguageOfLocaleName(std::string_view name)
{
    static constexpr std::array<std::string_view, kLanguageCount> kCodes = {"en", "fr", "de", "it", "es"};
    // For "de_DE.UTF-8" the code is "de", giving 2; "fr" has no separator and is taken whole; "C"
    // or "POSIX" is not two letters and matches nothing.
    const auto end = name.find_first_of("_.@");
    const std::string_view code = name.substr(0, end);
    for (int i = 0; i < kLanguageCount; ++i)
        if (code.size() == 2 && std::tolower(static_cast<unsigned char>(code[0])) == kCodes[i][0]
            && std::tolower(static_cast<unsigned char>(code[1])) == kCodes[i][1])
            return i;
    return std::nullopt;
}

// Caller holds the lock.
void InitLocked(StorePaths& paths, const std::filesystem::path& programFolder)
{
    paths.programFolder = programFolder;
    paths.settingsFile = SettingsFileIn(programFolder);
    // An IDS_LANGUAGE that is missing or empty comes back as "", and LanguageIndexFromSetting then
    // falls back to the desktop language.
    const auto setting = platform::GetProfileString(paths.settingsFile, std::string(kSection), "IDS_LANGUAGE", "", 200);
    paths.languageFile = LanguageFileIn(programFolder, LanguageIndexFromSetting(setting));
    paths.initialised = true;
}

// Caller holds the lock.
StorePaths& ReadyLocked(StorePaths& paths)
{
    // Callers that come before InitLanguageStore get the running program's folder.
    if (!paths.initialised)
        InitLocked(paths, platform::ProgramFolder());
    return paths;
}

std::filesystem::path SettingsFile()
{
    auto& paths = Paths();
    std::lock_guard guard(paths.lock);
    return ReadyLocked(paths).settingsFile;
}

}  // namespace

std::optional<int> DesktopLanguageIndex(const std::function<const char*(const char*)>& variable)
{
    // The order gettext reads them in: LANGUAGE is a list of preferences,
    // the others name one locale each.
    if (const char* list = variable("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (const auto index = LanguageOfLocaleName(rest.substr(0, colon)))
                return index;
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = variable(name); value && *value)
            if (const auto index = LanguageOfLocaleName(value))
                return index;
    return std::nullopt;
}

std::string_view LanguageName(int index) { return kLanguageNames[InTable(index) ? index : 0]; }

int LanguageIndexByName(std::string_view name)
{
    // Strings of different lengths never compare equal, so "Eng" finds no match.
    const auto sameLetters = [](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    };
    for (int i = 0; i < kLanguageCount; ++i)
        if (sameLetters(kLanguageNames[i], name))
            return i;
    return -1;
}

std::filesystem::path LanguageFileIn(const std::filesystem::path& programFolder, int index)
{
    // For index 2 this is <programFolder>/Lang/German.INI.
    return programFolder / "Lang" / (std::string(LanguageName(index)) + ".INI");
}

std::filesystem::path SettingsFileIn(const std::filesystem::path& programFolder)
{
    // Installed by the system's package manager, the program's folder is
    // not the user's to write in: each user's choices then live in their
    // own configuration folder, as every Linux program keeps them.
    std::error_code error;
    // The folder must exist and be unwritable for this user; a missing folder keeps the settings
    // beside the program.
    if (std::filesystem::is_directory(programFolder, error) && ::access(programFolder.c_str(), W_OK) != 0)
        if (const auto config = UserConfigFolder(); !config.empty())
            return config / "quorvel" / "Settings.INI";
    return programFolder / "Settings.INI";
}

std::filesystem::path UserConfigFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules require.
    if (configHome && std::filesystem::path(configHome).is_absolute())
        return configHome;
    const char* home = std::getenv("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config";
    return {};
}

int ReadLanguageIndex() { return LanguageIndexFromSetting(ReadSetting("IDS_LANGUAGE", 200)); }

void InitLanguageStore(const std::filesystem::path& programFolder)
{
    auto& paths = Paths();
    std::lock_guard guard(paths.lock);
    // Sets up the record again even after a lazy start, reading the setting in the new folder.
    InitLocked(paths, programFolder);
}

bool UseLanguage(int index)
{
    if (!InTable(index))
        return false;
    auto& paths = Paths();
    std::lock_guard guard(paths.lock);
    // Runs any lazy set-up first, so that it cannot later overwrite the language chosen here.
    ReadyLocked(paths);
    paths.languageFile = LanguageFileIn(paths.programFolder, index);
    return true;
}

std::filesystem::path CurrentLanguageFile()
{
    auto& paths = Paths();
    std::lock_guard guard(paths.lock);
    return ReadyLocked(paths).languageFile;
}

std::filesystem::path CurrentSettingsFile() { return SettingsFile(); }

std::filesystem::path CurrentProgramFolder()
{
    auto& paths = Paths();
    std::lock_guard guard(paths.lock);
    return ReadyLocked(paths).programFolder;
}

}  // namespace app

std::string LoadLangText(const std::string& key, std::size_t capacity)
{
    // The path is copied under the lock; the file itself is read after the lock is released.
    return platform::GetProfileString(app::CurrentLanguageFile(), std::string(app::kSection), key, "", capacity);
}

std::string ReadSetting(const std::string& key, std::size_t capacity)
{
    return platform::GetProfileString(app::CurrentSettingsFile(), std::string(app::kSection), key, "", capacity);
}

bool WriteSetting(const std::string& key, const std::string& value)
{
    const auto file = app::CurrentSettingsFile();
    // A user's configuration folder may not exist yet.
    std::error_code error;
    // An error here is ignored; the write that follows reports the failure.
    std::filesystem::create_directories(file.parent_path(), error);
    return platform::WriteProfileString(file, std::string(app::kSection), key, value);
}

bool SelectLanguage(int index)
{
    if (!app::UseLanguage(index))
        return false;
    // The write's result is not checked: the choice already holds for this process.
    WriteSetting("IDS_LANGUAGE", std::to_string(index));
    return true;
}
