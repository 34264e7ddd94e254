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

// Each header that claims a descriptor is rejected and the scan moves on by
// one byte; the search for the descriptor used to start afresh at every
// header and read the rest of the chunk again, so the scan took time
// quadratic in the number of headers in a chunk: 45 s for 2.7 MB under the
// sanitizers, where the same bytes without the descriptor flag are copied
// whole in about a second. The time itself is the fuzz target's to watch
// (its per-input time limit); here the packed headers must all be rejected
// and the same bytes without the flag copied whole.
TEST(PackageScanRegression, HeadersSharingOneFarDescriptorAreAllRejected)
{
    constexpr std::size_t kChunks = 8;
    const auto plain = RunScan(PackedHeaders(kChunks, 0));
    ASSERT_TRUE(plain.result);
    const auto scan = RunScan(PackedHeaders(kChunks, 0x0008));
    ASSERT_TRUE(scan.result);
    // No entry fits: the rebuilt package is the end record alone.
    ASSERT_EQ(scan.output.size(), 22u);
    EXPECT_EQ(Get32(scan.output, 0), 0x06054B50u);
    EXPECT_EQ(Get16(scan.output, 10), 0);
    ASSERT_GE(plain.output.size(), 22u);
    EXPECT_GT(Get16(plain.output, plain.output.size() - 22 + 10), 0) << "without the flag the headers are copied";
}

// The descriptor found for a rejected header serves a later header in the
// same chunk (here one inside the first one's name), and a descriptor the
// scan has passed is never used again.
TEST(PackageScanRegression, AFoundDescriptorServesLaterHeadersUntilPassed)
{
    Bytes package;
    // Header 1 at 0: a name of 165 bytes that holds header 2 at 40; with the
    // descriptor's size of 10 it would end past the file.
    PutDescriptorHeader(package, 165);
    package.resize(40, 'n');
    PutDescriptorHeader(package, 1);  // header 2 at 40
    package.push_back('b');
    package.resize(package.size() + 10, 'd');  // its 10 bytes of data
    const std::size_t firstDescriptor = package.size();
    PutDescriptor(package, 0x11111111, 10);
    // Header 3 behind the first descriptor, with a descriptor of its own.
    PutDescriptorHeader(package, 1);
    package.push_back('c');
    package.resize(package.size() + 3, 'e');
    PutDescriptor(package, 0x22222222, 3);
    package.resize(200, 0);
    ASSERT_EQ(firstDescriptor, 81u);
    ASSERT_LT(30u + 165u, package.size());        // header 1 alone fits...
    ASSERT_GE(30u + 165u + 10u, package.size());  // ...with its data it does not

    const auto scan = RunScan(package);
    ASSERT_TRUE(scan.result);
    const auto& out = scan.output;
    ASSERT_GE(out.size(), 22u);
    const std::size_t end = out.size() - 22;
    ASSERT_EQ(Get16(out, end + 10), 2) << "entries: header 2 and header 3";
    const std::size_t directory = Get32(out, end + 16);
    ASSERT_EQ(directory, (31u + 10u) + (31u + 3u));
    // Header 2 with the first descriptor's values, copied first.
    EXPECT_EQ(Get32(out, directory + 16), 0x11111111u);
    EXPECT_EQ(Get32(out, directory + 20), 10u);
    EXPECT_EQ(Get32(out, directory + 42), 0u);
    EXPECT_EQ(out[30], 'b');
    // Header 3 with its own descriptor, behind it.
    const std::size_t second = directory + 46 + 1;
    EXPECT_EQ(Get32(out, second + 16), 0x22222222u);
    EXPECT_EQ(Get32(out, second + 20), 3u);
    EXPECT_EQ(Get32(out, second + 42), 41u);
    EXPECT_EQ(Get32(out, 41), 0x04034B50u);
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
