// The engines' host on the job's side: what the page hears when an engine
// finds no office, in the user's language; that a page already torn down
// hears nothing more; what the engines are given of the loaded damaged file
// and where their result is recorded. And the engines' own sources: they
// know the host interface, never the job, the wizard or the program.
#include "app/LanguageStore.h"
#include "docrecovery/RecordingPage.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using docrecoverytest::RecordingPage;
using testsupport::ScratchDir;

// key's value in a language file, read without the store.
std::string ValueIn(const std::filesystem::path& file, const std::string& key)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return {};
}

// The program's language files, in a program folder of the test's own.
class LanguageFolder {
public:
    LanguageFolder()
    {
        std::filesystem::copy(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang", m_program.path() / "Lang");
        app::InitLanguageStore(m_program.path());
    }
    ~LanguageFolder() { app::InitLanguageStore(std::filesystem::path(QUORVEL_BIN_DIR)); }
    std::filesystem::path File(const char* language) const
    {
        return m_program.path() / "Lang" / (std::string(language) + ".INI");
    }

private:
    ScratchDir m_program;
};

struct LanguageCase {
    int index;
    const char* file;
};

TEST(PageEngineHost, AMissingOfficeIsToldInTheUsersLanguageThenThePageEnds)
{
    LanguageFolder languages;
    const LanguageCase cases[] = {{0, "English"}, {1, "French"}, {2, "German"}, {3, "Italian"}, {4, "Spanish"}};
    std::vector<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(app::UseLanguage(c.index));
        const auto file = languages.File(c.file);
        const std::string first = ValueIn(file, "IDS_NOOFFICE1"), second = ValueIn(file, "IDS_NOOFFICE2");
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        if (c.index == 0) {
            EXPECT_EQ(first + "\n" + second,
                      "Office/Word not installed, Please install Office and\nrestart this application to perform repair.");
            EXPECT_EQ(ValueIn(file, "IDS_INFORMATION"), "Information");
        }
        RecordingPage page;
        PageEngineHost host(&page);
        host.TellOfficeMissing();
        const std::string message =
            "message " + first + "\n" + second + " | " + ValueIn(file, "IDS_INFORMATION") + " | info";
        EXPECT_EQ(page.events, (std::vector<std::string>{"progress 100", message, "teardown", "first page"}));
        EXPECT_TRUE(page.IsTornDown());
        seen.push_back(message);
    }
    // Each language tells it in its own words.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(PageEngineHost, APageTornDownHearsNothingMoreButKeepsItsHeaderRecord)
{
    RecordingPage page;
    page.Teardown();
    page.events.clear();
    PageEngineHost host(&page);
    host.SetProgress(40);
    host.DisableCancel();
    host.TellOfficeMissing();
    EXPECT_TRUE(page.events.empty());
    EXPECT_EQ(host.HeaderInfo(), &page.header);
}

TEST(PageEngineHost, WithoutAPageOfItsOwnItSpeaksToThePageOfTheRunningJob)
{
    struct Case {
        const char* name;
        bool jobHasPage;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a page", true, {"progress 30", "cancel off"}},
        {"no page", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPage page;
        g_repairPage = c.jobHasPage ? &page : nullptr;
        JobEngineHost().SetProgress(30);
        JobEngineHost().DisableCancel();
        EXPECT_EQ(page.events, c.expected);
        EXPECT_EQ(JobEngineHost().HeaderInfo(), c.jobHasPage ? &page.header : nullptr);
        g_repairPage = nullptr;
    }
}

TEST(PageEngineHost, TheResultsPlaceGoesToTheSelectionAndTheEnginesReadTheLoadedFile)
{
    ScratchDir dir;
    GetSelectionValues().Clear();
    PageEngineHost host;
    host.ResultPathChosen(dir / "__122darud.doc");
    EXPECT_EQ(GetSelectionValues().repairedPath, dir / "__122darud.doc");

    const repair::MappedSource none = host.DamagedFile();
    EXPECT_EQ(none.image, nullptr);
    EXPECT_EQ(none.fd, -1);

    testsupport::WriteFileBytes(dir / "damaged.doc", std::vector<std::uint8_t>(3000, 0x5A));
    DamagedFile& file = GetDamagedFile();
    ASSERT_EQ(file.Load(dir / "damaged.doc"), DamagedFile::LoadOk);
    const repair::MappedSource loaded = host.DamagedFile();
    EXPECT_EQ(loaded.image, file.image);
    EXPECT_EQ(loaded.size, 3000u);
    EXPECT_EQ(loaded.fd, file.fileHandle);
    EXPECT_GE(loaded.fd, 0);
    ASSERT_EQ(file.Unload(), 0);
    EXPECT_EQ(host.DamagedFile().image, nullptr);
    GetSelectionValues().Clear();
}

// True for a line `#include "job/…"` (or app/, ui/; with <> too), blanks
// allowed where the preprocessor allows them.
bool IncludesJobWizardOrProgram(const std::string& line)
{
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
    };
    const auto take = [&](std::string_view word) {
        if (line.compare(at, word.size(), word) != 0)
            return false;
        at += word.size();
        return true;
    };
    skipBlanks();
    if (!take("#"))
        return false;
    skipBlanks();
    if (!take("include"))
        return false;
    skipBlanks();
    if (!take("\"") && !take("<"))
        return false;
    return take("job/") || take("app/") || take("ui/");
}

// The engines are handed what they need; a source of theirs that reached
// into the job, the wizard or the program would tie them to one caller again.
TEST(EngineSources, IncludeNothingOfTheJobTheWizardOrTheProgram)
{
    for (const char* line : {"#include \"job/JobState.h\"", "  #  include <ui/MainFrame.h>", "#include\t\"app/X.h\""})
        EXPECT_TRUE(IncludesJobWizardOrProgram(line)) << line;
    for (const char* line : {"#include \"docengine/X.h\"", "// #include \"job/JobState.h\"", "#include \"jobs/X.h\""})
        EXPECT_FALSE(IncludesJobWizardOrProgram(line)) << line;
    for (const char* folder : {"docengine", "docxengine", "repair"}) {
        SCOPED_TRACE(folder);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUORVEL_SOURCE_DIR) / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".h" && extension != ".cpp")
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                EXPECT_FALSE(IncludesJobWizardOrProgram(line))
                    << entry.path().filename().string() << ":" << number << ": " << line;
        }
        EXPECT_GT(files, 0);
    }
}

}  // namespace
