// Real documents, damaged in the test, repaired by the whole job with the
// office standing in for Word. The result must be a .doc the office reads,
// holding the original's words: compared as a multiset with the office's
// own text of the intact file.
#include "CompoundDamage.h"
#include "cli/CliLauncher.h"
#include "QuietPage.h"
#include "SharedTempFolderSuite.h"
#include "OfficeText.h"
#include "WordRecall.h"
#include "docengine/WordHeaderInfo.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "support/TestSupport.h"
#include "repair/Yardstick.h"
#include "word/EzWordAutomation.h"
#include "word/TextWords.h"
#include "word/Utf16Text.h"
#include "word/office/OfficeWordClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
using testsupport::CorpusEntry;

struct Damage {
    const char* name;
    // Damages the intact file; false when this file's layout does not allow it.
    std::function<bool(Bytes&)> apply;
};

std::size_t TextChars(const std::string& notes)
{
    const auto at = notes.find("textchars=");
    return at == std::string::npos ? 0 : std::strtoul(notes.c_str() + at + 10, nullptr, 10);
}

// Western documents store 8-bit text; Cyrillic ones 16-bit text.
enum class Script { Western, Cyrillic };

// A handful of ordinary documents in Word's usual layout, a few pages of
// text, small enough for CI: the first that fit, in manifest order.
std::vector<CorpusEntry> Subset(bool withTables, Script script = Script::Western)
{
    constexpr std::size_t kCount = 3;
    std::vector<CorpusEntry> docs;
    for (const CorpusEntry& entry : testsupport::CorpusManifest()) {
        const std::string& notes = entry.notes;
        if (entry.kind != "doc" || notes.find("fib@512=yes") == std::string::npos || entry.bytes > 200000)
            continue;
        const bool western = notes.find("unicode(") == std::string::npos;
        const bool cyrillic = notes.find("unicode(cyrillic)") != std::string::npos;
        if (script == Script::Western ? !western : !cyrillic)
            continue;
        if (TextChars(notes) < 1000 || (notes.find("tables(") != std::string::npos) != withTables)
            continue;
        if (docs.size() < kCount)
            docs.push_back(entry);
    }
    return docs;
}

// Corpus documents by their names in the manifest.
std::vector<CorpusEntry> Named(std::initializer_list<const char*> names)
{
    std::vector<CorpusEntry> docs;
    for (const CorpusEntry& entry : testsupport::CorpusManifest())
        for (const char* name : names)
            if (entry.name == name)
                docs.push_back(entry);
    EXPECT_EQ(docs.size(), names.size()) << "a named document is missing from the manifest";
    return docs;
}

// The first documents of `docs` the damage fits, at most `count`.
std::vector<CorpusEntry> Fitting(const std::function<bool(Bytes&)>& damage, const std::vector<CorpusEntry>& docs,
                                 std::size_t count = 3)
{
    std::vector<CorpusEntry> fitting;
    for (const CorpusEntry& doc : docs) {
        Bytes bytes = testsupport::ReadFileBytes(doc.file);
        if (fitting.size() < count && damage(bytes))
            fitting.push_back(doc);
    }
    return fitting;
}

// Ordinary documents of some pages, Western and Cyrillic, with and without
// tables: the first that fit, in manifest order.
std::vector<CorpusEntry> Ordinary(std::size_t bytesAtLeast)
{
    std::vector<CorpusEntry> docs;
    for (const CorpusEntry& entry : testsupport::CorpusManifest())
        if (entry.kind == "doc" && entry.name.starts_with("doc/") && entry.bytes >= bytesAtLeast
            && entry.bytes <= 400000 && entry.notes.find("fib=Word6") == std::string::npos
            && entry.notes.find("fib=Word95") == std::string::npos)
            docs.push_back(entry);
    return docs;
}

bool LeaveIntact(Bytes&)
{
    return true;
}

std::string ReadText(const std::filesystem::path& file)
{
    const auto bytes = testsupport::ReadFileBytes(file);
    return {bytes.begin(), bytes.end()};
}

class CorpusRecovery : public SharedTempFolderSuite {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_CORPUS();
        if (OfficeProgram().empty())
            GTEST_SKIP() << "no office installed";
        office::RegisterOfficeWordClass();
        for (const char* folder : {"damaged", "out", "text"}) {
            std::filesystem::remove_all(Scratch() / folder);
            std::filesystem::create_directories(Scratch() / folder);
        }
    }

    // Runs the job on the damaged bytes; the repaired copy, when there is one.
    std::optional<std::filesystem::path> RepairCopy(const Bytes& damaged, const std::string& name)
    {
        const auto input = Scratch() / "damaged" / (name + ".doc");
        testsupport::WriteFileBytes(input, damaged);
        const auto before = testsupport::Fingerprint(input);
        GetDamagedFile().SetPath(input);
        GetSelectionValues().Clear();
        g_repairRunning.store(1);
        QuietPage page;
        const RepairSetup setup{workfiles::WorkFolder(), InstalledEngines()};
        const auto start = std::chrono::steady_clock::now();
        const RepairResult outcome = RunRepairJob(&page, setup);
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_repairPage = nullptr;

        EXPECT_EQ(testsupport::Fingerprint(input), before) << "the damaged file was changed";
        EXPECT_TRUE(page.messages.empty()) << page.messages.front();
        if (outcome.outcome != RepairOutcome::Repaired)
            return std::nullopt;
        EXPECT_TRUE(page.cancelSwitchedOff);
        const auto result = GetSelectionValues().repairedPath;
        EXPECT_EQ(result, setup.workFolder / workfiles::kRepairedDocument);
        const auto copy = Scratch() / "out" / (name + ".doc");
        std::filesystem::copy_file(result, copy);
        return copy;
    }

    // One kind of damage on some documents, with the least word recall each
    // repaired document must reach.
    struct Trial {
        Damage damage;
        std::vector<CorpusEntry> docs;
        double floor;
        // Below this the office's reading of the intact file is too short
        // to measure recall on; a few corpus documents are that short.
        std::size_t fewestWords = 51;
    };

    // Damages each document, repairs it, and compares the words of the
    // office's text of the result with those of the intact original. The
    // office converts everything in one run: its start costs seconds.
    void Run(const std::vector<Trial>& trials)
    {
        struct Repaired {
            const Trial* trial;
            CorpusEntry doc;
            std::string name;  // of the repaired copy; empty when none
            double seconds;
        };
        std::vector<Repaired> runs;
        std::vector<std::filesystem::path> toConvert;
        for (const Trial& trial : trials) {
            ASSERT_FALSE(trial.docs.empty()) << trial.damage.name;
            for (const CorpusEntry& doc : trial.docs) {
                SCOPED_TRACE(std::string(trial.damage.name) + " " + doc.name);
                Bytes file = testsupport::ReadFileBytes(doc.file);
                ASSERT_TRUE(trial.damage.apply(file)) << "the damage does not fit this file";
                const std::string name = doc.file.stem().string() + "." + trial.damage.name;
                const auto copy = RepairCopy(file, name);
                EXPECT_TRUE(copy) << "not repaired";
                if (std::find(toConvert.begin(), toConvert.end(), doc.file) == toConvert.end())
                    toConvert.push_back(doc.file);
                if (copy)
                    toConvert.push_back(*copy);
                runs.push_back({&trial, doc, copy ? name : std::string(), m_seconds});
            }
        }
        ASSERT_TRUE(ConvertToText(toConvert, Scratch() / "text", Scratch() / "profile"));

        for (const Repaired& run : runs) {
            SCOPED_TRACE(std::string(run.trial->damage.name) + " " + run.doc.name);
            const auto original = Words(ReadText(Scratch() / "text" / (run.doc.file.stem().string() + ".txt")));
            EXPECT_GE(WordTotal(original), run.trial->fewestWords) << "the office read too little of the intact file";
            if (run.name.empty())
                continue;
            const auto text = Scratch() / "text" / (run.name + ".txt");
            ASSERT_TRUE(std::filesystem::exists(text)) << "the office cannot read the repaired file";
            const double recall = Recall(original, Words(ReadText(text)));
            std::printf("%-16s %-50s words %6zu  recall %.3f  %.1f s\n", run.trial->damage.name,
                        run.doc.name.c_str(), WordTotal(original), recall, run.seconds);
            EXPECT_GE(recall, run.trial->floor);
        }
    }

private:
    double m_seconds = 0;
};

// Damage the rebuild repairs: it hands the office the streams whole, so the
// office reads the original's text (measured: every word back). A table
// stream of random bytes is not carved at all; the office then reads the
// text from WordDocument alone (measured 0.97 to 1.0).
TEST_F(CorpusRecovery, RebuiltStreamsComeBack)
{
    Run({{{"fat-zeroed", WipeFat}, Subset(false), 0.98},
         {{"directory-zeroed", WipeDirectory}, Subset(true), 0.98},
         {{"table-scrambled", ScrambleTableStream}, Subset(false), 0.9}});
}

// Nothing can be carved, so the office gets no file and the text strategies
// type the text region: 8-bit for Western documents, sector by sector for
// the 16-bit text of Cyrillic ones (both measured 0.97 to 1.0; footnote
// marks and field characters that the office drops join a few words).
// Documents with tables come back with their tables rebuilt, each cell's
// words in a cell of their own (measured 0.92 to 1.0).
TEST_F(CorpusRecovery, NothingToCarveComesBackAsText)
{
    Run({{{"nothing-carved", BreakStreamLength}, Subset(false), 0.9},
         {{"nothing-carved", BreakStreamLength}, Subset(false, Script::Cyrillic), 0.9},
         {{"nothing-carved", BreakStreamLength}, Subset(true), 0.9}});
}

// Intact documents come back with all their words, wherever their
// WordDocument lies: the file's own directory says where, so a fast-saved
// file is not read from the stale FIB its free sector 0 still holds, and the
// rebuilt file carries every storage the original had (embedded objects,
// custom XML), so nothing the office showed of them is lost.
TEST_F(CorpusRecovery, IntactDocumentsComeBackWhole)
{
    Run({{{"intact-elsewhere", LeaveIntact},
          Named({"doc/poi_bug33519.doc", "doc/poi_o_kurs.doc", "doc/abiword_wv-fastsavedmix.doc",
                 "doc/poi_rasp.doc"}),
          0.99,
          15},
         {{"intact-objects", LeaveIntact},
          Named({"doc/tika_testword_2006ml.doc", "doc/tika_testcontrolcharacters.doc", "doc/poi_53379.doc",
                 "doc/poi_testsectiondictionary.doc"}),
          0.99},
         {{"intact-word6", LeaveIntact},
          Named({"doc/poi_bug49933.doc", "doc/poi_bug50955.doc", "doc/poi_cn.orthodox.www_divenbog_april_30-april.doc"}),
          0.99,
          1}});
}

// Word 6/95 documents keep everything in WordDocument. With the header or
// the directory gone, the FIB search finds it and the office reads it from
// a container written anew; with the FAT gone, the chains are rebuilt from
// the directory (a document saved whole) or WordDocument is taken from its
// FIB on.
TEST_F(CorpusRecovery, Word6DocumentsSurviveTheirContainer)
{
    const auto word6 =
        Named({"doc/poi_bug49933.doc", "doc/poi_bug50955.doc", "doc/poi_cn.orthodox.www_divenbog_april_30-april.doc"});
    Run({{{"word6-header", DestroyHeader}, word6, 0.99, 1},
         {{"word6-directory", WipeDirectory}, word6, 0.99, 1},
         {{"word6-fat", WipeFat}, Named({"doc/poi_bug49933.doc", "doc/poi_cn.orthodox.www_divenbog_april_30-april.doc"}),
          0.99, 1}});
}

// Files broken at their source. The office's own reading of them is the
// floor: a result never holds fewer words, and holds the words of the
// office's reading. The first one's FAT leads to a WordDocument whose piece
// table does not hold: the office's reading of it (407 words) repeats a
// stale stretch six times and carries runs of digits read from the broken
// table, while the text typed from the live WordDocument holds 1,418 clean
// words, all of the office's but those (measured 0.855 of them). The second
// one comes back as the office reads it (363 words).
TEST_F(CorpusRecovery, WhatTheOfficeReadsAloneComesBack)
{
    QUORVEL_REQUIRE_CORPUS();
    const std::vector<std::pair<std::string, double>> files = {
        {"abiword_wv-this-file-crashes-msword.doc", 0.85},
        {"poi_clusterfuzz-testcase-minimized-poihwpffuzzer-6610789829836800.doc", 0.99}};
    std::vector<std::filesystem::path> toConvert;
    std::vector<std::string> repaired;
    for (const auto& [name, floor] : files) {
        SCOPED_TRACE(name);
        const auto file = testsupport::CorpusDir() / "damaged-upstream" / name;
        const auto copy = RepairCopy(testsupport::ReadFileBytes(file), std::filesystem::path(name).stem().string());
        ASSERT_TRUE(copy) << "not repaired";
        // The office's reading of the damaged file itself, for comparison.
        const auto alone = Scratch() / "damaged" / ("alone-" + name);
        std::filesystem::copy_file(file, alone);
        toConvert.push_back(alone);
        toConvert.push_back(*copy);
        repaired.push_back(copy->stem().string());
    }
    ASSERT_TRUE(ConvertToText(toConvert, Scratch() / "text", Scratch() / "profile"));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, floor] = files[i];
        SCOPED_TRACE(name);
        const auto alone = Words(ReadText(Scratch() / "text" / ("alone-" + std::filesystem::path(name).stem().string() + ".txt")));
        const auto result = Words(ReadText(Scratch() / "text" / (repaired[i] + ".txt")));
        std::printf("%-70s office alone %5zu words, repaired %5zu\n", name.c_str(), WordTotal(alone),
                    WordTotal(result));
        EXPECT_GT(WordTotal(alone), 300u);
        EXPECT_GE(WordTotal(result), WordTotal(alone));
        EXPECT_GE(Recall(alone, result), floor);
    }
}

// Damage that leaves the text bytes but not the container. The header
// gone: the FIB search finds the document and a header is written anew
// (measured: every word back). The table stream gone: the office's reading
// through the lost piece table is not the text, so the text strategies run
// and win (measured 0.92 to 1.0). Three 4 KiB blocks a failing disk could
// not read, inside WordDocument: the rebuild still opens and only what those
// blocks held is lost (measured 0.73 to 0.81 on documents of 45 to 85 KB,
// where the three blocks hold a fifth to a quarter of the text).
TEST_F(CorpusRecovery, ContainerDamageCostsOnlyWhatItDestroyed)
{
    Run({{{"header-destroyed", DestroyHeader}, Fitting(DestroyHeader, Subset(false)), 0.99},
         {{"header-destroyed", DestroyHeader}, Fitting(DestroyHeader, Subset(true)), 0.99},
         {{"table-destroyed", DestroyTableStream}, Fitting(DestroyTableStream, Subset(false)), 0.9},
         {{"table-destroyed", DestroyTableStream}, Fitting(DestroyTableStream, Subset(true)), 0.9},
         {{"blocks-zeroed", ZeroBlocksInWordDocument}, Fitting(ZeroBlocksInWordDocument, Ordinary(60000)), 0.7}});
}

// The FIB's sector zeroed: the office alone reads nothing, and no FIB of
// the document is left to rebuild from (a copy met elsewhere in the file is
// an older save's). The piece table is found in the table stream and its
// text typed: for fast-saved files the live table among those of several
// saves, in either table stream (measured 0.92 to 1.0; what is lost is
// field results, such as page numbers, that only a layout gives).
TEST_F(CorpusRecovery, ALostFibLeavesTheTextItsPieceTableLeadsTo)
{
    Run({{{"fib-zeroed", ZeroFibSector}, Subset(false), 0.97},
         {{"fib-zeroed", ZeroFibSector}, Subset(false, Script::Cyrillic), 0.97},
         {{"fib-zeroed", ZeroFibSector}, Subset(true), 0.9},
         {{"fib-zeroed", ZeroFibSector}, Named({"doc/poi_rasp.doc", "doc/poi_ob_is.doc", "doc/poi_bug33519.doc"}), 0.9}});
}

// The FIB's place of the piece table damaged: the office alone reads
// little or nothing. The piece table is found in the table stream and its
// place written back into the FIB of the rebuilt copy, so the office reads
// the document whole, formatting and tables too (measured: every word
// back).
TEST_F(CorpusRecovery, ADamagedPlaceOfThePieceTableIsWrittenBack)
{
    Run({{{"clx-place-damaged", DamageClxPlace}, Subset(false), 0.99},
         {{"clx-place-damaged", DamageClxPlace}, Subset(true), 0.99},
         {{"clx-place-damaged", DamageClxPlace}, Named({"doc/poi_ob_is.doc"}), 0.99}});
}

// The first 4 KiB block zeroed takes the header and the FIB, and the start
// of the text: the header is written anew from the FAT and directory found,
// and the piece table leads to the rest of the text (measured 0.90 to 0.98
// on documents whose text runs well past the block).
TEST_F(CorpusRecovery, ALostFirstBlockCostsOnlyTheTextItHeld)
{
    Run({{{"first-block-zeroed", ZeroFirstBlock},
          Named({"doc/wordext_bigfile-01.doc", "doc/poi_ob_is.doc", "doc/abiword_12353-beleidsplan.doc"}), 0.85}});
}

// Two quorvel-cli runs and a wizard job at the same time, each on a
// different damaged file, all in one private temporary folder: each repair
// works in a folder of its own, so all three come back whole and nothing is
// left behind.
TEST_F(CorpusRecovery, CliRunsAndAWizardJobSideBySide)
{
    const auto docs = Fitting(DestroyHeader, Subset(false));
    ASSERT_EQ(docs.size(), 3u);
    std::vector<std::filesystem::path> inputs;
    for (std::size_t i = 0; i < 2; ++i) {
        Bytes bytes = testsupport::ReadFileBytes(docs[i].file);
        ASSERT_TRUE(DestroyHeader(bytes));
        inputs.push_back(Scratch() / "damaged" / ("cli-" + docs[i].file.filename().string()));
        testsupport::WriteFileBytes(inputs.back(), bytes);
    }
    const std::filesystem::path cli = std::filesystem::path(QUORVEL_BIN_DIR) / "quorvel-cli";
    std::vector<std::unique_ptr<clitest::Running>> runs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto out = Scratch() / "out" / ("cli-" + std::to_string(i));
        std::filesystem::create_directories(out);
        const clitest::Launch launch{cli,
                                     {"--lang", "English", "--format", "txt", "-o", out.string(), inputs[i].string()},
                                     {{"TMPDIR", Scratch().string()}},
                                     {}};
        runs.push_back(std::make_unique<clitest::Running>(launch, out));
    }
    // The wizard's job, in this process, while both runs go on.
    Bytes third = testsupport::ReadFileBytes(docs[2].file);
    ASSERT_TRUE(DestroyHeader(third));
    const auto wizardCopy = RepairCopy(third, "wizard-" + docs[2].file.stem().string());
    ASSERT_TRUE(wizardCopy) << "the wizard job failed beside the command-line runs";

    std::vector<std::filesystem::path> toConvert = {docs[2].file, *wizardCopy};
    for (const auto& doc : docs)
        if (std::find(toConvert.begin(), toConvert.end(), doc.file) == toConvert.end())
            toConvert.push_back(doc.file);
    ASSERT_TRUE(ConvertToText(toConvert, Scratch() / "text", Scratch() / "profile"));
    const auto wordsOf = [&](const std::filesystem::path& file) { return Words(ReadText(file)); };
    EXPECT_GE(Recall(wordsOf(Scratch() / "text" / (docs[2].file.stem().string() + ".txt")),
                     wordsOf(Scratch() / "text" / (wizardCopy->stem().string() + ".txt"))),
              0.99);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(docs[i].name);
        const clitest::Finished finished = runs[i]->Wait();
        ASSERT_EQ(finished.status, 0) << finished.err;
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(Scratch() / "out" / ("cli-" + std::to_string(i))))
            if (entry.path().extension() == ".txt" && entry.path().filename().string().starts_with("Repaired"))
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        const auto original = wordsOf(Scratch() / "text" / (docs[i].file.stem().string() + ".txt"));
        EXPECT_GE(Recall(original, wordsOf(copies[0])), 0.99);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(workfiles::WorkFolder(), error))
        EXPECT_FALSE(entry.path().filename().string().starts_with("run-")) << entry.path() << " left behind";
}

// Damage that the counts alone took for a whole reading, and intact files
// whose text boxes, notes and header text boxes the rebuild used to lose:
// what comes back is the document's own text over every story, as the
// office reads the intact file, and what the summary claims of it is no
// more than that. One office reads all the stories.
TEST_F(CorpusRecovery, TheDocumentsOwnWordsOfEveryStoryComeBackAndTheClaimHolds)
{
    struct Case {
        const char* name;
        std::function<bool(Bytes&)> damage;
        double floor;            // the share of the intact file's words, every story
        const char* mustHold;    // a word the result holds, as the word rule folds it
    };
    const auto doc = [](const char* name) { return Named({name}).front(); };
    const auto loopAtStart = [](Bytes& file) { return LoopWordDocumentChain(file, 0); };
    // A word the result must hold, as the word rule folds it.
    const std::vector<std::pair<CorpusEntry, Case>> cases = {
        {doc("doc/poi_53446.doc"), {"loop", loopAtStart, 0.99, nullptr}},
        {doc("doc/abiword_9044-table_in_header.doc"), {"loop", loopAtStart, 0.99, nullptr}},
        // The live piece table's length field off by one bit: the current
        // save ("ПЪТЕШЕСТВИЯ - 2005"), not the older one the table stream
        // also holds.
        {doc("doc/poi_bug33519.doc"),
         {"pcdt", FlipPieceTableLength, 0.99, "\u043f\u044a\u0442\u0435\u0448\u0435\u0441\u0442\u0432\u0438\u044f"}},
        {doc("doc/tika_testcontrolcharacters.doc"), {"intact", LeaveIntact, 0.999, nullptr}},
        {doc("doc/textractjs_sample.doc"), {"intact", LeaveIntact, 0.999, nullptr}},
        {doc("doc/tika_testword_2006ml.doc"), {"intact", LeaveIntact, 0.999, nullptr}},
        // Its FILENAME fields show the copy's own name.
        {doc("doc/poi_testsectiondictionary.doc"), {"intact", LeaveIntact, 0.95, nullptr}},
    };
    struct Repaired {
        std::filesystem::path copy;
        ResultSummary summary;
    };
    std::vector<Repaired> repaired;
    for (const auto& [entry, c] : cases) {
        SCOPED_TRACE(entry.name + " " + c.name);
        Bytes file = testsupport::ReadFileBytes(entry.file);
        ASSERT_TRUE(c.damage(file));
        const auto copy = RepairCopy(file, entry.file.stem().string() + "." + c.name);
        ASSERT_TRUE(copy) << "not repaired";
        repaired.push_back({*copy, GetSelectionValues().summary});
    }
    CEzWordAutomation word;
    const auto storyWords = [&](const std::filesystem::path& file) {
        EXPECT_GE(word.OpenDocument(file, false), 0) << file;
        DocumentContent content;
        word.ReadContent(content, 0);
        word.CloseDocument(false);
        return judge::ContentWords(content);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [entry, c] = cases[i];
        SCOPED_TRACE(entry.name + " " + c.name);
        const words::WordBag original = storyWords(entry.file);
        const words::WordBag result = storyWords(repaired[i].copy);
        ASSERT_GT(original.Total(), 0u);
        const double recall = static_cast<double>(original.HeldBy(result)) / static_cast<double>(original.Total());
        const auto& summary = repaired[i].summary;
        std::printf("%-8s %-40s words %5llu  recall %.3f  claimed %.3f\n", c.name, entry.name.c_str(),
                    static_cast<unsigned long long>(original.Total()), recall, summary.completeness.value_or(-1));
        EXPECT_GE(recall, c.floor);
        ASSERT_TRUE(summary.completeness);
        EXPECT_LE(*summary.completeness, recall + 0.1) << "claims more than came back";
        EXPECT_TRUE(summary.lost.empty()) << summary.lost.front().what;
        if (c.mustHold) {
            EXPECT_GT(result.Count(word::Utf16FromUtf8(c.mustHold)), 0u) << c.mustHold;
        }
    }
    word.ReleaseWord();
}

}  // namespace
