/*
 * Checks CarveStreams, which takes a raw image and returns byte ranges for WordDocument, a table
 * stream and a data stream, or no value when the image is too short or cbMac leaves no room. In
 * the cases below, WordDocument starts at 512 and spans cbMac rounded up to whole sectors. The
 * table starts at the first later sector carrying a signature at byte 4, close by or, further out,
 * confirmed by its CLX, and the data range fills the gap before it. An optional atomic flag can
 * stop the search, and a fuzz run checks that every range stays within the image.
 */
#include "docengine/StreamCarver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "ImageBuilder.h"

using testsupport::ImageBuilder;

namespace {

// These are the two four-byte signatures the table search matches at byte 4 of a sector. Only
// kSigLater produces a data range when found in the sector directly after WordDocument.
constexpr std::uint8_t kSig97[] = {0x0A, 0x00, 0x01, 0x00};
constexpr std::uint8_t kSigLater[] = {0x12, 0x00, 0x01, 0x00};

// The length is floor(cbMac / 512) + 1 sectors, so an exact multiple still gains a sector: 512
// gives 1024, 1024 gives 1536, 0 gives 512.
TEST(CarveStreams, RoundsCbMacUpToTheNextWholeSector)
{
    struct Case {
        std::uint32_t cbMac;
        std::uint64_t expectedLength;
    };
    for (const Case& c : {Case{1024, 1536}, Case{1025, 1536}, Case{0, 512}, Case{511, 512}, Case{512, 1024},
                          Case{1535, 1536}}) {
        SCOPED_TRACE(c.cbMac);
        ImageBuilder builder(16384);
        builder.CompoundHeader().CbMac(c.cbMac);
        const auto streams = CarveStreams(builder.bytes());
        ASSERT_TRUE(streams);
        EXPECT_EQ(streams->wordDocument, (ByteRange{512, c.expectedLength}));
    }
}

// In a 4096-byte image, cbMac 3583 gives 3584 bytes ending exactly at the end and passes, while
// 3584 and 4095 both give 4096 bytes ending a full sector past it and fail. cbMac is read from
// bytes 576 to 579, so 579 bytes fail even with cbMac 0 and 580 suffice.
TEST(CarveStreams, FailsWhenTheWordDocumentRangeReachesTheFileSize)
{
    struct Case {
        std::size_t size;
        std::uint32_t cbMac;
        bool expected;
    };
    for (const Case& c : {Case{4096, 3584, false}, Case{4096, 4095, false}, Case{4096, 0xFFFFFFFF, false},
                          Case{4096, 3583, true}, Case{579, 0, false}, Case{580, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " cbMac " << c.cbMac);
        // Built at least 580 bytes long so CbMac can be written, then cut to the case's size.
        ImageBuilder builder(std::max<std::size_t>(c.size, 580));
        builder.CbMac(c.cbMac);
        std::vector<std::uint8_t> image = builder.bytes();
        image.resize(c.size);
        EXPECT_EQ(CarveStreams(image).has_value(), c.expected);
    }
}

TEST(CarveStreams, CutsAWordDocumentRangeThatRunsPastTheEndAtTheEnd)
{
    ImageBuilder builder(4000);
    builder.CbMac(3500);  // a range of 3584 bytes from 512 would end at 4096
    const auto streams = CarveStreams(builder.bytes());
    ASSERT_TRUE(streams);
    // The 3584-byte range is cut to 3488 bytes so it ends at the image's last byte.
    EXPECT_EQ(streams->wordDocument.offset + streams->wordDocument.length, 4000u);
    // Nothing follows WordDocument, so no sector is left to carry a table signature.
    EXPECT_FALSE(streams->table);
}

// cbMac 4000 gives a WordDocument of 4096 bytes ending at B = 4608; with
// 8192 bytes behind it the near search covers R = 8192 - 4608 = 3584 bytes,
// i.e. sectors 0 to 6 after B. Beyond them a sector counts only when the
// FIB's CLX (at fcClx 0x100 in the table stream) is found there.
struct SignatureCase {
    const char* what;
    long sector;  // -1: no signature
    const std::uint8_t* signature;
    // Offset of the signature inside its sector; only offset 4 is matched.
    std::size_t byteInSector;
    std::uint8_t clxByte;  // at table start + fcClx; 0: none
    // Whether a table range and a data range are expected in the result.
    bool expectTable, expectData;
};

TEST(CarveStreams, StartsTheTableStreamAtTheFirstSignedSector)
{
    // kB is 512 plus the 4096 bytes that cbMac 4000 rounds to, and the image holds 16 sectors
    // behind it.
    constexpr std::uint64_t kB = 4608, kSize = kB + 8192;
    const SignatureCase cases[] = {
        {"later signature right after WordDocument", 0, kSigLater, 4, 0, true, true},
        {"Word 97 signature right after WordDocument", 0, kSig97, 4, 0, true, false},
        {"Word 97 signature behind a Data range", 2, kSig97, 4, 0, true, true},
        {"later signature behind a Data range", 3, kSigLater, 4, 0, true, true},
        {"last sector of the near window", 6, kSigLater, 4, 0, true, true},
        {"beyond the window without a CLX", 7, kSigLater, 4, 0, false, false},
        {"beyond the window, CLX starting with a property run", 7, kSigLater, 4, 0x01, true, true},
        {"far beyond the window, CLX starting with the piece table", 12, kSig97, 4, 0x02, true, true},
        {"beyond the window, something else where the CLX belongs", 9, kSigLater, 4, 0x03, false, false},
        {"signature at byte 0, not 4", 1, kSigLater, 0, 0, false, false},
        {"no signature", -1, kSigLater, 4, 0, false, false},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder builder(kSize);
        // Puts 0x100 at FIB offset 0x1A2 (the fcClx the comment above relies on) and 0x20 at
        // 0x1A6.
        builder.CompoundHeader().CbMac(4000).Le32(512 + 0x1A2, 0x100).Le32(512 + 0x1A6, 0x20);
        if (c.sector >= 0) {
            const std::size_t sectorStart = kB + std::size_t(c.sector) * 512;
            builder.Bytes(sectorStart + c.byteInSector, {c.signature[0], c.signature[1], c.signature[2], c.signature[3]});
            // Written at the sector start plus fcClx, where a table beginning in this sector keeps
            // its CLX.
            if (c.clxByte)
                builder.Bytes(sectorStart + 0x100, {c.clxByte});
        }
        const auto streams = CarveStreams(builder.bytes());
        ASSERT_TRUE(streams);
        EXPECT_EQ(streams->wordDocument, (ByteRange{512, kB - 512}));
        EXPECT_FALSE(streams->cancelled);
        ASSERT_EQ(streams->table.has_value(), c.expectTable);
        ASSERT_EQ(streams->data.has_value(), c.expectData);
        if (c.expectTable) {
            const std::uint64_t tableStart = kB + std::uint64_t(c.sector) * 512;
            // The table runs from its signed sector to the image's end.
            EXPECT_EQ(*streams->table, (ByteRange{tableStart, kSize - tableStart}));
        }
        if (c.expectData) {
            // Data covers the sectors between WordDocument's end and the table. For kSigLater in
            // sector 0 that is an empty range at kB, yet it is still present.
            EXPECT_EQ(*streams->data, (ByteRange{kB, std::uint64_t(c.sector) * 512}));
        }
    }
}

TEST(CarveStreams, TheFirstOfTwoSignedSectorsWins)
{
    ImageBuilder builder(4608 + 8192);
    // Signed sectors 1 and 3 after WordDocument: the table starts at the earlier one, 4608 + 512,
    // whichever signature each carries.
    builder.CbMac(4000).Bytes(4608 + 512 + 4, {0x12, 0, 1, 0}).Bytes(4608 + 3 * 512 + 4, {0x0A, 0, 1, 0});
    const auto streams = CarveStreams(builder.bytes());
    ASSERT_TRUE(streams && streams->table);
    EXPECT_EQ(streams->table->offset, 4608u + 512);
}

TEST(CarveStreams, TheSearchStopsWhenTheJobIsCancelled)
{
    ImageBuilder builder(4608 + 8192);
    builder.CbMac(4000).Bytes(4608 + 2 * 512 + 4, {0x12, 0, 1, 0});
    // A flag reading 0 stops the search. A result is still returned, marked cancelled and without
    // a table; at 1 the same image yields its table.
    std::atomic<std::int32_t> running{0};
    const auto stopped = CarveStreams(builder.bytes(), &running);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_FALSE(stopped->table);

    running = 1;
    const auto going = CarveStreams(builder.bytes(), &running);
    ASSERT_TRUE(going);
    EXPECT_FALSE(going->cancelled);
    EXPECT_TRUE(going->table);
}

// Whatever cbMac and the signatures say, every range stays inside the image.
TEST(CarveStreams, RangesOfGarbageImagesStayInsideTheImage)
{
    // The seed is fixed so failures repeat. Sizes run up to 19999 bytes, some below the 580 a
    // result needs.
    std::mt19937 random(4711);
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = random() % 20000;
        std::vector<std::uint8_t> image(size);
        for (auto& byte : image)
            byte = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : random() % 19);
        // Half the rounds store a cbMac below the image size, so a result is more likely and the
        // signature search actually runs.
        if (size >= 580 && round % 2 == 0) {
            const std::uint32_t cbMac = static_cast<std::uint32_t>(random() % size);
            for (int i = 0; i < 4; ++i)
                image[576 + i] = static_cast<std::uint8_t>(cbMac >> (8 * i));
        }
        const auto streams = CarveStreams(image);
        if (!streams)
            continue;
        // Written as length <= size - offset so a huge length cannot wrap the sum past the check.
        auto inside = [&](const ByteRange& r) { return r.offset <= size && r.length <= size - r.offset; };
        EXPECT_TRUE(inside(streams->wordDocument));
        if (streams->data) {
            EXPECT_TRUE(inside(*streams->data));
        }
        if (streams->table) {
            EXPECT_TRUE(inside(*streams->table));
            // A table range, whenever present, reaches exactly to the image's end.
            EXPECT_EQ(streams->table->offset + streams->table->length, size);
        }
    }
}

}  // namespace
