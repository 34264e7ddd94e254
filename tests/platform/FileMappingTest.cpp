/*
 * Exercises the platform file helpers on real files in a scratch folder. ReadOnlyFileMapping must
 * expose a file's exact bytes, forget them on Close, and refuse what it cannot map.
 * CheckForWriters and OpenForSharedRead must notice a descriptor open for writing, but only while
 * that descriptor stays open.
 */
#include "platform/FileMapping.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

TEST(FileMapping, MapsTheWholeFileReadOnly)
{
    testsupport::ScratchDir dir;
    std::vector<std::uint8_t> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    testsupport::WriteFileBytes(dir / "file.bin", bytes);

    platform::ReadOnlyFileMapping mapping;
    ASSERT_TRUE(mapping.Open(dir / "file.bin"));
    ASSERT_EQ(mapping.Size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), mapping.Data()));
    mapping.Close();
    EXPECT_EQ(mapping.Data(), nullptr);
    EXPECT_EQ(mapping.Size(), 0u);
}

TEST(FileMapping, RefusesWhatCannotBeMapped)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "empty.bin", {});
    platform::ReadOnlyFileMapping mapping;
    EXPECT_FALSE(mapping.Open(dir / "empty.bin"));
    EXPECT_FALSE(mapping.Open(dir / "missing.bin"));
    // A folder, not a file, is refused too, and none of the three failures leaves data behind.
    EXPECT_FALSE(mapping.Open(dir.path()));
    EXPECT_EQ(mapping.Data(), nullptr);
}

TEST(FileMapping, WriterIsSeenAndGoneAgain)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "file.bin", {1, 2, 3});
    platform::UniqueFd reader(::open((dir / "file.bin").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader);
    ASSERT_EQ(platform::CheckForWriters(reader.Get()), platform::WriterCheck::NoWriter);
    {
        platform::UniqueFd writer(::open((dir / "file.bin").c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(writer);
        EXPECT_EQ(platform::CheckForWriters(reader.Get()), platform::WriterCheck::HeldForWriting);
        EXPECT_FALSE(platform::OpenForSharedRead(dir / "file.bin"));
        // The refusal is reported through errno as ETXTBSY while the writer is open.
        EXPECT_EQ(errno, ETXTBSY);
    }
    EXPECT_EQ(platform::CheckForWriters(reader.Get()), platform::WriterCheck::NoWriter);
    EXPECT_TRUE(platform::OpenForSharedRead(dir / "file.bin"));
}

}  // namespace
