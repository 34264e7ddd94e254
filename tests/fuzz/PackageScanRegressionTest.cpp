// Package scan inputs found by fuzzing and by the scaling benchmark.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docxengine/DocxRecoveryEngine.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A local header that says its sizes follow in a data descriptor.
void PutDescriptorHeader(Bytes& b, std::uint16_t nameLength, std::uint16_t flags = 0x0008)
{
    Put32(b, 0x04034B50);
    Put16(b, 20);  // version
    Put16(b, flags);
    Put16(b, 0);       // stored
    Put32(b, 0);       // time, date
    Put32(b, 0);       // CRC-32
    Put32(b, 0);       // compressed size
    Put32(b, 0);       // uncompressed size
    Put16(b, nameLength);
    Put16(b, 0);
}

void PutDescriptor(Bytes& b, std::uint32_t crc, std::uint32_t size)
{
    Put32(b, 0x08074B50);
    Put32(b, crc);
    Put32(b, size);
    Put32(b, size);
}

struct Scan {
    bool result = false;
    Bytes output;
};

Scan RunScan(const Bytes& package)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / kPackageCopyName, package);
    std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(dir.path(), running, [](std::uint64_t, std::uint32_t) {});
    Scan scan;
    scan.result = engine.ScanPackage();
    scan.output = testsupport::ReadFileBytes(dir / kRebuiltPackageName);
    return scan;
}

// Chunks packed with 31-byte headers that may claim a data descriptor, and
// at the end of each chunk one descriptor whose size makes every entry in
// front of it too long.
Bytes PackedHeaders(std::size_t chunks, std::uint16_t flags)
{
    Bytes package;
    constexpr std::size_t kChunk = docx::ChunkWindow::kChunkSize;
    for (std::size_t border = kChunk; border <= chunks * kChunk; border += kChunk) {
        // The search stops at the chunk's end: each chunk gets its own
        // descriptor, and nothing but zeros behind it.
        while (package.size() + 31 + 16 <= border - 64) {
            PutDescriptorHeader(package, 1, flags);
            package.push_back('a');
        }
        PutDescriptor(package, 0, 0x7FFFFFFF);
        package.resize(border, 0);
    }
    package.resize(package.size() + 64, 0);
    return package;
}

}  // namespace

// Chunks packed with headers that claim a data descriptor, and one far
// descriptor per chunk. The search for the descriptor used to start afresh
// at every header and read the rest of the chunk again, so the scan took
// time quadratic in the number of headers in a chunk: 45 s for 2.7 MB under
// the sanitizers. The descriptors are now indexed once per chunk by the
// data start their size implies. The time itself is the fuzz target's to
// watch (its per-input time limit); here: a descriptor whose size places no
// header's data serves none of them, so each header is taken as the plain
// scan takes it (its own sizes, here none), and is kept for the salvage of
// its data.
TEST(PackageScanRegression, HeadersSharingOneFarDescriptorAreServedByNone)
{
    constexpr std::size_t kChunks = 8;
    const auto plain = RunScan(PackedHeaders(kChunks, 0));
    ASSERT_TRUE(plain.result);
    const auto scan = RunScan(PackedHeaders(kChunks, 0x0008));
    ASSERT_TRUE(scan.result);
    ASSERT_GE(plain.output.size(), 22u);
    ASSERT_EQ(scan.output.size(), plain.output.size());
    const std::size_t end = scan.output.size() - 22;
    EXPECT_GT(Get16(plain.output, end + 10), 1000);
    EXPECT_EQ(Get16(scan.output, end + 10), Get16(plain.output, end + 10));
    // no header took the far descriptor's size
    EXPECT_EQ(Get32(scan.output, Get32(scan.output, end + 16) + 20), 0u);
}

// A descriptor belongs to the entry whose data it ends, as its own size
// says: a chance "PK 07 08" inside an entry's data is not its descriptor,
// and the copied header no longer claims one.
TEST(PackageScanRegression, ADescriptorServesTheEntryWhoseDataItEnds)
{
    Bytes package;
    PutDescriptorHeader(package, 1);  // entry A at 0
    package.push_back('a');
    const Bytes dataA = {'d', 'P', 'K', 7, 8, 9, 9, 9, 9, 0x63, 0, 0, 0, 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    package.insert(package.end(), dataA.begin(), dataA.end());
    PutDescriptor(package, 0x11111111, static_cast<std::uint32_t>(dataA.size()));
    PutDescriptorHeader(package, 1);  // entry B
    package.push_back('b');
    package.insert(package.end(), {'x', 'y', 'z'});
    PutDescriptor(package, 0x22222222, 3);
    package.resize(package.size() + 40, 0);

    const auto scan = RunScan(package);
    ASSERT_TRUE(scan.result);
    const auto& out = scan.output;
    ASSERT_GE(out.size(), 22u);
    const std::size_t end = out.size() - 22;
    ASSERT_EQ(Get16(out, end + 10), 2) << "entries A and B";
    const std::size_t directory = Get32(out, end + 16);
    ASSERT_EQ(directory, (31u + dataA.size()) + (31u + 3u));
    // A whole, with its own descriptor's values, and no descriptor claimed
    EXPECT_EQ(Get32(out, directory + 16), 0x11111111u);
    EXPECT_EQ(Get32(out, directory + 20), dataA.size());
    EXPECT_EQ(Get16(out, 6) & 0x0008, 0);
    EXPECT_EQ(Get16(out, directory + 8) & 0x0008, 0);
    EXPECT_TRUE(std::equal(dataA.begin(), dataA.end(), out.begin() + 31));
    // B behind it
    const std::size_t second = directory + 46 + 1;
    EXPECT_EQ(Get32(out, second + 16), 0x22222222u);
    EXPECT_EQ(Get32(out, second + 20), 3u);
    EXPECT_EQ(Get32(out, second + 42), 31u + dataA.size());
    EXPECT_EQ(Get32(out, 31 + dataA.size()), 0x04034B50u);
}

// A package of many tiny entries has a directory bigger than its entries
// (a record is 16 bytes longer than a local header). The directory used to
// be held in memory whole, growing with the package without bound; beyond
// a fixed amount its records now wait in a work file. Across that border
// the rebuilt directory must be complete and in order, and the end record
// must count every entry and place the directory right.
TEST(PackageScanRegression, ADirectoryBeyondTheMemoryLimitIsWrittenWholeAndInOrder)
{
    constexpr std::size_t kNameLength = 40;
    constexpr std::size_t kRecordSize = 46 + kNameLength;
    constexpr std::size_t kEntrySize = 30 + kNameLength + 1;
    constexpr std::size_t kEntries = 3 * CDocxRecoveryEngine::kDirectoryInMemory / kRecordSize + 17;
    Bytes package;
    for (std::size_t i = 0; i < kEntries; ++i) {
        Put32(package, 0x04034B50);
        Put16(package, 20);
        Put16(package, 0);
        Put16(package, 0);  // stored
        Put32(package, 0);
        Put32(package, static_cast<std::uint32_t>(i));  // CRC-32: tells the entries apart
        Put32(package, 1);
        Put32(package, 1);
        Put16(package, kNameLength);
        Put16(package, 0);
        std::string name = "word/media/entry" + std::to_string(i);
        name.resize(kNameLength, '_');
        package.insert(package.end(), name.begin(), name.end());
        package.push_back('x');
    }
    const std::size_t entriesSize = package.size();
    ASSERT_EQ(entriesSize, kEntries * kEntrySize);
    package.resize(entriesSize + 22, 0);  // an entry must end before the file does: a wiped end record

    const auto scan = RunScan(package);
    ASSERT_TRUE(scan.result);
    const auto& out = scan.output;
    ASSERT_EQ(out.size(), entriesSize + kEntries * kRecordSize + 22);
    const std::size_t end = out.size() - 22;
    ASSERT_EQ(Get32(out, end), 0x06054B50u);
    EXPECT_EQ(Get16(out, end + 10), kEntries);
    EXPECT_EQ(Get32(out, end + 12), kEntries * kRecordSize);
    ASSERT_EQ(Get32(out, end + 16), entriesSize);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t record = entriesSize + i * kRecordSize;
        const bool right = Get32(out, record) == 0x02014B50u && Get32(out, record + 16) == i
                           && Get32(out, record + 42) == i * kEntrySize
                           && std::equal(out.begin() + static_cast<std::ptrdiff_t>(record + 46),
                                         out.begin() + static_cast<std::ptrdiff_t>(record + kRecordSize),
                                         package.begin() + static_cast<std::ptrdiff_t>(i * kEntrySize + 30));
        if (!right && wrong++ == 0)
            ADD_FAILURE() << "first wrong record: entry " << i;
    }
    EXPECT_EQ(wrong, 0u);
}
