// Real documents with tables, their streams made uncarvable so that the
// text strategies run, repaired by the whole job with the office standing in
// for Word. The office's own reading of the result must hold tables whose
// cells carry the original's cell texts.
#include "CompoundDamage.h"
#include "QuietPage.h"
#include "SharedTempFolderSuite.h"
#include "OfficeTables.h"
#include "OfficeText.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "support/TestSupport.h"
#include "word/office/OfficeWordClass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
namespace fs = std::filesystem;

struct TableDoc {
    const char* file;  // in the corpus
    double floor;      // the least share of the original's cells that must come back
};

class CorpusTables : public SharedTempFolderSuite {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_CORPUS();
        if (OfficeProgram().empty())
            GTEST_SKIP() << "no office installed";
        office::RegisterOfficeWordClass();
        for (const char* folder : {"damaged", "out", "docx"})
            fs::create_directories(Scratch() / folder);
    }

    // The repaired copy of the damaged bytes, as "<name>.doc" in out/.
    std::optional<fs::path> RepairCopy(const Bytes& damaged, const std::string& name)
    {
        const auto input = Scratch() / "damaged" / (name + ".doc");
        testsupport::WriteFileBytes(input, damaged);
        GetDamagedFile().SetPath(input);
        GetSelectionValues().Clear();
        g_repairRunning.store(1);
        QuietPage page;
        const RepairSetup setup{workfiles::WorkFolder(), InstalledEngines()};
        const RepairResult outcome = RunRepairJob(&page, setup);
        g_repairPage = nullptr;
        if (outcome.outcome != RepairOutcome::Repaired)
            return std::nullopt;
        const auto copy = Scratch() / "out" / (name + ".doc");
        fs::copy_file(GetSelectionValues().repairedPath, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

private:
};

// Western documents go through the 8-bit chunks, the Russian one through
// the sector-by-sector 16-bit strategy. A cell's text counts when it comes
// back whole in a cell (white space aside). Measured: 0.995, 0.974, 0.846
// and 0.417. What is lost: text the document keeps but no longer shows
// (revisions: the text strategies read no piece table), so a cell holds
// old and new figures run together; the field code typed in front of a
// field's result (the form fields of the Russian form, 12 of its 24 cells);
// the earlier paragraphs of a table's first cell, which the look-back from
// the first cell mark takes for text in front of the table. Tables whose
// cells hold more than 512 characters (layout tables around whole
// paragraphs) come back as plain text by design and are not used here.
TEST_F(CorpusTables, TextStrategiesBringTheCellsBack)
{
    const std::vector<TableDoc> docs = {
        {"doc/abiword_12353-beleidsplan.doc", 0.97},
        {"doc/poi_aioob-tap.doc", 0.95},
        {"doc/poi_53446.doc", 0.8},
        {"doc/poi_bug47286.doc", 0.4},
    };
    std::vector<fs::path> toConvert;
    for (const TableDoc& doc : docs) {
        SCOPED_TRACE(doc.file);
        const fs::path original = testsupport::CorpusDir() / doc.file;
        Bytes bytes = testsupport::ReadFileBytes(original);
        ASSERT_TRUE(BreakStreamLength(bytes)) << "the damage does not fit this file";
        const auto copy = RepairCopy(bytes, original.stem().string() + ".repaired");
        ASSERT_TRUE(copy) << "not repaired";
        toConvert.push_back(original);
        toConvert.push_back(*copy);
    }
    ASSERT_TRUE(ConvertToDocx(toConvert, Scratch() / "docx", Scratch() / "profile"));
    std::vector<fs::path> packages;
    for (const auto& file : toConvert)
        packages.push_back(Scratch() / "docx" / file.filename().replace_extension(".docx"));
    const auto contents = ReadDocxContent(packages, Scratch() / "docx-content.txt");

    for (const TableDoc& doc : docs) {
        SCOPED_TRACE(doc.file);
        const std::string stem = fs::path(doc.file).stem().string();
        const auto original = contents.find(Scratch() / "docx" / (stem + ".docx"));
        const auto repaired = contents.find(Scratch() / "docx" / (stem + ".repaired.docx"));
        ASSERT_NE(original, contents.end()) << "the office cannot read the intact file";
        ASSERT_NE(repaired, contents.end()) << "the office cannot read the repaired file";
        const Share cells = MatchedCells(original->second, repaired->second);
        std::printf("%-32s cells %zu/%zu = %.3f (tables' cells in the result: %zu)\n", stem.c_str(), cells.found,
                    cells.total, cells.Ratio(), repaired->second.cells.size());
        EXPECT_GT(cells.total, 5u) << "the office read no tables from the intact file";
        EXPECT_GE(cells.Ratio(), doc.floor);
    }
}

}  // namespace
