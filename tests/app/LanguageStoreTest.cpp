/*
 * Checks the language store against files it writes itself: texts come from Lang/<Name>.INI and
 * the user's choice from Settings.INI, both found from the folder given to InitLanguageStore. The
 * fixture gives each test an empty program folder and a desktop locale that names none of the five
 * languages, so the store starts on English unless a case writes otherwise. Files are read again
 * at each lookup. SelectLanguage records the choice, while UseLanguage only switches, and with
 * nothing recorded the desktop's variables pick the language. The tests outside the fixture cover
 * the language table, the desktop rule and where settings go when the program folder is read-only.
 */
#include "app/LanguageStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include <unistd.h>
#include <string>

namespace {

// Creates the parent folder first, since a fresh program folder has no Lang subfolder.
void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the bytes unchanged; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder of its own for each test, with the store pointed at it.
class LanguageStoreTest : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so the neutral locale is in place when the store is
    // initialised and reads the desktop's language.
    void SetUp() override { app::InitLanguageStore(m_folder.path()); }
    // A desktop whose language is none of the five, unless a case says.
    testsupport::ScopedEnvironment m_cLocale{
        {"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "C.UTF-8"}};
    // Points the store at a folder that does not exist, so nothing run later reads this test's
    // folder through the store.
    void TearDown() override { app::InitLanguageStore(m_folder.path() / "gone"); }

    std::filesystem::path LangFile(const std::string& name) const { return m_folder.path() / "Lang" / (name + ".INI"); }
    std::filesystem::path Settings() const { return m_folder.path() / "Settings.INI"; }

    testsupport::ScratchDir m_folder;
};

// With no settings and a neutral desktop the store starts on English, and Settings.INI sits in the
// writable program folder itself.
TEST_F(LanguageStoreTest, FilesLiveBesideTheProgram)
{
    EXPECT_EQ(app::CurrentSettingsFile(), Settings());
    EXPECT_EQ(app::CurrentLanguageFile(), LangFile("English"));
}

TEST_F(LanguageStoreTest, LooksTextsUpInSectionQuorvel)
{
    // The same key in [Other] is ignored, spaces around key and value are trimmed, and ids_cancel
    // shows that keys match regardless of case.
    WriteText(LangFile("English"), "[Other]\nIDS_OK=wrong\n[Quorvel]\nIDS_OK = OK \nids_cancel=Cancel\n");
    EXPECT_EQ(LoadLangText("IDS_OK"), "OK");
    EXPECT_EQ(LoadLangText("IDS_CANCEL"), "Cancel");
    // An absent key gives an empty text rather than an error.
    EXPECT_EQ(LoadLangText("IDS_ABSENT"), "");
}

TEST_F(LanguageStoreTest, MissingFileOrSectionGivesEmptyTexts)
{
    EXPECT_EQ(LoadLangText("IDS_OK"), "");  // no file at all
    WriteText(LangFile("English"), "[Elsewhere]\nIDS_OK=OK\nIDS_INFORMATION=Information\n");
    EXPECT_EQ(LoadLangText("IDS_OK"), "");
    EXPECT_EQ(LoadLangText("IDS_INFORMATION", 200), "");
    // Settings are read by the same rule, so a missing settings file gives an empty value.
    EXPECT_EQ(ReadSetting("IDS_LANGUAGE"), "");  // no settings file either
}

TEST_F(LanguageStoreTest, LongValuesAreCutToTheCapacity)
{
    const std::string longValue(1200, 'x');
    WriteText(LangFile("English"), "[Quorvel]\nIDS_WORD9=" + longValue + "\n");
    WriteText(Settings(), "[Quorvel]\nIDS_TIPS=" + longValue + "\n");
    struct Case {
        std::size_t capacity;
        std::size_t expected;
    };
    // Capacity counts the terminating place: 1000 gives 999 characters, while 1 and 0 give
    // nothing. Settings are cut by the same rule.
    for (const Case c : {Case{1000, 999}, Case{200, 199}, Case{1, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(LoadLangText("IDS_WORD9", c.capacity), longValue.substr(0, c.expected));
        EXPECT_EQ(ReadSetting("IDS_TIPS", c.capacity), longValue.substr(0, c.expected));
    }
    EXPECT_EQ(LoadLangText("IDS_WORD9").size(), 999u);  // the default capacity is 1000
}

TEST_F(LanguageStoreTest, CutsBetweenCharactersNotBytes)
{
    WriteText(LangFile("English"), "[Quorvel]\nIDS_WORD9=\xC3\xA9\xC3\xA9\xC3\xA9\n");  // "ééé"
    // Capacity counts characters: 3 leaves room for two "é", which are four bytes, instead of
    // cutting one of them in half at byte 3.
    EXPECT_EQ(LoadLangText("IDS_WORD9", 3), "\xC3\xA9\xC3\xA9");
}

TEST_F(LanguageStoreTest, SelectingALanguageRecordsItAndTheNextLookupReadsTheNewFile)
{
    WriteText(LangFile("English"), "[Quorvel]\nIDS_CANCEL=Cancel\n");
    WriteText(LangFile("German"), "[Quorvel]\nIDS_CANCEL=Abbrechen\n");
    EXPECT_EQ(LoadLangText("IDS_CANCEL"), "Cancel");

    // Selecting switches the texts and writes IDS_LANGUAGE=2 to Settings.INI, which
    // ReadLanguageIndex then reads back.
    ASSERT_TRUE(SelectLanguage(2));
    EXPECT_EQ(LoadLangText("IDS_CANCEL"), "Abbrechen");
    EXPECT_EQ(ReadSetting("IDS_LANGUAGE"), "2");
    EXPECT_EQ(app::ReadLanguageIndex(), 2);

    // A fresh start in the same folder finds German again.
    app::InitLanguageStore(m_folder.path());
    EXPECT_EQ(app::CurrentLanguageFile(), LangFile("German"));
}

TEST_F(LanguageStoreTest, AnEditedLanguageFileCountsAtTheNextLookup)
{
    WriteText(LangFile("English"), "[Quorvel]\nIDS_OK=OK\n");
    EXPECT_EQ(LoadLangText("IDS_OK"), "OK");
    // No text is kept between lookups, so the second read sees the rewritten file.
    WriteText(LangFile("English"), "[Quorvel]\nIDS_OK=Fine\n");
    EXPECT_EQ(LoadLangText("IDS_OK"), "Fine");
}

TEST_F(LanguageStoreTest, ADeletedSettingsFileIsCreatedAgainByTheNextChange)
{
    ASSERT_TRUE(SelectLanguage(1));
    ASSERT_TRUE(std::filesystem::remove(Settings()));
    // With the file gone, the recorded index reads as 0 even though French is still in use.
    EXPECT_EQ(app::ReadLanguageIndex(), 0);

    // The next change creates the settings file again.
    ASSERT_TRUE(SelectLanguage(4));
    EXPECT_TRUE(std::filesystem::exists(Settings()));
    EXPECT_EQ(app::ReadLanguageIndex(), 4);
    EXPECT_EQ(app::CurrentLanguageFile(), LangFile("Spanish"));
}

TEST_F(LanguageStoreTest, WritingASettingKeepsTheOtherLines)
{
    // A hand-written comment, another key of [Quorvel] and a second section must all survive the
    // write.
    WriteText(Settings(), "; chosen by hand\n[Quorvel]\nIDS_TIPS=3\n[Other]\nkey=value\n");
    ASSERT_TRUE(SelectLanguage(3));
    const auto text = ReadText(Settings());
    EXPECT_NE(text.find("; chosen by hand"), std::string::npos);
    EXPECT_NE(text.find("key=value"), std::string::npos);
    EXPECT_EQ(ReadSetting("IDS_TIPS"), "3");
    EXPECT_EQ(ReadSetting("IDS_LANGUAGE"), "3");
}

TEST_F(LanguageStoreTest, IndexesOutsideTheTableChangeNothing)
{
    // The table holds indexes 0 to 4; every index here lies outside it.
    for (int index : {-1, 5, 9, 40043}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(SelectLanguage(index));
        EXPECT_FALSE(app::UseLanguage(index));
    }
    // A refused selection writes no settings file and keeps English.
    EXPECT_FALSE(std::filesystem::exists(Settings()));
    EXPECT_EQ(app::CurrentLanguageFile(), LangFile("English"));
}

TEST_F(LanguageStoreTest, UsingALanguageLeavesTheSettingsAlone)
{
    // UseLanguage switches for this run only, so no settings file appears.
    ASSERT_TRUE(app::UseLanguage(3));
    EXPECT_EQ(app::CurrentLanguageFile(), LangFile("Italian"));
    EXPECT_FALSE(std::filesystem::exists(Settings()));
}

TEST_F(LanguageStoreTest, TheLanguageIndexIsTheFirstCharacterWhenItIsADigit)
{
    struct Case {
        const char* settings;  // nullptr: no IDS_LANGUAGE line
        int index;
        const char* file;
    };
    // Only the first character of the trimmed value counts: "12" gives 1, " 3" gives 3 and "4x"
    // gives 4, while "-1" and "abc" give 0. "7" is read as 7, but the store then uses English
    // because index 7 lies outside the table.
    const Case cases[] = {
        {nullptr, 0, "English"}, {"", 0, "English"},  {"abc", 0, "English"}, {"2", 2, "German"},
        {"12", 1, "French"},     {" 3", 3, "Italian"}, {"4x", 4, "Spanish"}, {"-1", 0, "English"},
        {"7", 7, "English"},  // outside the table: English texts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(absent)");
        WriteText(Settings(), c.settings ? std::string("[Quorvel]\nIDS_LANGUAGE=") + c.settings + "\n" : "[Quorvel]\n");
        EXPECT_EQ(app::ReadLanguageIndex(), c.index);
        // Initialising again makes the store read the settings file just written.
        app::InitLanguageStore(m_folder.path());
        EXPECT_EQ(app::CurrentLanguageFile(), LangFile(c.file));
    }
}

TEST_F(LanguageStoreTest, NothingChosenYetFollowsTheDesktopsLanguage)
{
    struct Case {
        const char* settings;  // nullptr: no IDS_LANGUAGE line
        const char* lang;
        const char* file;
    };
    // The desktop decides only when IDS_LANGUAGE is absent or empty; "0" and even "abc" count as a
    // choice. When the desktop decides, ReadLanguageIndex reports its language, for example 2 for
    // de_DE.
    const Case cases[] = {
        {nullptr, "de_DE.UTF-8", "German"},
        {"", "it_IT.UTF-8", "Italian"},
        {nullptr, "pt_BR.UTF-8", "English"},  // none of the five
        {"0", "de_DE.UTF-8", "English"},      // a choice stays the choice
        {"abc", "es_ES.UTF-8", "English"},    // something is recorded: not the desktop's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings ? c.settings : "(absent)") + " " + c.lang);
        // Scoped to one pass, so each case's LANG is undone before the next case.
        testsupport::ScopedEnvironment desktop{{"LANG", c.lang}};
        WriteText(Settings(), c.settings ? std::string("[Quorvel]\nIDS_LANGUAGE=") + c.settings + "\n" : "[Quorvel]\n");
        app::InitLanguageStore(m_folder.path());
        EXPECT_EQ(app::CurrentLanguageFile(), LangFile(c.file));
        EXPECT_EQ(app::ReadLanguageIndex(), app::LanguageIndexByName(c.file));
    }
    // Following the desktop writes nothing.
    EXPECT_EQ(ReadText(Settings()), "[Quorvel]\nIDS_LANGUAGE=abc\n");
}

TEST(DesktopLanguage, TheFirstVariableThatNamesOneOfTheFiveDecides)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<int> index;
    };
    // Variables are tried in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and empty ones are
    // passed over. fr_CA, es@euro and the list item es each match by their leading two letters,
    // while "deu" matches nothing.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"LANG", "de_DE.UTF-8"}}, 2},
        {{{"LANG", "fr_CA"}}, 1},
        {{{"LANG", "es@euro"}}, 4},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LANG", "POSIX"}}, std::nullopt},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}}, 3},
        {{{"LC_MESSAGES", "it_IT.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}}, 1},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "es:de"}}, 4},
        // The list's first known language; then the next variable.
        {{{"LANGUAGE", "pt_BR:sv:it"}, {"LANG", "de_DE.UTF-8"}}, 3},
        {{{"LANGUAGE", "pt_BR:sv"}, {"LANG", "de_DE.UTF-8"}}, 2},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, 1},
        {{{"LANG", "deu"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& [name, value] : c.variables)
            trace += name + "=" + value + " ";
        SCOPED_TRACE(trace);
        // The lambda answers each variable name from the case's map, returning nullptr when the
        // name is absent. The pointer stays valid because the map outlives the call.
        const auto index = app::DesktopLanguageIndex([&](const char* name) -> const char* {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(index, c.index);
    }
}

TEST(LanguageTable, NamesAndIndexes)
{
    const char* names[] = {"English", "French", "German", "Italian", "Spanish"};
    for (int i = 0; i < app::kLanguageCount; ++i) {
        EXPECT_EQ(app::LanguageName(i), names[i]);
        EXPECT_EQ(app::LanguageIndexByName(names[i]), i);
    }
    // Name lookup ignores case, unknown or empty names give -1, and an index outside the table is
    // named English.
    EXPECT_EQ(app::LanguageIndexByName("gErMaN"), 2);
    EXPECT_EQ(app::LanguageIndexByName("Klingon"), -1);
    EXPECT_EQ(app::LanguageIndexByName(""), -1);
    EXPECT_EQ(app::LanguageName(5), "English");
}

// A program folder the user cannot write in (installed by the package
// manager): the user's choices go to their own configuration folder.
TEST(LanguageTable, SettingsOfASystemInstallLiveInTheUsersConfigurationFolder)
{
    // Root passes permission checks on any folder, so the read-only folder below would still be
    // writable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, every folder is writable: the case of a user cannot be made here";
    testsupport::ScratchDir scratch;
    const auto program = scratch.path() / "program";
    std::filesystem::create_directories(program);
    // Read and execute for the owner, without write, make the program folder unwritable for this
    // user.
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    // With the program folder unwritable, settings go below $XDG_CONFIG_HOME/quorvel.
    EXPECT_EQ(app::SettingsFileIn(program), scratch.path() / "config" / "quorvel" / "Settings.INI");
    app::InitLanguageStore(program);
    EXPECT_TRUE(WriteSetting("IDS_LANGUAGE", "2"));
    EXPECT_EQ(ReadSetting("IDS_LANGUAGE", 200), "2");
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "config" / "quorvel" / "Settings.INI"));
    // The EXPECT checks above do not stop the test, so this cleanup runs even after a failed
    // check. The store leaves the folder, write permission returns so the folder can be removed,
    // and XDG_CONFIG_HOME gets its old value back or is unset.
    app::InitLanguageStore(program / "gone");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(LanguageTable, PathsAreJoinedEvenWithSpaces)
{
    // Paths are joined as given; the spaces need no quoting.
    const std::filesystem::path folder = "/opt/My Programs/Quorvel";
    EXPECT_EQ(app::LanguageFileIn(folder, 4), "/opt/My Programs/Quorvel/Lang/Spanish.INI");
    EXPECT_EQ(app::SettingsFileIn(folder), "/opt/My Programs/Quorvel/Settings.INI");
}

}  // namespace
