// End to end with the real office: real documents truncated to 90% or cut
// before their central directory go through the engine's repair (rebuild,
// then the office opens and re-saves the package); the office must read the
// result, and its words are compared with the intact original's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "IndependentReader.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "support/TestSupport.h"
#include "word/EzWordAutomation.h"
#include "word/office/OfficeWordClass.h"

using namespace docxtest;

namespace {

constexpr const char* kOffice = "/usr/bin/soffice";

// A few documents of different makers and sizes.
const char* const kDocuments[] = {
    "docx/docx4j_toc.docx",
    "docx/poi_bug65649.docx",
    "docx/pydocx_having-images.docx",
    "docx/textractjs_huge.docx",
};

std::size_t DirectoryOffset(const Bytes& file)
{
    for (std::size_t at = file.size() - 22; at > 0; --at)
        if (Get32(file, at) == 0x06054B50)
            return Get32(file, at + 16);
    return file.size();
}

// Every part of the original with the end of its local entry, by the
// package's own directory.
std::vector<std::pair<std::string, std::size_t>> PartEnds(const Bytes& file)
{
    std::vector<std::pair<std::string, std::size_t>> parts;
    std::size_t at = DirectoryOffset(file);
    while (at + 46 <= file.size() && Get32(file, at) == 0x02014B50) {
        const std::size_t n = Get16(file, at + 28);
        const std::string name(file.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 46 + n));
        const std::size_t local = Get32(file, at + 42);
        const bool descriptor = Get16(file, local + 6) & 0x0008;
        parts.emplace_back(name, local + 30 + Get16(file, local + 26) + Get16(file, local + 28) +
                                     Get32(file, at + 20) + (descriptor ? 16 : 0));
        at += 46 + n + Get16(file, at + 30) + Get16(file, at + 32);
    }
    return parts;
}

std::map<std::string, std::size_t> Words(const std::filesystem::path& text)
{
    const Bytes bytes = testsupport::ReadFileBytes(text);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::map<std::string, std::size_t> words;
    for (std::string word; in >> word;)
        ++words[word];
    return words;
}

// The share of the original's words (counted with repeats) found in the result.
double WordsKept(const std::map<std::string, std::size_t>& original, const std::map<std::string, std::size_t>& result)
{
    std::size_t total = 0, kept = 0;
    for (const auto& [word, count] : original) {
        total += count;
        const auto it = result.find(word);
        kept += it == result.end() ? 0 : std::min(count, it->second);
    }
    return total == 0 ? 1.0 : static_cast<double>(kept) / static_cast<double>(total);
}

bool ConvertToText(const testsupport::ScratchDir& dir, const std::vector<std::filesystem::path>& files)
{
    std::vector<std::string> argv = {kOffice, "--headless", "--norestore",
                                     "-env:UserInstallation=file://" + (dir / "convert-profile").string(),
                                     "--convert-to", "txt:Text", "--outdir", (dir / "text").string()};
    for (const auto& file : files)
        argv.push_back(file.string());
    return RunProgram(argv).exitCode == 0;
}

}  // namespace

TEST(OfficeRebuild, DamagedPackagesComeBackThroughTheOffice)
{
    QUORVEL_REQUIRE_CORPUS();
    if (!std::filesystem::exists(kOffice))
        GTEST_SKIP() << kOffice << " is not installed";
    office::RegisterOfficeWordClass();
    ASSERT_TRUE(ClassRegistry::IsRegistered("Word.Application"));

    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir / "work");
    std::filesystem::create_directory(dir / "results");
    struct Case {
        std::filesystem::path original;
        std::string label;
        bool documentPartKept;
        // Every part lost lies under docProps/.
        bool onlyPropertiesLost;
    };
    std::vector<Case> cases;
    std::vector<std::filesystem::path> toConvert;
    for (const char* name : kDocuments) {
        const auto original = testsupport::CorpusDir() / name;
        ASSERT_TRUE(std::filesystem::exists(original)) << original;
        const Bytes bytes = testsupport::ReadFileBytes(original);
        const auto before = testsupport::Fingerprint(original);
        const auto parts = PartEnds(bytes);
        toConvert.push_back(original);
        for (const std::string variant : {"truncated", "directoryless"}) {
            Bytes damaged = bytes;
            damaged.resize(variant == "truncated" ? bytes.size() * 9 / 10 : DirectoryOffset(bytes));
            SCOPED_TRACE(std::string(name) + ", " + variant);
            testsupport::WriteFileBytes(dir / "work" / kPackageCopyName, damaged);

            std::atomic<std::int32_t> running{1};
            CEzWordAutomation word;
            CDocxRecoveryEngine engine(dir / "work", running, {});
            engine.m_pWord = &word;
            ASSERT_TRUE(engine.Repair());
            const auto result =
                dir / "results" / (original.stem().string() + "." + variant + ".docx");
            std::filesystem::rename(dir / "work" / kRebuiltPackageName, result);
            toConvert.push_back(result);
            const auto kept = [&](const auto& part) { return part.second < damaged.size(); };
            const bool documentKept = std::any_of(parts.begin(), parts.end(), [&](const auto& part) {
                return part.first == "word/document.xml" && kept(part);
            });
            const bool onlyProperties = std::all_of(parts.begin(), parts.end(), [&](const auto& part) {
                return kept(part) || part.first.starts_with("docProps/");
            });
            cases.push_back({original, variant, documentKept, onlyProperties});
        }
        EXPECT_EQ(testsupport::Fingerprint(original), before);
    }

    std::filesystem::create_directory(dir / "text");
    ASSERT_TRUE(ConvertToText(dir, toConvert));
    for (const auto& c : cases) {
        const auto stem = c.original.stem().string();
        SCOPED_TRACE(stem + ", " + c.label);
        const auto originalText = dir / "text" / (stem + ".txt");
        const auto resultText = dir / "text" / (stem + "." + c.label + ".txt");
        ASSERT_TRUE(std::filesystem::exists(originalText));
        const bool read = std::filesystem::exists(resultText);
        const double kept = read ? WordsKept(Words(originalText), Words(resultText)) : 0.0;
        std::printf("%-24s %-14s document part %s, %s: %s, words kept %.1f%%\n", stem.c_str(), c.label.c_str(),
                    c.documentPartKept ? "kept" : "lost",
                    c.onlyPropertiesLost ? "only properties lost" : "document parts lost",
                    read ? "read by the office" : "NOT read by the office", 100.0 * kept);
        // The office refuses some packages that lost many of their word/
        // parts (theme, settings, fonts, pictures), however they were
        // rebuilt: those are only reported. A package that lost nothing but
        // its properties (a lost directory costs the last entry) must be read
        // with the body's words all there; a few may differ where the office
        // lays fields out anew.
        if (c.onlyPropertiesLost) {
            EXPECT_TRUE(read) << "the office could not read the result";
            EXPECT_GE(kept, 0.95);
        }
    }
}

namespace {

// The main part's data: where it starts and how long it is, by the
// package's own directory.
bool MainPartData(const Bytes& file, std::size_t& start, std::size_t& length)
{
    std::size_t at = DirectoryOffset(file);
    while (at + 46 <= file.size() && Get32(file, at) == 0x02014B50) {
        const std::size_t n = Get16(file, at + 28);
        const std::string name(file.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 46 + n));
        if (name == "word/document.xml") {
            const std::size_t local = Get32(file, at + 42);
            start = local + 30 + Get16(file, local + 26) + Get16(file, local + 28);
            length = Get32(file, at + 20);
            return true;
        }
        at += 46 + n + Get16(file, at + 30) + Get16(file, at + 32);
    }
    return false;
}

}  // namespace

// Damage that leaves the office nothing it can open by itself: the package
// cut at half its size or in the middle of its main part, three 4 KiB
// blocks zeroed, a mail header in front. Every result must open in the
// office, and keep a floor of the original's words: all of them behind a
// header in front; what lies before the cut, where the cut is (half the
// main part's data holds from a quarter to a half of its words, measured:
// 26 to 46 %); a quarter with zeroed blocks, which cost the deflate blocks
// they fall in and what later blocks copy from there (measured: 34 to
// 100 %).
TEST(OfficeRebuild, SalvagedPackagesOpenAndKeepTheWordsTheirBytesHold)
{
    QUORVEL_REQUIRE_CORPUS();
    if (!std::filesystem::exists(kOffice))
        GTEST_SKIP() << kOffice << " is not installed";
    office::RegisterOfficeWordClass();
    ASSERT_TRUE(ClassRegistry::IsRegistered("Word.Application"));

    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir / "work");
    std::filesystem::create_directory(dir / "results");
    struct Case {
        std::filesystem::path original;
        std::string label;
        double floor;
    };
    std::vector<Case> cases;
    std::vector<std::filesystem::path> toConvert;
    for (const char* name : {"docx/ooxmlsdk_complex2005_12rtm.docx", "docx/poi_bug65649.docx",
                             "docx/textractjs_huge.docx", "docx/docx4j_toc.docx"}) {
        const auto original = testsupport::CorpusDir() / name;
        const Bytes bytes = testsupport::ReadFileBytes(original);
        std::size_t mainStart = 0, mainLength = 0;
        ASSERT_TRUE(MainPartData(bytes, mainStart, mainLength)) << name;
        toConvert.push_back(original);
        const std::size_t half = bytes.size() / 2;
        const double halfFloor = mainStart + mainLength <= half ? 0.9 : mainStart >= half ? -1.0 : 0.25;
        struct Variant {
            const char* label;
            Bytes bytes;
            double floor;  // below zero: nothing of the text is left to keep
        };
        std::vector<Variant> variants;
        variants.push_back({"cut-50", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)), halfFloor});
        variants.push_back({"cut-in-main-part",
                            Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mainStart + mainLength / 2)),
                            0.2});
        Bytes zeroed = bytes;
        for (std::size_t k = 1; k <= 3; ++k)
            std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(bytes.size() * k / 4 / 4096 * 4096),
                        std::min<std::size_t>(4096, bytes.size() - bytes.size() * k / 4 / 4096 * 4096), 0);
        variants.push_back({"blocks-zeroed", zeroed, 0.25});
        Bytes front;
        const std::string header = "From: sender@example.org\r\nContent-Type: application/octet-stream\r\n\r\n";
        while (front.size() < 4096)
            front.insert(front.end(), header.begin(), header.end());
        front.insert(front.end(), bytes.begin(), bytes.end());
        variants.push_back({"bytes-in-front", front, 0.95});

        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(name) + ", " + v.label);
            testsupport::WriteFileBytes(dir / "work" / kPackageCopyName, v.bytes);
            std::atomic<std::int32_t> running{1};
            CEzWordAutomation word;
            CDocxRecoveryEngine engine(dir / "work", running, {});
            engine.m_pWord = &word;
            const bool repaired = engine.Repair();
            if (v.floor < 0) {
                // nothing of the main part survives: no result, or one that opens
                if (!repaired)
                    continue;
            }
            ASSERT_TRUE(repaired) << "a result the office can open";
            const auto result = dir / "results" / (original.stem().string() + "." + v.label + ".docx");
            std::filesystem::rename(dir / "work" / kRebuiltPackageName, result);
            toConvert.push_back(result);
            cases.push_back({original, v.label, v.floor});
        }
    }

    std::filesystem::create_directory(dir / "text");
    ConvertToText(dir, toConvert);
    for (const auto& c : cases) {
        const auto stem = c.original.stem().string();
        SCOPED_TRACE(stem + ", " + c.label);
        const auto originalText = dir / "text" / (stem + ".txt");
        const auto resultText = dir / "text" / (stem + "." + c.label + ".txt");
        ASSERT_TRUE(std::filesystem::exists(originalText));
        ASSERT_TRUE(std::filesystem::exists(resultText)) << "the office could not read the result";
        const double kept = WordsKept(Words(originalText), Words(resultText));
        std::printf("%-32s %-18s words kept %.1f%% (floor %.0f%%)\n", stem.c_str(), c.label.c_str(), 100.0 * kept,
                    100.0 * c.floor);
        EXPECT_GE(kept, c.floor);
    }
}
