// The package scan on the real documents of the corpus, intact and damaged
// in the test: no crash, the result byte for byte that of the reference
// walk, the damaged copy untouched, and every entry that fits intact in the
// rebuilt package as an independent reader sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "IndependentReader.h"
#include "ReferenceRebuild.h"
#include "ScanHarness.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "support/TestSupport.h"

using namespace docxtest;

namespace {

constexpr std::size_t kChunk = 333333;

std::vector<testsupport::CorpusEntry> CorpusOfKind(const std::string& kind)
{
    std::vector<testsupport::CorpusEntry> out;
    for (const auto& entry : testsupport::CorpusManifest())
        if (entry.kind == kind)
            out.push_back(entry);
    return out;
}

// Runs the scan and checks what holds for every input: a completed package
// equal to the reference walk's, with the same reports, the input untouched.
void ScanLikeTheReference(const std::filesystem::path& folder, const Bytes& file)
{
    const ScanOutcome outcome = RunScan(folder, file);
    const ReferenceResult reference = ReferenceRebuild(file);
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.inputUnchanged);
    EXPECT_TRUE(outcome.output == reference.package)
        << "engine " << outcome.output.size() << " bytes, reference " << reference.package.size();
    EXPECT_EQ(outcome.progress, reference.progress);
}

// Offset of the directory the package's own end record names.
std::size_t DirectoryOffset(const Bytes& file)
{
    for (std::size_t at = file.size() - 22; at > 0; --at)
        if (Get32(file, at) == 0x06054B50)
            return Get32(file, at + 16);
    return file.size();
}

// [start, end) of every local header with its name and extra field, as the
// package's own directory places them.
std::vector<std::pair<std::size_t, std::size_t>> LocalHeaderRanges(const Bytes& file)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t at = DirectoryOffset(file);
    while (at + 46 <= file.size() && Get32(file, at) == 0x02014B50) {
        const std::size_t local = Get32(file, at + 42);
        if (local + 30 <= file.size())
            ranges.emplace_back(local, local + 30 + Get16(file, local + 26) + Get16(file, local + 28));
        at += 46 + Get16(file, at + 28) + Get16(file, at + 30) + Get16(file, at + 32);
    }
    return ranges;
}

struct Variant {
    std::string label;
    Bytes file;
    Damage damage;
};

std::vector<Variant> DamagedVariants(const Bytes& original, std::uint32_t seed)
{
    const std::uint64_t size = original.size();
    std::vector<Variant> variants;
    for (int percent : {90, 50}) {
        Variant v{"truncated to " + std::to_string(percent) + "%", original, {}};
        v.file.resize(size * percent / 100);
        v.damage.length = v.file.size();
        variants.push_back(v);
    }
    {
        Variant v{"directory removed", original, {}};
        v.file.resize(DirectoryOffset(original));
        v.damage.length = v.file.size();
        variants.push_back(v);
    }
    {
        Variant v{"4 KiB zeroed at 30%", original, {size, {}}};
        const std::size_t from = size * 30 / 100;
        const std::size_t to = std::min<std::size_t>(from + 4096, size);
        std::fill(v.file.begin() + static_cast<std::ptrdiff_t>(from), v.file.begin() + static_cast<std::ptrdiff_t>(to), 0);
        v.damage.ranges.emplace_back(from, to);
        variants.push_back(v);
    }
    {
        Variant v{"12 bytes flipped", original, {size, {}}};
        // Flips stay out of the local headers: a damaged header is copied as
        // it stands, and a garbled extra field then makes strict readers
        // refuse the whole package (the header cases are covered by the
        // truncated, zeroed and border variants).
        const auto headers = LocalHeaderRanges(original);
        const auto inHeader = [&](std::size_t at) {
            return std::any_of(headers.begin(), headers.end(),
                               [&](const auto& r) { return r.first <= at && at < r.second; });
        };
        std::mt19937 rng(seed);
        for (int i = 0; i < 12; ++i) {
            std::size_t at = rng() % size;
            while (inHeader(at))
                at = rng() % size;
            v.file[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            v.damage.ranges.emplace_back(at, at + 1);
        }
        variants.push_back(v);
    }
    return variants;
}

// Where the second local entry starts, or 0 when the first is not a plain
// header the size of which is known without its descriptor.
std::size_t SecondEntryOffset(const Bytes& file)
{
    if (file.size() < 30 || Get32(file, 0) != 0x04034B50 || (Get16(file, 6) & 0x0008))
        return 0;
    return 30 + Get16(file, 26) + Get16(file, 28) + Get32(file, 18);
}

}  // namespace

TEST(CorpusRebuild, IntactPackagesComeBackEntryForEntry)
{
    QUORVEL_REQUIRE_CORPUS();
    testsupport::ScratchDir dir;
    const auto files = CorpusOfKind("docx");
    ASSERT_FALSE(files.empty());
    for (const auto& entry : files) {
        SCOPED_TRACE(entry.name);
        const Bytes original = testsupport::ReadFileBytes(entry.file);
        ScanLikeTheReference(dir.path(), original);
        const ProgramResult check =
            CompareWithOriginal(entry.file, dir / kRebuiltPackageName, {original.size(), {}}, true);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST(CorpusRebuild, DamagedVariantsKeepEveryEntryThatFits)
{
    QUORVEL_REQUIRE_CORPUS();
    testsupport::ScratchDir dir;
    std::uint32_t seed = 1;
    for (const auto& entry : CorpusOfKind("docx")) {
        const Bytes original = testsupport::ReadFileBytes(entry.file);
        for (const auto& variant : DamagedVariants(original, seed++)) {
            SCOPED_TRACE(entry.name + ", " + variant.label);
            ScanLikeTheReference(dir.path(), variant.file);
            const ProgramResult check =
                CompareWithOriginal(entry.file, dir / kRebuiltPackageName, variant.damage, false);
            EXPECT_EQ(check.exitCode, 0) << check.output;
        }
    }
}

TEST(CorpusRebuild, HeaderAcrossTheChunkBorderIsFound)
{
    QUORVEL_REQUIRE_CORPUS();
    testsupport::ScratchDir dir;
    const std::size_t backs[] = {2, 17, 40};
    std::size_t tried = 0;
    for (const auto& entry : CorpusOfKind("docx")) {
        const Bytes original = testsupport::ReadFileBytes(entry.file);
        const std::size_t second = SecondEntryOffset(original);
        const std::size_t back = backs[tried % 3];
        if (second == 0 || second + back >= kChunk)
            continue;
        ++tried;
        SCOPED_TRACE(entry.name + ", second header " + std::to_string(back) + " bytes before the border");
        Bytes shifted(kChunk - back - second, 0);
        shifted.insert(shifted.end(), original.begin(), original.end());
        ScanLikeTheReference(dir.path(), shifted);
        const auto padded = dir / "padded.docx";
        testsupport::WriteFileBytes(padded, shifted);
        const ProgramResult check = CompareWithOriginal(padded, dir / kRebuiltPackageName, {shifted.size(), {}}, true);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    EXPECT_GT(tried, 10u);
}

TEST(CorpusRebuild, UpstreamDamagedFilesRebuildReadably)
{
    QUORVEL_REQUIRE_CORPUS();
    testsupport::ScratchDir dir;
    for (const auto& entry : CorpusOfKind("damaged-upstream")) {
        SCOPED_TRACE(entry.name);
        ScanLikeTheReference(dir.path(), testsupport::ReadFileBytes(entry.file));
        const ProgramResult listed = ListPackage(dir / kRebuiltPackageName);
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
    }
}
