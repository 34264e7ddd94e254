// The typed documents reach the office in a few large steps (pieces of
// WordprocessingML, each taken in by one InsertFile) instead of a call per
// segment, cell and move. Real documents whose streams cannot be carved
// are repaired both ways in one office: through the pieces, and typed step
// by step by an office that does not know InsertFile. What the user gets
// must be the same: the office's counts of words, paragraphs and pictures,
// and, read back from the saved results, every cell's text and every
// picture's bytes. Rows the typing made tables of their own are one table
// in the pieces.
#include "CancellingWord.h"
#include "CompoundDamage.h"
#include "OfficeTables.h"
#include "OfficeText.h"
#include "QuietPage.h"
#include "SharedTempFolderSuite.h"
#include "docengine/DocRecoveryEngine.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "support/TestSupport.h"
#include "word/Dispatch.h"
#include "word/WordProcess.h"
#include "word/office/OfficeWordClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;

struct Repaired {
    bool ok = false;
    ResultSummary summary;
    fs::path copy;
};

class TypedRoute : public SharedTempFolderSuite {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_CORPUS();
        if (OfficeProgram().empty())
            GTEST_SKIP() << "no office installed";
        for (const char* folder : {"out", "docx"})
            fs::create_directories(Scratch() / folder);
        // One office serves every repair of the test.
        KeepWordBetweenRepairs(true);
    }
    void TearDown() override
    {
        KeepWordBetweenRepairs(false);
        office::RegisterOfficeWordClass();
    }

    // The damaged bytes repaired by the engine, through the pieces or typed.
    static Repaired Repair(const Bytes& damaged, const std::string& name, bool typed)
    {
        office::RegisterOfficeWordClass();
        if (typed) {
            ClassFactory factory;
            factory.isInstalled = [] { return true; };
            factory.create = [](DispatchPtr& out) {
                out = std::make_shared<HookedObject>(office::NewApplicationObject(),
                                                     std::make_shared<CallHook>([](std::string_view) {}), "InsertFile");
                return S_OK;
            };
            ClassRegistry::Register("Word.Application", factory);
        }
        QuietPage page;
        g_repairPage = &page;
        g_repairRunning.store(1);
        Repaired repaired;
        CDocRecoveryEngine* engine = CreateJobDocEngine();
        repaired.ok = engine->Repair(damaged);
        repaired.summary = engine->Summary();
        if (repaired.ok) {
            repaired.copy = Scratch() / "out" / (name + ".doc");
            fs::copy_file(engine->ResultPath(), repaired.copy, fs::copy_options::overwrite_existing);
        }
        DestroyDocEngine();
        g_repairPage = nullptr;
        return repaired;
    }
};

std::vector<std::string> Sorted(std::vector<std::string> items, bool cells)
{
    if (cells)
        for (auto& item : items)
            item = NormalizedCell(item);
    std::sort(items.begin(), items.end());
    return items;
}

TEST_F(TypedRoute, PiecesGiveWhatTypingGave)
{
    // Tables and pictures in 8-bit text; a table in 16-bit text read sector
    // by sector.
    const std::vector<std::string> docs = {"doc/poi_53446.doc", "doc/poi_bug47286.doc"};
    std::vector<fs::path> results;
    std::map<std::string, std::pair<Repaired, Repaired>> byDoc;
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        Bytes bytes = testsupport::ReadFileBytes(testsupport::CorpusDir() / doc);
        ASSERT_TRUE(BreakStreamLength(bytes));
        const std::string stem = fs::path(doc).stem().string();
        auto pieces = Repair(bytes, stem + ".pieces", false);
        auto typed = Repair(bytes, stem + ".typed", true);
        ASSERT_TRUE(pieces.ok && typed.ok);
        results.push_back(pieces.copy);
        results.push_back(typed.copy);
        byDoc[stem] = {pieces, typed};
    }
    ASSERT_TRUE(ConvertToDocx(results, Scratch() / "docx", Scratch() / "profile"));
    std::vector<fs::path> packages;
    for (const auto& file : results)
        packages.push_back(Scratch() / "docx" / file.filename().replace_extension(".docx"));
    const auto contents = ReadDocxContent(packages, Scratch() / "docx-content.txt");

    for (const auto& [stem, routes] : byDoc) {
        SCOPED_TRACE(stem);
        const auto& [pieces, typed] = routes;
        const DocumentContent& a = pieces.summary.content;
        const DocumentContent& b = typed.summary.content;
        std::printf("%-28s %s: words %lld/%lld paragraphs %lld/%lld tables %lld/%lld pictures %lld/%lld\n",
                    stem.c_str(), std::string(MethodKey(pieces.summary.method)).c_str(),
                    static_cast<long long>(a.words), static_cast<long long>(b.words),
                    static_cast<long long>(a.paragraphs), static_cast<long long>(b.paragraphs),
                    static_cast<long long>(a.tables), static_cast<long long>(b.tables),
                    static_cast<long long>(a.pictures), static_cast<long long>(b.pictures));
        EXPECT_EQ(pieces.summary.method, typed.summary.method);
        EXPECT_GT(a.words, 100);
        EXPECT_EQ(a.words, b.words);
        EXPECT_EQ(a.paragraphs, b.paragraphs);
        EXPECT_EQ(a.pictures, b.pictures);
        EXPECT_GT(a.tables, 0);
        EXPECT_LE(a.tables, b.tables);
        const auto ours = contents.find(Scratch() / "docx" / (stem + ".pieces.docx"));
        const auto theirs = contents.find(Scratch() / "docx" / (stem + ".typed.docx"));
        ASSERT_NE(ours, contents.end());
        ASSERT_NE(theirs, contents.end());
        EXPECT_EQ(Sorted(ours->second.cells, true), Sorted(theirs->second.cells, true));
        EXPECT_EQ(Sorted(ours->second.media, false), Sorted(theirs->second.media, false));
    }
}

// The 10-K filing of the corpus saved as .doc by the office (95 tables,
// many with empty cells), its table stream destroyed: typed back, its tables
// stay whole instead of falling into a table per row. The office makes the
// .doc; the repair takes the pieces in through a Word that reads them as
// the office does (the office's own readings of this damaged file, one of
// the candidates, take minutes: the seconds are bench/recovery's).
TEST_F(TypedRoute, TheTenKFilingKeepsItsTables)
{
    const fs::path package = testsupport::CorpusDir() / "docx" / "abiword_msft_fy11q4_10k.docx";
    if (!fs::exists(package))
        GTEST_SKIP() << "the corpus has no 10-K filing";
    ASSERT_TRUE(ConvertWithOffice({package}, Scratch() / "tenk", Scratch() / "profile", "doc", "MS Word 97"));
    Bytes bytes = testsupport::ReadFileBytes(Scratch() / "tenk" / "abiword_msft_fy11q4_10k.doc");
    ASSERT_TRUE(DestroyTableStream(bytes));

    std::size_t tables = 0, rows = 0, cells = 0;
    {
        fakeword::FakeWord fake;
        fake.SetTakesFiles(true);
        fake.Journal().SetKeepFilter([](const fakeword::Call&) { return false; });
        QuietPage page;
        g_repairPage = &page;
        g_repairRunning.store(1);
        CreateJobDocEngine()->Repair(bytes);
        DestroyDocEngine();
        g_repairPage = nullptr;
        for (const auto& document : fake.Documents()) {
            if (document.openedFrom)
                continue;
            for (const auto& table : document.model.Tables()) {
                ++tables;
                rows += table.rows.size();
                for (const auto& row : table.rows)
                    cells += row.size();
            }
        }
    }
    std::printf("10-K filing, table stream destroyed: %zu tables, %zu rows, %zu cells\n", tables, rows, cells);
    EXPECT_GE(tables, 90u);
    EXPECT_LE(tables, 120u);
    EXPECT_GE(rows, 1500u);
}

}  // namespace
