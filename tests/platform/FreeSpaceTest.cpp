/*
 * Compares platform::FreeBytes with std::filesystem::space for a scratch folder, and checks that
 * queries with no answer give zero.
 */
#include "platform/FreeSpace.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(FreeSpace, AgreesWithTheFileSystemForAFolder)
{
    testsupport::ScratchDir dir;
    const std::uint64_t ours = platform::FreeBytes(dir.path());
    const std::uint64_t reference = std::filesystem::space(dir.path()).available;
    ASSERT_GT(ours, 0u);
    // Other programs write meanwhile: allow 256 MB of drift.
    const std::uint64_t drift = ours > reference ? ours - reference : reference - ours;
    // 256 << 20 is 268,435,456 bytes.
    EXPECT_LT(drift, std::uint64_t{256} << 20);
}

TEST(FreeSpace, FailedQueryCountsAsNothingFree)
{
    testsupport::ScratchDir dir;
    EXPECT_EQ(platform::FreeBytes(dir / "missing" / "folder"), 0u);
    // A missing folder and an empty path both count as zero free bytes, not as an error.
    EXPECT_EQ(platform::FreeBytes(""), 0u);
}
