// The package scan on packages built in the test: every result is compared
// byte for byte (and report for report) with the literal reference walk,
// and read back by an independent ZIP reader.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "IndependentReader.h"
#include "ReferenceRebuild.h"
#include "ScanHarness.h"
#include "support/TestSupport.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"

using namespace docxtest;

namespace {

// Many fixtures place headers, descriptors and entry ends at offsets counted from this value, so
// that each lands just before, on or beyond the border the case label names.
constexpr std::size_t kChunk = 333333;

// Bytes that can never start a signature.
Bytes Filler(std::size_t count, std::uint8_t value = 0x5A) { return Bytes(count, value); }

// Each byte is a lowercase letter, (seed + 7·i) mod 26 past 'a'; for seed 1 the data starts
// "bip…". No byte can be 'P', so the data never holds the start of a signature and the scan cannot
// find an entry inside it.
Bytes TextData(std::size_t count, char seed)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>('a' + (seed + i * 7) % 26);
    return out;
}

FixtureEntry Entry(const std::string& name, Bytes data)
{
    FixtureEntry e;
    e.name = name;
    e.data = std::move(data);
    return e;
}

// Builds a 46-byte central directory record with no name: the signature, versions 20 and 20, flags
// 0 and the given method, with every later field filled with 0x33.
Bytes CentralRecordStub(std::uint16_t method)
{
    Bytes r;
    Put32(r, 0x02014B50);
    Put16(r, 20);
    Put16(r, 20);
    Put16(r, 0);
    Put16(r, method);
    r.resize(46, 0x33);
    return r;
}

// Entry names of a package as the independent reader lists them; the last
// element is its CRC test line.
std::vector<std::string> ReaderNames(const std::filesystem::path& package, std::string& testLine)
{
    // The reader prints one line per entry, with the name as its first space-separated word, and
    // one line starting "TEST ".
    const ProgramResult listed = ListPackage(package);
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 only matches at the start, so this is a prefix test.
        if (line.rfind("TEST ", 0) == 0)
            testLine = line;
        else
            names.push_back(line.substr(0, line.find(' ')));
    }
    // When the reader fails, its whole output takes the test line's place, so the comparison with
    // "TEST None" fails and shows what the reader said.
    if (listed.exitCode != 0)
        testLine = listed.output;
    return names;
}

struct ScanCase {
    std::string label;
    Bytes file;
    std::vector<std::string> names;  // entries the rebuilt package must hold, in order
};

std::vector<ScanCase> FixtureCases()
{
    // Each case pairs the input bytes with the names the independent reader must list from the
    // rebuilt package; entries absent from the list are meant not to be rebuilt.
    std::vector<ScanCase> cases;
    {
        ZipBuilder z;
        z.AddEntry(Entry("[Content_Types].xml", TextData(300, 1)));
        z.AddEntry(Entry("word/document.xml", TextData(5000, 2)));
        z.AddEntry(Entry("docProps/app.xml", TextData(10, 3)));
        cases.push_back({"intact", z.Finish(), {"[Content_Types].xml", "word/document.xml", "docProps/app.xml"}});
    }
    {
        ZipBuilder z;
        // Garbage of two kinds, 0x5A and zero bytes, then bytes that begin like a signature but
        // never complete one, all of which the scan must skip.
        z.AddBytes(Filler(1000));
        z.AddEntry(Entry("one.xml", TextData(100, 4)));
        z.AddBytes(Filler(777, 0x00));
        z.AddBytes({'P', 'K', 'P', 'K', 0x05, 'P'});
        z.AddEntry(Entry("two.xml", TextData(200, 5)));
        z.AddBytes(Filler(50));
        cases.push_back({"garbage before and between", z.Finish(), {"one.xml", "two.xml"}});
    }
    {
        ZipBuilder inner;
        inner.AddEntry(Entry("inner.txt", TextData(64, 6)));
        // The outer entry's data is 2000 filler bytes, a complete inner package, and 3000 more
        // filler bytes.
        Bytes data = Filler(2000, 0x11);
        data.insert(data.end(), inner.Current().begin(), inner.Current().end());
        const Bytes tail = Filler(3000, 0x22);
        data.insert(data.end(), tail.begin(), tail.end());
        ZipBuilder z;
        z.AddEntry(Entry("first.xml", TextData(100, 7)));
        const std::size_t outer = z.AddEntry(Entry("outer.bin", data));
        Bytes file = z.Current();
        // The outer entry's data starts 30 fixed header bytes plus the 9-byte name "outer.bin"
        // past its header. The cut falls 100 bytes into the trailing filler, so the outer entry is
        // truncated, while the inner entry inside its data is whole and is expected instead.
        file.resize(outer + 30 + 9 + 2000 + inner.Current().size() + 100);
        cases.push_back({"truncated entry with an entry inside its data", file, {"first.xml", "inner.txt"}});
    }
    {
        ZipBuilder z;
        // Only the entry with a name is expected back.
        z.AddEntry(Entry("", TextData(40, 8)));
        z.AddEntry(Entry("ok.txt", TextData(40, 9)));
        cases.push_back({"zero-length name", z.Finish(), {"ok.txt"}});
    }
    {
        ZipBuilder z;
        FixtureEntry d1 = Entry("d1.xml", TextData(900, 10));
        d1.descriptor = true;
        FixtureEntry d2 = Entry("d2.xml", TextData(33, 11));
        d2.descriptor = true;
        z.AddEntry(d1);
        z.AddEntry(Entry("plain.xml", TextData(70, 12)));
        z.AddEntry(d2);
        cases.push_back({"descriptors in the same chunk", z.Finish(), {"d1.xml", "plain.xml", "d2.xml"}});
    }
    {
        ZipBuilder z;
        // With padding up to 1000 bytes short of kChunk, the 5000 bytes of data run past kChunk,
        // so the descriptor after them lies beyond that offset.
        z.PadTo(kChunk - 1000);
        FixtureEntry d = Entry("late.bin", TextData(5000, 13));
        d.descriptor = true;
        z.AddEntry(d);
        z.AddEntry(Entry("after.txt", TextData(20, 14)));
        cases.push_back({"descriptor beyond the chunk", z.Finish(), {"late.bin", "after.txt"}});
    }
    {
        // a streaming writer's large part: its sizes only in the descriptor,
        // three chunks on
        ZipBuilder z;
        z.AddEntry(Entry("first.xml", TextData(100, 34)));
        // The data is three times kChunk, so the descriptor that carries the sizes comes several
        // kChunk lengths after the header.
        FixtureEntry d = Entry("word/media/streamed.bin", RandomBytes(3 * kChunk, 35));
        d.descriptor = true;
        z.AddEntry(d);
        z.AddEntry(Entry("after.xml", TextData(60, 36)));
        cases.push_back({"descriptor chunks after its header", z.Finish(),
                         {"first.xml", "word/media/streamed.bin", "after.xml"}});
    }
    {
        ZipBuilder z;
        z.AddEntry(Entry("small.xml", TextData(100, 15)));
        // The 1200000 bytes of data are more than 3 × 333333, so the entry spans several kChunk
        // lengths.
        z.AddEntry(Entry("word/media/big.bin", RandomBytes(1200000, 16)));
        z.AddEntry(Entry("tail.xml", TextData(100, 17)));
        cases.push_back({"entry across several chunks", z.Finish(), {"small.xml", "word/media/big.bin", "tail.xml"}});
    }
    // The header starts `back` bytes before kChunk. With a 30-byte fixed header and the 10-byte
    // name "border.xml", values 1, 2 and 12 split the fixed header, 31 falls after the first name
    // byte, and 40 falls exactly where the data begins.
    for (std::size_t back : {1, 2, 12, 31, 40}) {
        ZipBuilder z;
        z.AddEntry(Entry("head.xml", TextData(100, 18)));
        z.PadTo(kChunk - back);
        z.AddEntry(Entry("border.xml", TextData(500, 19)));
        z.AddEntry(Entry("next.xml", TextData(10, 20)));
        cases.push_back({"header " + std::to_string(back) + " bytes before the border", z.Finish(),
                         {"head.xml", "border.xml", "next.xml"}});
    }
    {
        ZipBuilder z;
        const std::size_t header = kChunk - 2000;
        z.PadTo(header);
        // The header is at kChunk − 2000, so the data takes 2000 − 30 − 9 = 1961 bytes, 9 being
        // the length of "exact.bin", and ends exactly at kChunk.
        z.AddEntry(Entry("exact.bin", TextData(kChunk - header - 30 - 9, 21)));
        z.AddEntry(Entry("then.xml", TextData(10, 22)));
        cases.push_back({"entry ending at the chunk border", z.Finish(), {"exact.bin", "then.xml"}});
    }
    {
        ZipBuilder z;
        FixtureEntry e = Entry("zip64.xml", TextData(400, 23));
        e.zip64Sizes = true;
        z.AddEntry(e);
        z.AddEntry(Entry("plain.xml", TextData(40, 24)));
        cases.push_back({"ZIP64 sizes", z.Finish(), {"zip64.xml", "plain.xml"}});
    }
    {
        ZipBuilder z;
        z.AddEntry(Entry("kept.xml", TextData(40, 25)));
        z.AddEntry(Entry("last.xml", TextData(40, 26)));
        // the directory cut off right behind the last entry: it still fits
        cases.push_back({"entry ending at the end of the file", z.Current(), {"kept.xml", "last.xml"}});
    }
    {
        // the same across a chunk border: the copy ends with the file's last chunk
        ZipBuilder z;
        z.AddEntry(Entry("kept.xml", TextData(40, 32)));
        // The data is kChunk + 1000 bytes, so the last entry crosses the border and ends where the
        // file ends, with no directory after it.
        z.AddEntry(Entry("long.xml", TextData(kChunk + 1000, 33)));
        cases.push_back({"entry across a chunk border ending at the end of the file", z.Current(),
                         {"kept.xml", "long.xml"}});
    }
    cases.push_back({"no entry at all", RandomBytes(5000, 27), {}});
    // The expected names depend on the stub's method: with method 0 only the entry before the stub
    // is expected, while with method 8 the entry behind it is expected too.
    for (std::uint16_t method : {0, 8}) {
        ZipBuilder z;
        z.AddEntry(Entry("before.xml", TextData(40, 28)));
        z.AddBytes(CentralRecordStub(method));
        z.AddEntry(Entry("behind.xml", TextData(40, 29)));
        z.AddBytes(Filler(10));
        std::vector<std::string> names = {"before.xml"};
        if (method != 0)
            names.push_back("behind.xml");
        cases.push_back({"old directory record of method " + std::to_string(method), z.Current(), names});
    }
    return cases;
}

}  // namespace

TEST(PackageScan, RebuildsExactlyAsTheReferenceWalkAndReadsBack)
{
    testsupport::ScratchDir dir;
    for (const auto& c : FixtureCases()) {
        SCOPED_TRACE(c.label);
        // The same scratch folder serves every case. RunScan reports the engine's result, the
        // bytes written, the progress reports, and whether the input was left as it was.
        const ScanOutcome outcome = RunScan(dir.path(), c.file);
        // The reference walk gives both the package and the progress reports the engine must match
        // exactly.
        const ReferenceResult reference = ReferenceRebuild(c.file);
        ASSERT_TRUE(outcome.result);
        EXPECT_TRUE(outcome.inputUnchanged);
        EXPECT_TRUE(outcome.output == reference.package) << "engine " << outcome.output.size()
                                                         << " bytes, reference " << reference.package.size();
        EXPECT_EQ(outcome.progress, reference.progress);

        std::string testLine;
        // The rebuilt package is read back from disk by the independent reader rather than from
        // the bytes in memory.
        const auto names = ReaderNames(dir / kRebuiltPackageName, testLine);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(testLine, "TEST None");
    }
}

TEST(PackageScan, OneEntryStartsAtOffsetZeroAndIsCountedOnce)
{
    ZipBuilder z;
    z.AddEntry(Entry("word/document.xml", TextData(321, 30)));
    const Bytes file = z.Finish();
    // The entry is 30 fixed header bytes, the 17-byte name and 321 bytes of data. It must be
    // copied unchanged to offset 0, followed by one 63-byte central record and the 22-byte end
    // record.
    const std::size_t entrySize = 30 + 17 + 321;
    testsupport::ScratchDir dir;
    const ScanOutcome outcome = RunScan(dir.path(), file);
    ASSERT_TRUE(outcome.result);
    const Bytes& out = outcome.output;
    const std::size_t recordSize = 46 + 17;
    ASSERT_EQ(out.size(), entrySize + recordSize + 22);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + entrySize, file.begin()));
    EXPECT_EQ(Get32(out, entrySize), 0x02014B50u);
    // Offset 42 of a central record is its local header's offset, which must be 0 here.
    EXPECT_EQ(Get32(out, entrySize + 42), 0u);
    const std::size_t end = entrySize + recordSize;
    EXPECT_EQ(Get32(out, end), 0x06054B50u);
    // In the end record, offsets 8 and 10 count the entries, offset 12 gives the directory's size
    // and offset 16 gives where the directory starts.
    EXPECT_EQ(Get16(out, end + 8), 1);
    EXPECT_EQ(Get16(out, end + 10), 1);
    EXPECT_EQ(Get32(out, end + 12), recordSize);
    EXPECT_EQ(Get32(out, end + 16), entrySize);
}

TEST(PackageScan, NothingFoundGivesTheEndRecordAlone)
{
    testsupport::ScratchDir dir;
    for (std::size_t size : {0, 1, 50, 5000}) {
        SCOPED_TRACE(size);
        // The input is made only of 'P' bytes, never followed by 'K', so it never forms a
        // signature. For every size, including an empty input, the output is the bare end record:
        // its signature followed by 18 zero bytes.
        const ScanOutcome outcome = RunScan(dir.path(), Filler(size, 0x50));
        ASSERT_TRUE(outcome.result);
        Bytes expected;
        Put32(expected, 0x06054B50);
        expected.resize(22, 0);
        EXPECT_EQ(outcome.output, expected);
    }
}

TEST(PackageScan, ProgressCountsSkippedAndWrittenBytesAfterEachWrite)
{
    testsupport::ScratchDir dir;
    // 5000 skipped bytes, then the empty directory and the 22-byte end record.
    const ScanOutcome outcome = RunScan(dir.path(), Filler(5000));
    // There are three reports: one at the start, one after the 5000 skipped bytes, and one after
    // the 22 written bytes. The first member is the byte count divided by 50, so 5022/50 rounds
    // down to 100, the same as 5000/50. The second member stays 5000 in both later reports.
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> expected = {
        {0, 0}, {5000 / 50, 5000}, {5022 / 50, 5000}};
    EXPECT_EQ(outcome.progress, expected);
}

TEST(PackageScan, DescriptorValuesGoIntoTheCopiedHeaderAndTheRecord)
{
    ZipBuilder z;
    FixtureEntry e = Entry("word/styles.xml", TextData(1234, 31));
    e.descriptor = true;
    z.AddEntry(e);
    const Bytes file = z.Finish();
    const std::uint32_t crc = Crc32(e.data);
    testsupport::ScratchDir dir;
    const ScanOutcome outcome = RunScan(dir.path(), file);
    ASSERT_TRUE(outcome.result);
    const Bytes& out = outcome.output;
    // The descriptor is not copied, so neither header nor record claims one.
    EXPECT_EQ(Get16(out, 6) & 0x0008, 0);
    // The local header holds the CRC-32 at offset 14 and the two sizes at 18 and 22, while the
    // central record holds them at 16, 20 and 24. All three values come from the descriptor.
    EXPECT_EQ(Get32(out, 14), crc);
    EXPECT_EQ(Get32(out, 18), 1234u);
    EXPECT_EQ(Get32(out, 22), 1234u);
    const std::size_t record = 30 + e.name.size() + 1234;  // the descriptor is not copied
    ASSERT_EQ(Get32(out, record), 0x02014B50u);
    EXPECT_EQ(Get16(out, record + 8) & 0x0008, 0);
    EXPECT_EQ(Get32(out, record + 16), crc);
    EXPECT_EQ(Get32(out, record + 20), 1234u);
    EXPECT_EQ(Get32(out, record + 24), 1234u);
}

TEST(PackageScan, Zip64SizesGiveTheNtfsAndZip64Blocks)
{
    ZipBuilder z;
    FixtureEntry e = Entry("word/document.xml", TextData(700, 32));
    e.zip64Sizes = true;
    z.AddEntry(e);
    const Bytes file = z.Finish();
    testsupport::ScratchDir dir;
    const ScanOutcome outcome = RunScan(dir.path(), file);
    ASSERT_TRUE(outcome.result);
    const Bytes& out = outcome.output;
    // The local header carries a 20-byte ZIP64 extra field: a 4-byte tag and length followed by
    // two 8-byte sizes.
    const std::size_t record = 30 + e.name.size() + 20 + 700;
    ASSERT_EQ(Get32(out, record), 0x02014B50u);
    EXPECT_EQ(Get32(out, record + 20), 700u);
    EXPECT_EQ(Get32(out, record + 24), 0xFFFFFFFFu);
    // The record's extra field is 48 bytes: a 36-byte NTFS block (tag 0x000A, length 32) and a
    // 12-byte ZIP64 block (tag 1, length 8). The uncompressed size field is 0xFFFFFFFF, and the
    // 64-bit size, 700, is placed in the ZIP64 block.
    ASSERT_EQ(Get16(out, record + 30), 48);
    const std::size_t extra = record + 46 + e.name.size();
    EXPECT_EQ(Get16(out, extra), 0x000A);
    EXPECT_EQ(Get16(out, extra + 2), 32);
    EXPECT_EQ(Get16(out, extra + 8), 1);
    EXPECT_EQ(Get16(out, extra + 10), 24);
    // The NTFS block's three timestamps, in attribute 1 with 24 bytes, are all zero.
    for (std::size_t i = 12; i < 36; ++i)
        EXPECT_EQ(out[extra + i], 0) << "time byte " << i;
    EXPECT_EQ(Get16(out, extra + 36), 0x0001);
    EXPECT_EQ(Get16(out, extra + 38), 8);
    EXPECT_EQ(Get64(out, extra + 40), 700u);
}

TEST(PackageScan, SixtyFiveThousandEntriesBringTheZip64EndRecords)
{
    ZipBuilder z;
    // Ten entries more than a 16-bit count can hold force the ZIP64 end records.
    const std::size_t count = 65536 + 10;
    char name[16];
    for (std::size_t i = 0; i < count; ++i) {
        // The names run from e000000 to e065545, which fit the 16-byte buffer.
        std::snprintf(name, sizeof name, "e%06zu", i);
        z.AddEntry(Entry(name, {static_cast<std::uint8_t>('a' + i % 26)}));
    }
    const Bytes file = z.Finish();
    testsupport::ScratchDir dir;
    const ScanOutcome outcome = RunScan(dir.path(), file);
    ASSERT_TRUE(outcome.result);
    const ReferenceResult reference = ReferenceRebuild(file);
    EXPECT_TRUE(outcome.output == reference.package);
    EXPECT_EQ(outcome.progress, reference.progress);

    const Bytes& out = outcome.output;
    // Counting back from the 22-byte end record, the 20-byte ZIP64 locator ends at `end`, and the
    // 56-byte ZIP64 end record starts 76 bytes before `end`.
    const std::size_t end = out.size() - 22;
    EXPECT_EQ(Get32(out, end), 0x06054B50u);
    EXPECT_EQ(Get16(out, end + 8), 0xFFFF);
    EXPECT_EQ(Get32(out, end - 20), 0x07064B50u);
    EXPECT_EQ(Get32(out, end - 76), 0x06064B50u);
    // Offset 24 of the ZIP64 end record holds the entry count, and offset 8 of the locator points
    // back at that record.
    EXPECT_EQ(Get64(out, end - 76 + 24), count);
    EXPECT_EQ(Get64(out, end - 20 + 8), end - 76);

    std::string testLine;
    const auto names = ReaderNames(dir / kRebuiltPackageName, testLine);
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(testLine, "TEST None");
}

TEST(PackageScan, CancellingLeavesNoOutput)
{
    ZipBuilder z;
    z.AddEntry(Entry("first.xml", TextData(100, 33)));
    z.AddEntry(Entry("big.bin", RandomBytes(900000, 34)));
    z.AddBytes(Filler(400000));
    z.AddEntry(Entry("last.xml", TextData(100, 35)));
    const Bytes file = z.Finish();
    struct CancelCase {
        const char* label;
        std::int32_t initialFlag;
        std::size_t clearAfterReport;  // 0: never
    };
    // Each case stops the run at a different point: a running flag of 0 stops it before the walk,
    // and otherwise the flag is cleared when the given progress report is reached.
    const CancelCase cases[] = {
        {"before the walk", 0, 0},
        {"while skipping garbage after an entry", 1, 1},
        {"in the middle of a long entry", 1, 2},
        {"after the last entry", 1, 5},
    };
    testsupport::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScanOutcome outcome = RunScan(
            dir.path(), file,
            [&](std::size_t report, std::atomic<std::int32_t>& running) {
                if (c.clearAfterReport != 0 && report == c.clearAfterReport)
                    running = 0;
            },
            c.initialFlag);
        // Every kind of cancelling must end in failure, with no rebuilt package on disk and the
        // input untouched.
        EXPECT_FALSE(outcome.result);
        EXPECT_FALSE(outcome.outputExists);
        EXPECT_TRUE(outcome.inputUnchanged);
    }
}

TEST(PackageScan, RefusesMissingInputAndExistingOutput)
{
    testsupport::ScratchDir dir;
    const auto input = dir / kPackageCopyName;
    const auto output = dir / kRebuiltPackageName;
    const auto elsewhere = dir / "elsewhere.bin";
    // The package is built from no entries, which is 22 bytes, so `elsewhere` holding it never
    // matches the size of `keep`.
    const Bytes package = ZipBuilder().Finish();
    const Bytes keep = {1, 2, 3};
    // The flag stays at 1 throughout, so any failure here comes from the files themselves rather
    // than from cancelling.
    std::atomic<std::int32_t> running{1};
    struct Case {
        const char* label;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no package copy", [] {}},
        {"package copy is a folder", [&] { std::filesystem::create_directory(input); }},
        {"package copy is a link",
         [&] {
             testsupport::WriteFileBytes(elsewhere, package);
             std::filesystem::create_symlink(elsewhere, input);
         }},
        {"output already there",
         [&] {
             testsupport::WriteFileBytes(input, package);
             testsupport::WriteFileBytes(output, keep);
         }},
        {"output name is a link",
         [&] {
             testsupport::WriteFileBytes(input, package);
             testsupport::WriteFileBytes(elsewhere, keep);
             std::filesystem::create_symlink(elsewhere, output);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The paths are cleared before every case, so each case starts only with what its own
        // prepare step makes.
        std::filesystem::remove_all(input);
        std::filesystem::remove_all(output);
        std::filesystem::remove_all(elsewhere);
        c.prepare();
        // symlink_status makes a link on the output name count as present even though the link
        // itself is not followed.
        const bool outputBefore = std::filesystem::exists(std::filesystem::symlink_status(output));
        CDocxRecoveryEngine engine(dir.path(), running, {});
        EXPECT_FALSE(engine.ScanPackage());
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(output)), outputBefore);
        // The contents of `elsewhere` are only compared when they are the 3 bytes of `keep`, which
        // is the case where the output name links to them.
        if (std::filesystem::exists(elsewhere) && std::filesystem::file_size(elsewhere) == keep.size()) {
            EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), keep);
        }
        // An output file that was already there must keep its bytes; a link is checked through
        // `elsewhere` instead.
        if (outputBefore && !std::filesystem::is_symlink(output)) {
            EXPECT_EQ(testsupport::ReadFileBytes(output), keep);
        }
    }
}

namespace {

// Runs in a child process: writes past `limit` bytes fail as on a full disk.
// Exits 0 when the scan failed and left no output.
[[noreturn]] void ScanWithFileSizeLimit(const std::filesystem::path& folder, rlim_t limit)
{
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // process, which is how a full disk behaves.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(folder, running, {});
    const bool ok = engine.ScanPackage();
    const bool left = std::filesystem::exists(folder / kRebuiltPackageName);
    // Exit code 1 means the scan reported success and 2 means it failed but left output; only 0
    // passes.
    std::exit(ok ? 1 : left ? 2 : 0);
}

}  // namespace

TEST(PackageScanDeathTest, AFailedWriteIsAFailureAndLeavesNoOutput)
{
    // The threadsafe style runs the child in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZipBuilder z;
    // The entry's 200000 random bytes are far more than the 65536-byte limit the child sets, so
    // writing the rebuilt package must fail.
    z.AddEntry(Entry("word/media/big.bin", RandomBytes(200000, 36)));
    const Bytes file = z.Finish();
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / kPackageCopyName, file);
    EXPECT_EXIT(ScanWithFileSizeLimit(dir.path(), 65536), testing::ExitedWithCode(0), "");
}
