// The package scan's chunk window, as the package fuzz target uses it: one
// engine, and so one window buffer, for every input in turn. What a window
// shows must depend on the file it reads alone, never on what an earlier
// chunk or an earlier, larger file left in the buffer.
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "docxengine/ChunkWindow.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using docx::ChunkWindow;

constexpr std::uint64_t kBuffer = ChunkWindow::kChunkSize + ChunkWindow::kOverlap;

// Bytes that differ from their neighbours and from zero.
Bytes Pattern(std::size_t size, std::uint8_t salt)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + salt) % 251);
    return bytes;
}

class OpenFile {
public:
    OpenFile(const testsupport::ScratchDir& dir, const char* name, const Bytes& bytes)
    {
        const auto file = dir.path() / name;
        testsupport::WriteFileBytes(file, bytes);
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Every position of the current chunk and its overlap: the file's byte, or
// zero past what the window was told the file holds or could read.
void ExpectWindowShows(ChunkWindow& window, const Bytes& file, std::uint64_t claimedSize)
{
    const std::uint64_t start = window.ChunkStart();
    std::uint64_t mismatches = 0;
    std::uint64_t first = 0;
    for (std::uint64_t pos = start; pos < start + kBuffer; ++pos) {
        const std::uint8_t want = pos < file.size() && pos < claimedSize ? file[pos] : 0;
        const std::uint8_t* at = window.Data() + (pos - start);
        if (*at != want && mismatches++ == 0)
            first = pos;
    }
    EXPECT_EQ(mismatches, 0u) << "chunk at " << start << ", first wrong byte at " << first;
}

struct WindowCase {
    const char* name;
    std::uint64_t earlierSize;  // a file read before, with the same window
    std::uint64_t fileSize;
    std::uint64_t claimedSize;  // what the scan took the size to be
};

class ChunkWindowReuse : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ChunkWindowReuse, ShowsTheFileAndZerosWhateverCameBefore)
{
    const WindowCase& c = GetParam();
    testsupport::ScratchDir dir;
    ChunkWindow window;

    const Bytes earlier = Pattern(c.earlierSize, 3);
    OpenFile earlierFile(dir, "earlier.zip", earlier);
    ASSERT_GE(earlierFile.Fd(), 0);
    window.Start(earlierFile.Fd(), earlier.size());
    while (window.ChunkEnd() < earlier.size())
        window.LoadNext();  // leaves the last chunk of the earlier file in the buffer

    const Bytes file = Pattern(c.fileSize, 5);
    OpenFile current(dir, "current.zip", file);
    ASSERT_GE(current.Fd(), 0);
    window.Start(current.Fd(), c.claimedSize);
    ExpectWindowShows(window, file, c.claimedSize);
    // Every further chunk up to one wholly past the end.
    while (window.ChunkStart() <= c.claimedSize) {
        window.LoadNext();
        ExpectWindowShows(window, file, c.claimedSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChunkWindowReuse,
    ::testing::Values(
        WindowCase{"SmallAfterLarge", 3 * ChunkWindow::kChunkSize, 100, 100},
        WindowCase{"EndInsideTheOverlap", 2 * ChunkWindow::kChunkSize + 50, ChunkWindow::kChunkSize + 10,
                   ChunkWindow::kChunkSize + 10},
        WindowCase{"SeveralChunks", ChunkWindow::kChunkSize / 2, 2 * ChunkWindow::kChunkSize + 777,
                   2 * ChunkWindow::kChunkSize + 777},
        // The file shrank after its size was taken: what is gone reads as zero.
        WindowCase{"ShrunkInTheFirstChunk", 2 * ChunkWindow::kChunkSize, 1000, 5000},
        WindowCase{"ShrunkInALaterChunk", 2 * ChunkWindow::kChunkSize, ChunkWindow::kChunkSize + 100,
                   2 * ChunkWindow::kChunkSize + 100}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
