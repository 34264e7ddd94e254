// With the real office: what a package repair gives back and what it says
// of it. Intact packages come back with every word the office reads of
// them by itself, over all stories; damaged ones (corpus packages damaged
// here, and the damaged packages the corpus holds as they were found) come
// back with at least the office's own reading of the damaged file, say
// what was lost, and never say more came back than the office reads of the
// result. One office serves every repair and every reading.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "repair/Yardstick.h"
#include "support/TestSupport.h"
#include "word/EzWordAutomation.h"
#include "word/TextWords.h"
#include "word/WordProcess.h"
#include "word/office/OfficeProgram.h"
#include "word/office/OfficeWordClass.h"

using namespace docxtest;

namespace {

// Intact packages small enough to read them all in a few seconds (the
// twelve of 25 KB or less; all 64 of the corpus take the office minutes,
// measured by hand: every one comes back with the office's own reading).
constexpr std::uint64_t kSmallPackage = 25 * 1024;

class OfficePackageTruth : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_CORPUS();
        if (!office::FindOfficeProgram())
            GTEST_SKIP() << "no office installed";
        office::RegisterOfficeWordClass();
        KeepWordBetweenRepairs(true);
        std::filesystem::create_directory(m_dir / "work");
    }
    void TearDown() override
    {
        m_word.ReleaseWord();
        KeepWordBetweenRepairs(false);
    }

    // The office's reading of a file, over all its stories; empty when it
    // opens nothing.
    std::optional<words::WordBag> Reading(const std::filesystem::path& file)
    {
        if (m_word.OpenDocument(file, false) < 0)
            return std::nullopt;
        DocumentContent content;
        m_word.ReadContent(content, 0);
        m_word.CloseDocument(false);
        return judge::ContentWords(content);
    }

    struct Repaired {
        bool ok = false;
        ResultSummary summary;
        words::WordBag words;  // the office's reading of the result
        bool mainWhole = false;  // the main part matches its CRC-32
    };

    Repaired Repair(const Bytes& damaged)
    {
        testsupport::WriteFileBytes(m_dir / "work" / kPackageCopyName, damaged);
        std::atomic<std::int32_t> running{1};
        CDocxRecoveryEngine engine(m_dir / "work", running, {});
        engine.m_pWord = &m_word;
        Repaired repaired;
        repaired.ok = engine.Repair();
        repaired.summary = engine.Summary();
        const docx::PackageEntry* main = engine.Model().Main();
        repaired.mainWhole = main && main->crcMatches;
        const auto result = m_dir / "work" / kRebuiltPackageName;
        if (repaired.ok) {
            const auto copy = m_dir / "result.docx";
            std::filesystem::remove(copy);
            std::filesystem::rename(result, copy);
            repaired.words = Reading(copy).value_or(words::WordBag{});
        }
        std::filesystem::remove(result);
        return repaired;
    }

    testsupport::ScratchDir m_dir;
    CEzWordAutomation m_word;
};

double Share(const words::WordBag& of, const words::WordBag& in)
{
    return of.Empty() ? 1.0 : static_cast<double>(of.HeldBy(in)) / static_cast<double>(of.Total());
}

const LostFinding* Finding(const ResultSummary& summary, std::string_view what)
{
    for (const auto& finding : summary.lost)
        if (finding.what == what)
            return &finding;
    return nullptr;
}

}  // namespace

TEST_F(OfficePackageTruth, IntactPackagesComeBackWithEveryWordTheOfficeReads)
{
    std::size_t tried = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "docx" || !entry.name.starts_with("docx/") || entry.bytes > kSmallPackage)
            continue;
        SCOPED_TRACE(entry.name);
        const auto alone = Reading(entry.file);
        ASSERT_TRUE(alone) << "the office reads the intact file";
        const Repaired repaired = Repair(testsupport::ReadFileBytes(entry.file));
        ASSERT_TRUE(repaired.ok);
        EXPECT_GE(repaired.words.Total(), alone->Total());
        EXPECT_EQ(alone->HeldBy(repaired.words), alone->Total());
        ASSERT_TRUE(repaired.summary.completeness);
        EXPECT_DOUBLE_EQ(*repaired.summary.completeness, 1.0);
        EXPECT_TRUE(repaired.summary.lost.empty());
        ++tried;
    }
    EXPECT_GE(tried, 10u);
}

namespace {

struct Damage {
    const char* label;
    const char* file;
    std::function<bool(Bytes&)> apply;
    std::vector<std::string_view> findings;
    // Cut inside its main part: the share is that of the part's declared
    // size that came out before the cut, wherever the text lies in it.
    bool cut = false;
};

// What raw-inflating data gives before it ends.
std::size_t InflatedPrefix(const Bytes& data)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return 0;
    std::vector<Bytef> out(64 * 1024);
    std::size_t total = 0;
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        total += out.size() - s.avail_out;
        if (status != Z_OK || s.avail_out == out.size())
            break;
    }
    inflateEnd(&s);
    return total;
}

// Three bytes of the main part's deflated data changed, its CRC-32 kept.
bool ChangeMainPartBytes(Bytes& file)
{
    const auto data = PlaceOf(file, "word/document.xml");
    if (!data || data->compressed < 4000)
        return false;
    for (const std::size_t at : {data->compressed / 5, data->compressed / 2, data->compressed * 4 / 5})
        file[data->data + at] ^= 0x5A;
    return true;
}

bool CutInMainPart(Bytes& file)
{
    const auto data = PlaceOf(file, "word/document.xml");
    if (!data)
        return false;
    file.resize(data->data + data->compressed / 2);
    return true;
}

}  // namespace

// Damage done here to small corpus packages: each result holds at least
// what the office reads of the damaged file by itself, says what was lost,
// and never says more came back than the office reads of it.
TEST_F(OfficePackageTruth, DamagedPackagesSayWhatWasLostAndNoMoreCameBackThanTheyHold)
{
    const std::vector<Damage> table = {
        {"three bytes changed", "docx/docx4j_toc.docx", ChangeMainPartBytes, {kLostTextDamaged}},
        {"three bytes changed", "docx/textractjs_cyrillic.docx", ChangeMainPartBytes, {kLostTextDamaged}},
        {"three bytes changed", "docx/wordext_test07.docx", ChangeMainPartBytes, {kLostTextDamaged}},
        {"cut in its main part", "docx/docx4j_toc.docx", CutInMainPart, {kLostMainPartCut}, true},
        {"cut in its main part", "docx/oxpt_hc003-hebrew-02.docx", CutInMainPart, {kLostMainPartCut}, true},
        {"a header's entry lost", "docx/tika_testword_text_box.docx",
         [](Bytes& file) {
             const auto data = PlaceOf(file, "word/header1.xml");
             if (!data)
                 return false;
             std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(data->header), 4, 0);
             return true;
         },
         {kLostPartsMissing}},
    };
    for (const Damage& damage : table) {
        SCOPED_TRACE(std::string(damage.label) + ", " + damage.file);
        const auto original = testsupport::CorpusDir() / damage.file;
        Bytes damaged = testsupport::ReadFileBytes(original);
        ASSERT_TRUE(damage.apply(damaged));
        const auto intact = Reading(original);
        ASSERT_TRUE(intact);
        testsupport::WriteFileBytes(m_dir / "damaged.docx", damaged);
        const words::WordBag alone = Reading(m_dir / "damaged.docx").value_or(words::WordBag{});
        const Repaired repaired = Repair(damaged);
        ASSERT_TRUE(repaired.ok);
        // Changed bytes the mend put right (the part's CRC-32 proves it)
        // are no damage.
        for (const auto what : damage.findings) {
            if (!(what == kLostTextDamaged && repaired.mainWhole)) {
                EXPECT_TRUE(Finding(repaired.summary, what)) << what;
            }
        }
        const double back = Share(*intact, repaired.words);
        const double aloneBack = Share(*intact, alone);
        std::printf("%-22s %-34s words back %.3f (office alone %.3f), said %s\n", damage.label, damage.file, back,
                    aloneBack,
                    repaired.summary.completeness ? std::to_string(*repaired.summary.completeness).c_str() : "null");
        EXPECT_GE(back + 1e-9, aloneBack) << "never less than the office alone";
        ASSERT_TRUE(repaired.summary.completeness);
        if (!damage.cut) {
            EXPECT_LE(*repaired.summary.completeness, back + 0.05);
            continue;
        }
        // The package's sizes weigh bytes, not words: text that lay past
        // the cut more densely than before it is more than they tell
        // (docx4j_toc.docx: 64 % of its main part's bytes, 26 % of its
        // words). No more than the bytes before the cut is said.
        const Bytes whole = testsupport::ReadFileBytes(original);
        const auto data = PlaceOf(whole, "word/document.xml");
        const Bytes before(damaged.begin() + static_cast<std::ptrdiff_t>(data->data), damaged.end());
        const double declared = static_cast<double>(data->uncompressed);
        const double prefix = static_cast<double>(InflatedPrefix(before)) / declared;
        EXPECT_LE(*repaired.summary.completeness, prefix + 1e-9);
        const LostFinding* cut = Finding(repaired.summary, kLostMainPartCut);
        ASSERT_TRUE(cut && cut->share);
        EXPECT_GE(*cut->share, 1.0 - prefix - 1e-9);
    }
}

// The damaged packages of the corpus as they were found (fuzzed, cut,
// broken XML): each that comes back holds words, at least as many as the
// office reads of it by itself, and the damaged copy of poi_55966.docx
// (two bytes of its theme changed) comes back with its words.
TEST_F(OfficePackageTruth, DamagedCorpusPackagesComeBackWithTheirWords)
{
    const auto folder = testsupport::CorpusDir() / "damaged-upstream";
    std::size_t tried = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".docx")
            continue;
        SCOPED_TRACE(file.path().filename().string());
        const words::WordBag alone = Reading(file.path()).value_or(words::WordBag{});
        const Repaired repaired = Repair(testsupport::ReadFileBytes(file.path()));
        ++tried;
        if (!repaired.ok) {
            EXPECT_TRUE(alone.Empty()) << "the office alone read what the repair did not";
            continue;
        }
        EXPECT_GT(repaired.words.Total(), 0u) << "a repaired file holds words";
        EXPECT_GE(repaired.words.Total(), alone.Total());
        if (file.path().filename() == "poi_clusterfuzz-testcase-minimized-poixwpffuzzer-6733884933668864.docx") {
            const auto intact = Reading(testsupport::CorpusDir() / "docx" / "poi_55966.docx");
            ASSERT_TRUE(intact);
            EXPECT_EQ(intact->HeldBy(repaired.words), intact->Total());
        }
    }
    EXPECT_GE(tried, 8u);
}
