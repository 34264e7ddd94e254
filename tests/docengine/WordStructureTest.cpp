/*
 * Tests four checks on a damaged Word image. CheckCompoundHeader and CheckFib return 1 or 0 and
 * fill WordHeaderInfo, DamagedFileInfo and DocEngineFlags; the header test shows a failing call
 * leaves its fields as they were. TextStartSector answers sector 3 or 5, and ConfirmTextEnd
 * accepts a text length only when the bytes after it and the space behind it fit. Most tests build
 * a valid image and then break one field or cut the image short. A final fuzz run feeds every
 * check random bytes at sizes around the fields they read.
 */
#include "docengine/WordStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "ImageBuilder.h"

using testsupport::ImageBuilder;

namespace {

// Sentinel stored before a check, so a failing call can be shown to have left the field unwritten.
constexpr std::uint16_t kUntouched16 = 0x7777;

// Copies the first size bytes; size must not exceed bytes.size().
std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// Only minor version 0x3E or 0x3B with sector shift 9 or 6 passes. Sizes 7, 25, 31 and 32 cut the
// image inside the 8-byte signature, inside the minor version at 24..25, inside the sector shift
// at 30..31, and just after it, so 32 bytes are enough.
TEST(CheckCompoundHeader, AcceptsWordsHeadersAndRejectsOthers)
{
    struct Case {
        const char* what;
        std::uint16_t minor, shift;
        bool goodSignature;
        std::size_t size;
        int expected;
    };
    const Case cases[] = {
        {"minor 0x3E, 512-byte sectors", 0x3E, 9, true, 512, 1},
        {"minor 0x3B, 64-byte sectors", 0x3B, 6, true, 512, 1},
        {"shift 12 (version 4)", 0x3E, 12, true, 512, 0},
        {"shift 10", 0x3E, 10, true, 512, 0},
        {"minor 0x3C", 0x3C, 9, true, 512, 0},
        {"broken signature", 0x3E, 9, false, 512, 0},
        {"image ends inside the signature", 0x3E, 9, true, 7, 0},
        {"image ends inside the minor version", 0x3E, 9, true, 25, 0},
        {"image ends inside the sector shift", 0x3E, 9, true, 31, 0},
        {"image holds exactly the fields read", 0x3E, 9, true, 32, 1},
        {"empty image", 0x3E, 9, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder builder(512);
        builder.CompoundHeader(c.minor, c.shift);
        if (!c.goodSignature)
            builder.Bytes(7, {0xE0});
        const auto image = Prefix(builder, c.size);
        WordHeaderInfo header;
        header.minorVersion = kUntouched16;
        DamagedFileInfo fileInfo;
        fileInfo.sectorSize = kUntouched16;

        EXPECT_EQ(CheckCompoundHeader(image, header, fileInfo), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(header.minorVersion, c.minor);
            // The sector size is 1 << shift: 512 for shift 9, 64 for shift 6.
            EXPECT_EQ(fileInfo.sectorSize, 1u << c.shift);
        } else {
            EXPECT_EQ(header.minorVersion, kUntouched16);
            EXPECT_EQ(fileInfo.sectorSize, kUntouched16);
        }
    }
}

// csw sits at 544, cslw at 574, and the eight counts from 588 to 619. The FIB passes with csw 14
// and cslw 22 while the counts' sum stays at or below the file size. The sum does not wrap at 32
// bits, so 0xFFFFFFFF plus 2 fails rather than passing as 1.
TEST(CheckFib, AcceptsTheWord97ShapeWhileTheCountsFitTheFile)
{
    constexpr std::uint32_t kSize = 4096;
    constexpr std::uint32_t kMax = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::uint16_t csw, cslw;
        std::array<std::uint32_t, 8> counts;
        std::size_t size;
        int expected;
    };
    const Case cases[] = {
        {"main text only", 14, 22, {100, 0, 0, 0, 0, 0, 0, 0}, kSize, 1},
        {"every story", 14, 22, {100, 20, 0, 7, 30, 40, 50, 60}, kSize, 1},
        {"cslw 21", 14, 21, {100, 0, 0, 0, 0, 0, 0, 0}, kSize, 0},
        {"csw 13", 13, 22, {100, 0, 0, 0, 0, 0, 0, 0}, kSize, 0},
        {"sum equal to the file size", 14, 22, {kSize - 10, 0, 0, 0, 0, 0, 0, 10}, kSize, 1},
        {"sum one over the file size", 14, 22, {kSize - 10, 0, 0, 0, 0, 0, 0, 11}, kSize, 0},
        {"first count over the file size", 14, 22, {kSize + 1, 0, 0, 0, 0, 0, 0, 0}, kSize, 0},
        {"counts that wrap a 32-bit sum", 14, 22, {kMax, 2, 0, 0, 0, 0, 0, 0}, kSize, 0},
        {"image ends inside the counts", 14, 22, {1, 1, 0, 0, 0, 0, 0, 0}, 600, 0},
        {"image ends before cslw", 14, 22, {1, 1, 0, 0, 0, 0, 0, 0}, 575, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder builder(kSize);
        builder.CompoundHeader().Fib({}, c.csw, c.cslw);
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            builder.Le32(588 + 4 * i, c.counts[i]);
        const auto image = Prefix(builder, c.size);
        // The limit compares characters, not bytes: a sum equal to 4096 also passes with 2-byte
        // characters, though textBytes then becomes 8192.
        for (bool byteChars : {true, false}) {
            WordHeaderInfo info;
            DocEngineFlags flags;
            ASSERT_EQ(CheckFib(info, image, wordfile::kCswOffset, wordfile::kCslwOffset, byteChars, flags),
                      c.expected);
            if (c.expected == 1) {
                const std::uint32_t width = byteChars ? 1 : 2;
                // Summed in 64 bits, like the check's own unwrapped sum.
                const std::uint64_t sum = std::accumulate(c.counts.begin(), c.counts.end(), std::uint64_t{0});
                EXPECT_EQ(info.mainTextBytes, c.counts[0] * width);
                EXPECT_EQ(info.textBytes, sum * width);
            }
        }
    }
}

// The text starts at 1536, or at 2560 when byte 1536 is zero. The header story follows the main
// and footnote text, so with 100, 20 and 30 characters it spans characters 120 to 149, and only an
// anchor byte there sets hasHeaderPicture. A story starting past the image finds nothing, and one
// running past its end is scanned up to the image's last byte.
TEST(CheckFib, FindsADrawnObjectAnchorInTheHeaderStoryOnly)
{
    constexpr std::size_t kSize = 8192;
    constexpr std::size_t kNear = 1536, kFar = 2560;
    struct Case {
        const char* what;
        std::uint32_t ccpText, ccpFtn, ccpHdd;
        bool textFar, byteChars;
        long anchorChar;  // characters into the text; -1: none
        bool expected;
    };
    const Case cases[] = {
        {"first character of the story", 100, 20, 30, false, true, 120, true},
        {"last character of the story", 100, 20, 30, false, true, 149, true},
        {"last footnote character", 100, 20, 30, false, true, 119, false},
        {"first character behind the story", 100, 20, 30, false, true, 150, false},
        {"empty header story", 100, 20, 0, false, true, 120, false},
        {"text at 2560", 100, 0, 30, true, true, 110, true},
        {"16-bit characters", 100, 20, 30, false, false, 125, true},
        {"16-bit, behind the story", 100, 20, 30, false, false, 150, false},
        {"no anchor", 100, 20, 30, false, true, -1, false},
        {"story starts behind the image", kSize - 100, 0, 50, false, true, -1, false},
        {"story runs past the image's end", kSize - kNear - 4, 0, 100, false, true, long(kSize - kNear - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder builder(kSize, 'a');
        builder.CompoundHeader().Fib({c.ccpText, c.ccpFtn, c.ccpHdd, 0, 0, 0, 0, 0});
        // A zero at byte 1536 moves the text to 2560, while an 'a' keeps it at 1536.
        builder.Bytes(kNear, {c.textFar ? std::uint8_t{0} : std::uint8_t{'a'}});
        const std::size_t textStart = c.textFar ? kFar : kNear;
        if (c.anchorChar >= 0) {
            // Two-byte characters double the offset, so character 125 sits at byte 1536 + 250.
            const std::size_t at = textStart + std::size_t(c.anchorChar) * (c.byteChars ? 1 : 2);
            if (c.byteChars)
                builder.Bytes(at, {0x08});
            else
                builder.Bytes(at, {0x08, 0x00});
        }
        WordHeaderInfo info;
        DocEngineFlags flags;
        CheckFib(info, builder.bytes(), wordfile::kCswOffset, wordfile::kCslwOffset, c.byteChars, flags);
        EXPECT_EQ(flags.hasHeaderPicture, c.expected);
    }
}

// The answer is 5 only when the image reaches past 0x600 and that byte is zero; an image of
// exactly 0x600 bytes, or an empty one, gives 3. Sector 3 starts at 0x600 and sector 5 at 0xA00,
// the two text starts the CheckFib test uses.
TEST(TextStartSector, IsFiveWhenTheByteAt0x600IsZero)
{
    struct Case {
        std::size_t size;
        std::uint8_t byte;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{4096, 0x00, 5}, Case{4096, 0x01, 3}, Case{4096, 0xFF, 3}, Case{0x601, 0x00, 5},
                          Case{0x600, 0x00, 3}, Case{0, 0x00, 3}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " byte " << int(c.byte));
        std::vector<std::uint8_t> image(c.size, 0x41);
        // Short images are filled entirely with the case byte, so even a zero-filled image of
        // 0x600 bytes must still give 3.
        if (c.size > 0x600)
            image[0x600] = c.byte;
        else
            std::fill(image.begin(), image.end(), c.byte);
        EXPECT_EQ(TextStartSector(image), c.expected);
    }
}

// The text ends at sector * 512 + textBytes. The four bytes there must be 0x0D and three zeros, or
// four zeros, and the image must run more than 2048 bytes past the end. With sector 3 and 1000
// bytes the end is 2536, so the image must exceed 4584 bytes.
TEST(ConfirmTextEnd, WantsAParagraphMarkOrZerosWithFourSectorsBehind)
{
    struct Case {
        const char* what;
        std::uint32_t sector, textBytes;
        std::array<std::uint8_t, 4> tail;
        long sizeBeyondFourSectors;  // file size minus (text end + four sectors)
        bool expected;
    };
    const Case cases[] = {
        {"paragraph mark", 3, 1000, {0x0D, 0, 0, 0}, 1, true},
        {"four zero bytes", 3, 1000, {0, 0, 0, 0}, 1, true},
        {"text at sector 5", 5, 1000, {0x0D, 0, 0, 0}, 1, true},
        {"whole sectors of text", 3, 1024, {0, 0, 0, 0}, 1, true},
        {"paragraph mark and line feed", 3, 1000, {0x0D, 0x0A, 0, 0}, 1, false},
        {"text byte", 3, 1000, {'a', 0, 0, 0}, 1, false},
        {"exactly four sectors behind", 3, 1000, {0x0D, 0, 0, 0}, 0, false},
        {"less than four sectors behind", 3, 1000, {0x0D, 0, 0, 0}, -300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t end = c.sector * 512 + c.textBytes;
        // The image ends sizeBeyondFourSectors bytes beyond four sectors past the text: 1 passes,
        // while 0 (exactly four sectors) and -300 fail.
        const std::size_t size = std::size_t(long(end + 4 * 512) + c.sizeBeyondFourSectors);
        ImageBuilder builder(size, 'a');
        builder.Bytes(end, {c.tail[0], c.tail[1], c.tail[2], c.tail[3]});
        WordHeaderInfo info;
        info.textBytes = c.textBytes;
        EXPECT_EQ(ConfirmTextEnd(info, builder.bytes(), c.sector), c.expected);
    }
}

TEST(ConfirmTextEnd, ATextLengthBeyondTheImageFails)
{
    const std::vector<std::uint8_t> image(4096, 0);
    WordHeaderInfo info;
    // A 4096-byte text in a 4096-byte image fails, as do lengths near 2^32 and sector 0xFFFFFFFF,
    // whose sector * 512 + textBytes exceeds 32 bits.
    for (std::uint32_t bytes : {4096u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        info.textBytes = bytes;
        EXPECT_FALSE(ConfirmTextEnd(info, image, 3)) << bytes;
        EXPECT_FALSE(ConfirmTextEnd(info, image, 0xFFFFFFFF)) << bytes;
    }
}

// Damaged files are arbitrary bytes: no check may read outside the image,
// whatever the image holds (the sanitizer build turns a stray read into a
// failure), and each answers within its range.
TEST(WordStructure, GarbageImagesOfEverySizeAreReadSafely)
{
    // The seed is fixed. The sizes sit either side of the offsets the checks read: the 32-byte
    // header, csw at 544, cslw ending at 576, the counts ending at 620, and the text starts at
    // 1536 and 2560.
    std::mt19937 random(20261215);
    for (std::size_t size : {0, 1, 8, 31, 32, 543, 545, 575, 576, 600, 619, 620, 1535, 1536, 2560, 4096, 9000}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> image(size);
            for (auto& byte : image)
                byte = static_cast<std::uint8_t>(random() % (round % 2 ? 3 : 256));
            if (size >= 620 && round % 4 == 0) {
                // A valid shape in front of random counts reaches the
                // header-story scan with whatever positions they give.
                image[544] = 14, image[545] = 0, image[574] = 22, image[575] = 0;
            }
            WordHeaderInfo info;
            DamagedFileInfo fileInfo;
            DocEngineFlags flags;
            const int header = CheckCompoundHeader(image, info, fileInfo);
            EXPECT_TRUE(header == 0 || header == 1);
            // Two rounds in three use 1-byte characters.
            const int fib = CheckFib(info, image, wordfile::kCswOffset, wordfile::kCslwOffset, round % 3 != 0, flags);
            EXPECT_TRUE(fib == 0 || fib == 1);
            if (fib == 1) {
                // The main text is one of the summed counts, so an accepted FIB must keep
                // mainTextBytes within textBytes.
                EXPECT_LE(info.mainTextBytes, info.textBytes);
            }
            const std::uint32_t sector = TextStartSector(image);
            EXPECT_TRUE(sector == 3 || sector == 5);
            // Any 32-bit length is tried, so most calls reject and any acceptance must still lie
            // inside the image.
            info.textBytes = static_cast<std::uint32_t>(random());
            if (ConfirmTextEnd(info, image, sector)) {
                // The four tail bytes read at the text end must lie before the image's end.
                EXPECT_LT(sector * 512ull + info.textBytes + 4, size);
            }
        }
    }
}

}  // namespace
