/*
 * Tests MapReadableImage, which gives a read-only image of a file's first length bytes. When every
 * byte reads, the image is the file's own mapping; otherwise it is a copy in which the unreadable
 * bytes are zero and counted. A seam reader, ReadFromMedium, is driven by the global g_medium and
 * fakes refused ranges, early ends and interrupted reads over the real file, so the good bytes
 * come from disk. One test cuts a real file short instead. Each case checks the bytes, the copied
 * flag and the unreadable count, and uses /proc/self/maps to check that the image is read-only and
 * names the file only when it was not copied.
 */
#include "platform/ReadableImage.h"

#include "platform/FileMapping.h"
#include "platform/UniqueFd.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;

// A medium that refuses a range of bytes with EIO, ends early, or is
// interrupted, read through the real file so that good bytes are real.
struct Medium {
    // Bytes in [refusedBegin, refusedEnd) fail with EIO; equal values, as in the default, refuse
    // nothing.
    std::uint64_t refusedBegin = 0;
    std::uint64_t refusedEnd = 0;
    // Reads stop here as at end of file; the maximum means no early end.
    std::uint64_t endsAt = std::numeric_limits<std::uint64_t>::max();
    // Number of reads still to fail with EINTR before any real read is made.
    int interruptions = 0;
};
// Shared with ReadFromMedium, which takes no context; each test sets it before mapping, and reads
// use up its interruption count.
Medium g_medium;

// Has the shape of pread, so MapReadableImage can call it in pread's place. Interruptions come
// first and cost no bytes. Then the request is clamped to endsAt. A read that starts inside the
// refused range fails with EIO, and one that runs into it returns only the bytes before it, as a
// short read.
ssize_t ReadFromMedium(int fd, void* buffer, std::size_t length, off_t offset)
{
    if (g_medium.interruptions > 0) {
        --g_medium.interruptions;
        errno = EINTR;
        return -1;
    }
    const auto begin = static_cast<std::uint64_t>(offset);
    // E.g. endsAt 10000 and a 4096-byte read at 8192 give end 10000, so at most 1808 bytes come
    // back.
    const std::uint64_t end = std::min(begin + length, g_medium.endsAt);
    // At or past the early end the answer is 0, as pread gives at end of file.
    if (begin >= end)
        return 0;
    std::uint64_t readable = end;
    if (begin < g_medium.refusedEnd && end > g_medium.refusedBegin) {
        if (begin >= g_medium.refusedBegin) {
            errno = EIO;
            return -1;
        }
        readable = g_medium.refusedBegin;  // as the kernel does: what came before the refusal
    }
    return ::pread(fd, buffer, static_cast<std::size_t>(readable - begin), offset);
}

// Never zero, so that every byte read as zero shows.
std::vector<std::uint8_t> NonZeroBytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    // The values run from 1 to 251, so a zero in the image can only come from zero-filling.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251 + 1);
    return bytes;
}

// The line of /proc/self/maps whose range holds address.
std::string MappingOf(const void* address)
{
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        // Each maps line starts with the range as from-to in hex; the dash is read and dropped. A
        // line that does not parse leaves to at 0 and matches nothing.
        fields >> std::hex >> from >> dash >> to;
        if (where >= from && where < to)
            return line;
    }
    // Empty when no mapping holds the address, which then fails the permission check in the test.
    return {};
}

// One parametrised case: the file's length, the medium's faults, and the expected copied flag,
// unreadable count and zero ranges.
struct MediumCase {
    const char* name;
    std::uint64_t length;
    Medium medium;
    bool copied;
    std::uint64_t unreadable;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> zeroed;  // [begin, end) expected to read as zero
};

class ReadableImageOnMedium : public testing::TestWithParam<MediumCase> {};

TEST_P(ReadableImageOnMedium, KeepsEveryReadableByteAndZeroesTheRefusedBlocks)
{
    const MediumCase& c = GetParam();
    testsupport::ScratchDir dir;
    const fs::path file = dir / "damaged.doc";
    const auto bytes = NonZeroBytes(static_cast<std::size_t>(c.length));
    testsupport::WriteFileBytes(file, bytes);
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);

    g_medium = c.medium;
    // ReadFromMedium replaces the real read, so the faults in c.medium are what the mapper meets.
    const platform::ReadableImage image = platform::MapReadableImage(fd.Get(), c.length, ReadFromMedium);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.copied, c.copied);
    EXPECT_EQ(image.unreadableBytes, c.unreadable);

    // firstWrong stays at c.length when all bytes match; the loop stops at the first mismatch, so
    // a failure reports one offset rather than every byte.
    std::uint64_t firstWrong = c.length;
    for (std::uint64_t i = 0; i < c.length && firstWrong == c.length; ++i) {
        const bool zero = std::any_of(c.zeroed.begin(), c.zeroed.end(),
                                      [i](const auto& range) { return i >= range.first && i < range.second; });
        if (image.data[i] != (zero ? 0 : bytes[i]))
            firstWrong = i;
    }
    EXPECT_EQ(firstWrong, c.length) << "the first byte that differs from the expected image";

    // A copy is as read-only as the file's mapping; the file's own mapping
    // names the file.
    const std::string mapping = MappingOf(image.data);
    // " r--p " is the permission field of a read-only private mapping.
    EXPECT_TRUE(mapping.find(" r--p ") != std::string::npos) << mapping;
    // A copy's mapping does not carry the file's name; the bare mapping does.
    EXPECT_EQ(mapping.find(file.filename().string()) == std::string::npos, c.copied) << mapping;
    // Unmapped with the same length it was mapped with.
    EXPECT_TRUE(platform::UnmapReadOnly(image.data, c.length));
}

// Zero ranges are whole 4096-byte blocks, cut at the file's length or early end. A refusal at byte
// 1500000 lies in the block 366 * 4096 = 1499136 to 1503232, so 4096 bytes are lost. In a
// 10000-byte file, a refusal at 9000 loses the block from 8192, cut at 10000, which is 1808 bytes.
// An early end at 10000 loses exactly 10000 to 20000, because reads up to it succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadableImageOnMedium,
    testing::Values(
        MediumCase{"EveryByteReadable", 3 * kMiB + 123, {}, false, 0, {}},
        MediumCase{"InterruptedReadsAreRepeated", 2 * kMiB, {.interruptions = 3}, false, 0, {}},
        MediumCase{"OneRefusedBlock", 3 * kMiB, {.refusedBegin = 1500000, .refusedEnd = 1500001}, true, 4096,
                   {{1499136, 1503232}}},
        MediumCase{"RefusalAcrossTwoReadPieces", 3 * kMiB, {.refusedBegin = kMiB - 100, .refusedEnd = kMiB + 5000},
                   true, 3 * 4096, {{kMiB - 4096, kMiB + 8192}}},
        MediumCase{"RefusedShortLastBlock", 10000, {.refusedBegin = 9000, .refusedEnd = 9001}, true, 1808,
                   {{8192, 10000}}},
        MediumCase{"FileShorterThanItsSize", 20000, {.endsAt = 10000}, true, 10000, {{10000, 20000}}},
        MediumCase{"RefusedAndShort", 2 * kMiB + kMiB / 2, {.refusedBegin = 100, .refusedEnd = 200, .endsAt = 2 * kMiB},
                   true, 4096 + kMiB / 2, {{0, 4096}, {2 * kMiB, 2 * kMiB + kMiB / 2}}},
        MediumCase{"NothingReadable", 9000, {.refusedBegin = 0, .refusedEnd = 9000}, true, 9000, {{0, 9000}}}),
    [](const testing::TestParamInfo<MediumCase>& info) { return info.param.name; });

// The real kernel, no seam: the file is cut short behind the size the
// caller took. The bare mapping would raise SIGBUS on its last page.
TEST(ReadableImage, FileCutShortAfterItsSizeWasTakenReadsAsZeroBehindTheCut)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "shrinking.doc";
    const std::uint64_t length = 3 * kMiB;
    const std::uint64_t cut = kMiB + 10;
    const auto bytes = NonZeroBytes(static_cast<std::size_t>(length));
    testsupport::WriteFileBytes(file, bytes);
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // Cut after the open but before the mapping, so the length passed below, 3 MiB, runs past the
    // file's end at 1 MiB + 10.
    fs::resize_file(file, cut);

    const platform::ReadableImage image = platform::MapReadableImage(fd.Get(), length);
    ASSERT_NE(image.data, nullptr);
    EXPECT_TRUE(image.copied);
    // 3 MiB minus (1 MiB + 10): every byte behind the cut, not rounded up to a block.
    EXPECT_EQ(image.unreadableBytes, length - cut);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut), image.data));
    EXPECT_TRUE(std::all_of(image.data + cut, image.data + length, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(platform::UnmapReadOnly(image.data, length));
}

TEST(ReadableImage, NothingForNoLength)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "empty.doc", {});
    platform::UniqueFd fd(::open((dir / "empty.doc").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // A zero length maps nothing: the data is null, the image is not copied, and there is nothing
    // to unmap.
    const platform::ReadableImage image = platform::MapReadableImage(fd.Get(), 0);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_FALSE(image.copied);
}

}  // namespace
