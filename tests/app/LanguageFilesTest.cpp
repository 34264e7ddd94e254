// The five language files the build places beside the programs.
#include "app/LanguageStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

const std::filesystem::path kLangFolder = std::filesystem::path(QUORVEL_BIN_DIR) / "Lang";

// Every key a page, a message or the about box looks up.
const std::set<std::string> kRequiredKeys = {
    "IDS_INFORMATION", "IDS_WORD1", "IDS_WORD2", "IDS_WORD3", "IDS_WORD10", "IDS_WORD4", "IDS_WORD11",
    "IDS_ICONINFORMATION", "IDS_RUNNING1", "IDS_RUNNING2", "IDS_RUNNING3", "IDS_RUNNING4", "IDS_ROUTER1",
    "IDS_ROUTER2", "IDS_WORD17", "IDS_RHELP", "IDS_FAQ", "IDS_TIPS", "IDS_CTEXT1", "IDS_BROWSE", "IDS_REPAIR",
    "IDS_WORD5", "IDS_WORD13", "IDS_LOWDIKSPACE_TO_REPAIR", "IDS_REPAIRING", "IDS_CANCEL", "IDS_WORD16",
    "IDS_CONFIRM", "IDS_CTEXT2", "IDS_WORD7", "IDS_COMPLETED", "IDS_TEXTONLY", "IDS_WORD8", "IDS_WORD9", "IDS_SAVE",
    "IDS_SAVETEXT1", "IDS_SAVE_COMPLETED", "IDS_LOWDIKSPACE_TO_SAVE", "IDS_WORD6", "IDS_ABOUT", "IDS_OK",
    "IDS_VERSION_TEXT", "IDS_URL_ABOUT", "IDS_UNINSTALL_URL", "IDS_UNINSTALL_URL_TXT", "IDS_LICENSE_URL",
    "IDS_LICENSE_URL_TXT", "IDS_POLICY_URL", "IDS_POLICY_URL_TXT", "IDS_ERROR", "IDS_SUMMARY", "IDS_SUMMARY_SHARE",
    "IDS_DIGIT_GROUP", "IDS_PREVIEW", "IDS_PREVIEW_TITLE", "IDS_PREVIEW_NOTE", "IDS_NOOFFICE1", "IDS_NOOFFICE2",
};

// Keys captioning messages that start-up shows with a fixed capacity of 200.
const std::set<std::string> kShortKeys = {
    "IDS_INFORMATION", "IDS_WORD1", "IDS_WORD2", "IDS_WORD3", "IDS_WORD10", "IDS_WORD4", "IDS_WORD11",
    "IDS_ICONINFORMATION", "IDS_RUNNING1", "IDS_RUNNING2", "IDS_RUNNING3", "IDS_RUNNING4", "IDS_WORD17",
    "IDS_WORD5", "IDS_WORD6",
};

// key -> value of section "Quorvel", read independently of the store.
std::map<std::string, std::string> KeysOf(const std::filesystem::path& file)
{
    // Parses the file on its own so the checks do not depend on the store. A trailing CR is
    // dropped for CRLF files, and any line that opens with '[' switches the section. Only lines
    // holding '=' inside [Quorvel] count. Keys and values are taken as written, untrimmed and with
    // their case, so "IDS_OK = x" would give the key "IDS_OK " and fail the key checks. A repeated
    // key keeps its last value.
    std::map<std::string, std::string> keys;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            inSection = line == "[Quorvel]";
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Checks the pattern of lead and continuation bytes: a lead byte announces 0 to 3 continuation
// bytes, and each must match 10xxxxxx. For "é" (C3 A9), 0xC3 & 0xE0 is 0xC0, so one continuation
// byte follows, and A9 & 0xC0 is 0x80.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                extra = 1;
            else if ((lead & 0xF0) == 0xE0)
                extra = 2;
            else if ((lead & 0xF8) == 0xF0)
                extra = 3;
            else
                return false;
        }
        // The last continuation byte sits at i + extra and must lie inside the text: for "a\xC3",
        // i is 1 and extra is 1, and 2 >= 2 rejects it.
        if (i + extra >= text.size() && extra > 0)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The expected set is the required keys plus every key any file has. A key added to only one
// language file therefore fails here until all five carry it.
TEST(LanguageFiles, EveryLanguageHasEveryKeyOfEveryOther)
{
    std::map<std::string, std::set<std::string>> keysByLanguage;
    std::set<std::string> allKeys = kRequiredKeys;
    for (int i = 0; i < app::kLanguageCount; ++i) {
        const auto file = app::LanguageFileIn(QUORVEL_BIN_DIR, i);
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        // Keys are gathered per language name; the loop below then checks each language against
        // the union.
        auto& keys = keysByLanguage[std::string(app::LanguageName(i))];
        for (const auto& [key, value] : KeysOf(file))
            keys.insert(key);
        allKeys.insert(keys.begin(), keys.end());
    }
    for (const auto& [language, keys] : keysByLanguage)
        for (const auto& key : allKeys)
            EXPECT_TRUE(keys.contains(key)) << language << " lacks " << key;
}

TEST(LanguageFiles, TextsAreNonEmptyUtf8SingleLinesThatFitTheirBuffers)
{
    for (int i = 0; i < app::kLanguageCount; ++i) {
        const auto file = app::LanguageFileIn(QUORVEL_BIN_DIR, i);
        SCOPED_TRACE(file.string());
        for (const auto& [key, value] : KeysOf(file)) {
            EXPECT_FALSE(value.empty()) << key;
            EXPECT_TRUE(IsUtf8(value)) << key;
            EXPECT_EQ(value.find_first_of("\t\n"), std::string::npos) << key;
            // A byte size below the capacity keeps the character count below it too. The store
            // gives at most n - 1 characters for a capacity of n, so every value here comes back
            // uncut.
            EXPECT_LT(value.size(), kShortKeys.contains(key) ? 200u : 1000u) << key;
        }
    }
}

TEST(LanguageFiles, TheStoreReadsEachFileAndTheLanguagesDiffer)
{
    std::set<std::string> cancelCaptions;
    for (int i = 0; i < app::kLanguageCount; ++i) {
        // The store is reset for each language, so every pass starts from the program folder's own
        // settings and then switches without recording.
        app::InitLanguageStore(QUORVEL_BIN_DIR);
        ASSERT_TRUE(app::UseLanguage(i));
        const auto keys = KeysOf(app::CurrentLanguageFile());
        // Comparing with the raw file value also shows that the value fits the default capacity of
        // 1000 and has no edge spaces for the store to trim.
        EXPECT_EQ(LoadLangText("IDS_WORD9"), keys.at("IDS_WORD9"));
        EXPECT_EQ(LoadLangText("IDS_INFORMATION", 200), keys.at("IDS_INFORMATION"));
        cancelCaptions.insert(LoadLangText("IDS_WORD8"));
    }
    // If two languages had the same IDS_WORD8 text they would collapse into one entry of the set,
    // which catches a file copied from another language.
    EXPECT_EQ(cancelCaptions.size(), static_cast<std::size_t>(app::kLanguageCount));
}

TEST(LanguageFiles, WordMessagesAllowACompatibleOfficeSuite)
{
    // The office that does the work may be LibreOffice: the texts that tell
    // the user Word is missing or running must not send them to buy Word.
    const std::map<std::string, std::string> phrase = {
        {"English", "compatible office suite"}, {"French", "suite bureautique compatible"},
        {"German", "kompatible"},  {"Italian", "suite per ufficio compatibile"},
        {"Spanish", "suite ofimática compatible"},
    };
    for (int i = 0; i < app::kLanguageCount; ++i) {
        const auto keys = KeysOf(app::LanguageFileIn(QUORVEL_BIN_DIR, i));
        // at() throws, failing the test, if a language name has no phrase or a file lacks one of
        // the keys.
        const auto& expected = phrase.at(std::string(app::LanguageName(i)));
        for (const char* key : {"IDS_WORD1", "IDS_WORD3"})
            EXPECT_NE(keys.at(key).find(expected), std::string::npos) << app::LanguageName(i) << " " << key;
    }
}

}  // namespace
