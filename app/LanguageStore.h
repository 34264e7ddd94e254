// Every user-interface text is looked up by key, at the moment it is needed,
// in the current language file; the settings file beside the program says
// which language that is. Nothing is cached, so an edited language file takes
// effect at the next lookup.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The capacity a caller's buffer would have when none is named.
constexpr std::size_t kDefaultTextCapacity = 1000;

// The text of key in section "Quorvel" of the current language file; empty
// when the file, the section or the key is missing. At most capacity - 1
// characters are returned.
std::string LoadLangText(const std::string& key, std::size_t capacity = kDefaultTextCapacity);

// The same lookup in the settings file.
std::string ReadSetting(const std::string& key, std::size_t capacity = kDefaultTextCapacity);

// key=value in section "Quorvel" of the settings file, creating the file or
// the section when needed. A write that fails is ignored by the callers; the
// result says whether it succeeded.
bool WriteSetting(const std::string& key, const std::string& value);

// Makes language index the current one and records it in the settings file.
// Indexes outside the language table change nothing and return false.
bool SelectLanguage(int index);

namespace app {

// The application name: the section of every lookup in both files.
inline constexpr std::string_view kSection = "Quorvel";

inline constexpr int kLanguageCount = 5;

// "English", "French", "German", "Italian", "Spanish" for 0-4; English for any
// other index, so a settings value outside the table still finds texts.
std::string_view LanguageName(int index);

// The index whose name equals name (case-insensitively), or -1.
int LanguageIndexByName(std::string_view name);

// <programFolder>/Lang/<language name>.INI
std::filesystem::path LanguageFileIn(const std::filesystem::path& programFolder, int index);
// <programFolder>/Settings.INI; for a program folder this user cannot
// write in (a system install), <UserConfigFolder()>/quorvel/Settings.INI.
std::filesystem::path SettingsFileIn(const std::filesystem::path& programFolder);
// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is set.
std::filesystem::path UserConfigFolder();

// The language index the settings file records: the value of the first
// character of IDS_LANGUAGE when it is a decimal digit, else 0; while
// nothing is recorded (no IDS_LANGUAGE, or an empty one), the desktop's
// language (DesktopLanguageIndex), else 0.
int ReadLanguageIndex();

// The first language of the table that LANGUAGE (a colon-separated list),
// LC_ALL, LC_MESSAGES or LANG names, read in that order as gettext reads
// them; none when they name none of the five. variable reads the
// environment unless a test says otherwise.
std::optional<int> DesktopLanguageIndex(
    const std::function<const char*(const char*)>& variable = [](const char* name) { return std::getenv(name); });

// Settles both files for a program living in programFolder: the settings file
// beside it and the language file the settings name (outside the table:
// English). Until this is called the store uses the folder of the running
// program.
void InitLanguageStore(const std::filesystem::path& programFolder);

// Makes language index current for this process only, without touching the
// settings file (a command-line choice). Outside the table: false, no change.
bool UseLanguage(int index);

std::filesystem::path CurrentLanguageFile();
std::filesystem::path CurrentSettingsFile();
// The folder the language files and the program's other data are read from
// (the one given to InitLanguageStore); the settings file may be elsewhere.
std::filesystem::path CurrentProgramFolder();

}  // namespace app
