/*
 * Checks ReadInt on four fixed bytes: both byte orders, 16- and 32-bit widths, reads at an offset,
 * and no value whenever a read does not fit inside the image.
 */
#include "docengine/ReadInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

const std::vector<std::uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78};

TEST(ReadInt, ReadsBothWidthsInBothByteOrders)
{
    struct Case {
        bool bigEndian, wide;
        std::uint32_t expected;
    };
    // Little-endian wide reads 12 34 56 78 as 0x78563412; narrow reads take only the first two
    // bytes.
    for (const Case& c : {Case{true, true, 0x12345678}, Case{false, true, 0x78563412}, Case{true, false, 0x1234},
                          Case{false, false, 0x3412}}) {
        SCOPED_TRACE(testing::Message() << "bigEndian " << c.bigEndian << " wide " << c.wide);
        EXPECT_EQ(ReadInt(kBytes, 0, c.bigEndian, c.wide), c.expected);
    }
}

TEST(ReadInt, ReadsAtAnOffset)
{
    // Offset 2 big-endian reads bytes 56 78, while offset 1 little-endian reads 34 56 as 0x5634.
    EXPECT_EQ(ReadInt(kBytes, 2, true, false), 0x5678u);
    EXPECT_EQ(ReadInt(kBytes, 1, false, false), 0x5634u);
}

TEST(ReadInt, GivesNoValueForAReadThatDoesNotFit)
{
    struct Case {
        std::size_t size;
        std::uint64_t offset;
        bool wide;
    };
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // Near-maximum offsets would wrap if offset plus width were added, and 1 << 32 exceeds any
    // 32-bit offset.
    for (const Case& c : {Case{4, 1, true}, Case{4, 3, false}, Case{4, 4, false}, Case{3, 0, true}, Case{0, 0, false},
                          Case{4, huge, false}, Case{4, huge - 1, true}, Case{4, std::uint64_t{1} << 32, false}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset << " wide " << c.wide);
        // The image covers only the first c.size bytes, so a 3-byte image rejects a wide read at
        // 0.
        const ByteImage image(kBytes.data(), c.size);
        EXPECT_EQ(ReadInt(image, c.offset, true, c.wide), std::nullopt);
        EXPECT_EQ(ReadInt(image, c.offset, false, c.wide), std::nullopt);
    }
}

}  // namespace
