// The records of the rebuilt package, built directly: the extra field chosen
// for each combination of package size, ZIP64 sizes, offset and compressed
// size, the fixed fields of a record, a directory larger than its first
// buffer, and the end records with their overflow rules.
#include <gtest/gtest.h>

#include <string>

#include "ZipFixture.h"
#include "docxengine/CentralDirectory.h"
#include "docxengine/EndRecords.h"

using namespace docxtest;

namespace {

// A local header with its name and extra field, as the scan buffers it.
Bytes LocalHeader(const std::string& name, const Bytes& extra, std::uint16_t flags = 0,
                  std::uint16_t method = 8)
{
    // Each fixed field gets its own value, so a record that took time, date or CRC-32 from the
    // header rather than the entry would show it.
    Bytes h;
    Put32(h, 0x04034B50);
    Put16(h, 0x0014);
    Put16(h, flags);
    Put16(h, method);
    Put16(h, 0x7A3B);  // time
    Put16(h, 0x5921);  // date
    Put32(h, 0xDEADBEEF);
    Put32(h, 0x11111111);
    Put32(h, 0x22222222);
    Put16(h, static_cast<std::uint16_t>(name.size()));
    Put16(h, static_cast<std::uint16_t>(extra.size()));
    h.insert(h.end(), name.begin(), name.end());
    h.insert(h.end(), extra.begin(), extra.end());
    return h;
}

// Padded with zeros to 36 bytes. Every expected extra field that is not a copy of the local one
// starts with this block, so the case lengths are 36, 48, 56 and 64.
Bytes NtfsBlock()
{
    Bytes b = {0x0A, 0x00, 0x20, 0x00, 0, 0, 0, 0, 0x01, 0x00, 0x18, 0x00};
    b.resize(36, 0);
    return b;
}

// Names the value that fills each 8-byte slot of the expected ZIP64 block. The test maps U to the
// uncompressed size, C to the compressed size and O to the output offset, in that order.
enum Value { U, C, O };

// The four flags are the inputs. `copyLocal`, `zip64Values` and `length` are the extra field the
// record must carry.
struct ExtraCase {
    bool large, zip64, largeOffset, largeCompressed;
    bool copyLocal;
    std::vector<Value> zip64Values;  // empty with copyLocal: no block; else NTFS (+ ZIP64 block)
    std::size_t length;
};

}  // namespace

// The sixteen rows cover every combination of the four flags. The rule the table keeps is this.
// Without `large` and without ZIP64 sizes, the local extra is copied as it is. Otherwise the
// record gets the fixed 36-byte block, and a ZIP64 block is added only when it has values. Without
// `large`, that block holds only U. With `large`, it holds U if ZIP64, C if ZIP64 and large
// compressed, and O if the offset is large. For example, all four flags give 36 + 4 + 3 × 8 = 64.
TEST(CentralRecord, ExtraFieldFollowsTheFourConditions)
{
    // Seven bytes that the record copies unchanged when no block has to be written.
    const Bytes localExtra = {0x55, 0xAA, 0x03, 0x00, 1, 2, 3};
    const std::vector<ExtraCase> cases = {
        {false, false, false, false, true, {}, 7},  {false, false, false, true, true, {}, 7},
        {false, false, true, false, true, {}, 7},   {false, false, true, true, true, {}, 7},
        {false, true, false, false, false, {U}, 48}, {false, true, false, true, false, {U}, 48},
        {false, true, true, false, false, {U}, 48},  {false, true, true, true, false, {U}, 48},
        {true, false, false, false, false, {}, 36},  {true, false, false, true, false, {}, 36},
        {true, false, true, false, false, {O}, 48},  {true, false, true, true, false, {O}, 48},
        {true, true, false, false, false, {U}, 48},  {true, true, false, true, false, {U, C}, 56},
        {true, true, true, false, false, {U, O}, 56}, {true, true, true, true, false, {U, C, O}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.large << " Z=" << c.zip64 << " O=" << c.largeOffset
                                        << " C=" << c.largeCompressed);
        docx::EntryInForce entry;
        entry.crc32 = 0x0BADF00D;
        // ZIP64 sizes put the uncompressed size above 32 bits. A large compressed size without
        // ZIP64 is exactly 0xFFFFFFFF, which the 32-bit field writes as the marker value itself.
        entry.uncompressedSize = c.zip64 ? 0x123456789ull : 0x1234;
        entry.compressedSize = c.largeCompressed ? (c.zip64 ? 0x100000007ull : 0xFFFFFFFFull) : 0x4321;
        entry.zip64Sizes = c.zip64;
        entry.largeOffset = c.largeOffset;
        // A large offset lies just past 4 GiB, so only the ZIP64 block can hold it.
        entry.outputOffset = c.largeOffset ? 0x100000010ull : 0x100;
        const std::string name = "word/media/image1.png";
        const Bytes header = LocalHeader(name, localExtra);

        docx::CentralDirectory directory;
        ASSERT_TRUE(directory.Append(header, entry, c.large));
        // The directory holds only this one record, so all its bytes are the record.
        const Bytes record(directory.Bytes().begin(), directory.Bytes().end());

        Bytes expected;
        if (c.copyLocal) {
            expected = localExtra;
        } else {
            expected = NtfsBlock();
            if (!c.zip64Values.empty()) {
                // ZIP64 extended information block: tag 1, then 8 bytes of length for each value.
                Put16(expected, 0x0001);
                Put16(expected, static_cast<std::uint16_t>(8 * c.zip64Values.size()));
                for (Value v : c.zip64Values)
                    Put64(expected, v == U ? entry.uncompressedSize
                                           : v == C ? entry.compressedSize : entry.outputOffset);
            }
        }
        ASSERT_EQ(expected.size(), c.length);
        ASSERT_EQ(record.size(), 46 + name.size() + c.length);
        // The extra field length sits at offset 30 of the 46-byte fixed part.
        EXPECT_EQ(Get16(record, 30), c.length);
        EXPECT_EQ(Bytes(record.begin() + 46 + static_cast<std::ptrdiff_t>(name.size()), record.end()), expected);
        // The compressed size, uncompressed size and local header offset fields read 0xFFFFFFFF
        // exactly when their flag is set, even in rows where no ZIP64 block carries the value.
        EXPECT_EQ(Get32(record, 20), c.largeCompressed ? 0xFFFFFFFFu : entry.compressedSize);
        EXPECT_EQ(Get32(record, 24), c.zip64 ? 0xFFFFFFFFu : entry.uncompressedSize);
        EXPECT_EQ(Get32(record, 42), c.largeOffset ? 0xFFFFFFFFu : entry.outputOffset);
    }
}

// The local header passed in has flags 0x0808 and method 8. The entry passed in has its own CRC-32
// and sizes, which must win over the header's.
TEST(CentralRecord, FixedFieldsComeFromTheLocalHeaderAndTheValuesInForce)
{
    const std::string name = "word/document.xml";
    const Bytes extra = {9, 8, 7, 6};
    const Bytes header = LocalHeader(name, extra, 0x0808, 8);
    docx::EntryInForce entry;
    entry.crc32 = 0xCAFEBABE;
    entry.compressedSize = 777;
    entry.uncompressedSize = 4096;
    entry.outputOffset = 0;
    docx::CentralDirectory directory;
    ASSERT_TRUE(directory.Append(header, entry, false));
    const Bytes r(directory.Bytes().begin(), directory.Bytes().end());

    ASSERT_EQ(r.size(), 46 + name.size() + extra.size());
    EXPECT_EQ(Get32(r, 0), 0x02014B50u);
    EXPECT_EQ(Get16(r, 4), 0x0014);  // version made by: the version needed
    EXPECT_EQ(Get16(r, 6), 0x0014);
    EXPECT_EQ(Get16(r, 8), 0x0808);  // bit 3 stays
    EXPECT_EQ(Get16(r, 10), 8);
    EXPECT_EQ(Get16(r, 12), 0x7A3B);
    EXPECT_EQ(Get16(r, 14), 0x5921);
    EXPECT_EQ(Get32(r, 16), entry.crc32);  // not the header's 0xDEADBEEF
    EXPECT_EQ(Get32(r, 20), 777u);
    EXPECT_EQ(Get32(r, 24), 4096u);
    EXPECT_EQ(Get16(r, 28), name.size());
    EXPECT_EQ(Get16(r, 30), extra.size());
    // Comment length, disk number and internal attributes are always written as zero.
    EXPECT_EQ(Get16(r, 32), 0);
    EXPECT_EQ(Get16(r, 34), 0);
    EXPECT_EQ(Get16(r, 36), 0);
    // External attributes are set to 0x20 whatever the header holds.
    EXPECT_EQ(Get32(r, 38), 0x20u);
    EXPECT_EQ(Get32(r, 42), 0u);
    EXPECT_EQ(std::string(r.begin() + 46, r.begin() + 46 + static_cast<std::ptrdiff_t>(name.size())), name);
    EXPECT_EQ(directory.EntryCount(), 1u);
}

// The first header lacks one byte of the extra it declares. Twenty-nine bytes is one short of a
// local header's fixed part. A refused Append must leave the directory empty.
TEST(CentralRecord, HeaderShorterThanItsLengthsIsRefused)
{
    Bytes header = LocalHeader("name.xml", {1, 2, 3});
    header.pop_back();
    docx::CentralDirectory directory;
    EXPECT_FALSE(directory.Append(header, {}, false));
    EXPECT_FALSE(directory.Append(Bytes(29, 0), {}, false));
    EXPECT_EQ(directory.Size(), 0u);
    EXPECT_EQ(directory.EntryCount(), 0u);
}

// Twenty thousand records with long names push the buffer past its initial capacity. The offsets
// step as a package of bare local headers would: 30 + name + compressed size.
TEST(CentralDirectory, GrowsBeyondItsFirstBufferAndKeepsEveryRecord)
{
    docx::CentralDirectory directory;
    const std::size_t count = 20000;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "word/media/picture-with-a-long-name-" + std::to_string(i) + ".png";
        docx::EntryInForce entry;
        entry.compressedSize = 100 + i;
        entry.uncompressedSize = 200 + i;
        entry.outputOffset = offset;
        ASSERT_TRUE(directory.Append(LocalHeader(name, {}), entry, false));
        offset += 30 + name.size() + entry.compressedSize;
    }
    ASSERT_GT(directory.Size(), docx::CentralDirectory::kInitialCapacity);
    const Bytes all(directory.Bytes().begin(), directory.Bytes().end());
    std::size_t at = 0;
    std::uint64_t expectedOffset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(Get32(all, at), 0x02014B50u) << "record " << i;
        const std::size_t n = Get16(all, at + 28);
        EXPECT_EQ(Get32(all, at + 42), expectedOffset);
        EXPECT_EQ(Get32(all, at + 20), 100 + i);
        expectedOffset += 30 + n + 100 + i;
        // Each step moves by the record's own lengths. Ending exactly at the buffer's size shows
        // that no record was lost or cut while the buffer grew.
        at += 46 + n + Get16(all, at + 30);
    }
    EXPECT_EQ(at, all.size());
    EXPECT_EQ(directory.EntryCount(), count);
}

// The first three fields are the inputs. The rest are whether ZIP64 end records are needed and
// what the classic end record's fields must read.
struct EndCase {
    std::uint64_t count, size, offset;
    bool zip64;
    std::uint16_t countField;
    std::uint32_t sizeField, offsetField;
};

// Each limit is checked one below and at the value. A count of 65535 fits and 65536 does not. A
// size or offset of 0xFFFFFFFE fits and 0xFFFFFFFF does not, although the field shows the same
// bytes. Only the field that overflows is saturated.
TEST(EndRecords, OverflowingValuesBringTheZip64Records)
{
    const std::uint64_t big = 5ull << 30;
    const std::vector<EndCase> cases = {
        {0, 0, 0, false, 0, 0, 0},
        {1, 63, 1234, false, 1, 63, 1234},
        {65535, 5000000, 70000000, false, 0xFFFF, 5000000, 70000000},
        {65536, 5000000, 70000000, true, 0xFFFF, 5000000, 70000000},
        {10, 0xFFFFFFFEull, 5, false, 10, 0xFFFFFFFEu, 5},
        {10, 0xFFFFFFFFull, 5, true, 10, 0xFFFFFFFFu, 5},
        {10, 100, 0xFFFFFFFEull, false, 10, 100, 0xFFFFFFFEu},
        {10, 100, 0xFFFFFFFFull, true, 10, 100, 0xFFFFFFFFu},
        {70000, big, big, true, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " size " << c.size << " offset " << c.offset);
        EXPECT_EQ(docx::NeedsZip64End(c.count, c.size, c.offset), c.zip64);
        const auto a = docx::BuildEndRecord(c.count, c.size, c.offset);
        const Bytes r(a.begin(), a.end());
        EXPECT_EQ(Get32(r, 0), 0x06054B50u);
        // Disk numbers are zero: a package is one file.
        EXPECT_EQ(Get16(r, 4), 0);
        EXPECT_EQ(Get16(r, 6), 0);
        EXPECT_EQ(Get16(r, 8), c.countField);
        EXPECT_EQ(Get16(r, 10), c.countField);
        EXPECT_EQ(Get32(r, 12), c.sizeField);
        EXPECT_EQ(Get32(r, 16), c.offsetField);
        EXPECT_EQ(Get16(r, 20), 0);
    }
}

TEST(EndRecords, Zip64EndRecordAndLocatorCarryTheFullValues)
{
    // The offset is 5 GiB + 17, so it needs the 64-bit field.
    const std::uint64_t count = 70000, size = 3000000, offset = (5ull << 30) + 17;
    const auto a = docx::BuildZip64EndRecord({0x2D, 0x00}, count, size, offset);
    const Bytes r(a.begin(), a.end());
    ASSERT_EQ(r.size(), 56u);
    EXPECT_EQ(Get32(r, 0), 0x06064B50u);
    // The record's size excludes its own signature and size field: 56 − 12 = 44.
    EXPECT_EQ(Get64(r, 4), 44u);
    // The two version bytes given are written into both version fields.
    EXPECT_EQ(Get16(r, 12), 0x002D);
    EXPECT_EQ(Get16(r, 14), 0x002D);
    EXPECT_EQ(Get32(r, 16), 0u);
    EXPECT_EQ(Get32(r, 20), 0u);
    EXPECT_EQ(Get64(r, 24), count);
    EXPECT_EQ(Get64(r, 32), count);
    EXPECT_EQ(Get64(r, 40), size);
    EXPECT_EQ(Get64(r, 48), offset);

    // The locator points just past the directory, where the ZIP64 end record is written.
    const auto b = docx::BuildZip64Locator(offset + size);
    const Bytes l(b.begin(), b.end());
    ASSERT_EQ(l.size(), 20u);
    EXPECT_EQ(Get32(l, 0), 0x07064B50u);
    EXPECT_EQ(Get32(l, 4), 0u);
    EXPECT_EQ(Get64(l, 8), offset + size);
    // Total number of disks: one.
    EXPECT_EQ(Get32(l, 16), 1u);
}
