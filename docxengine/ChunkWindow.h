// The package copy seen one 333,333-byte chunk at a time, front to back.
//
// Beside the current chunk the buffer also holds the bytes that follow it,
// up to the size of the largest local header, so a signature or a header
// with its name and extra field that starts near the end of a chunk is read
// whole instead of being lost at the border. Those bytes are moved to the
// front when the next chunk comes in, so every byte of the file is still
// read exactly once. Bytes beyond the end of the file read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docxengine/ZipLayout.h"

namespace docx {

class ChunkWindow {
public:
    static constexpr std::size_t kChunkSize = 333333;
    static constexpr std::size_t kOverlap = kMaxLocalHeaderSize;

    ChunkWindow();

    // Loads chunk 0 of the file behind fd.
    void Start(int fd, std::uint64_t fileSize);
    // Loads the chunk after the current one.
    void LoadNext();

    std::uint64_t ChunkStart() const { return m_chunkStart; }
    // Exclusive end of the current chunk's bytes (never past the file end).
    std::uint64_t ChunkEnd() const;
    std::size_t BytesInChunk() const { return static_cast<std::size_t>(ChunkEnd() - m_chunkStart); }

    // The byte at absolute position pos, which must lie in the current chunk;
    // kOverlap bytes after it are always inside the buffer.
    std::uint8_t* At(std::uint64_t pos) { return m_buffer.data() + (pos - m_chunkStart); }
    const std::uint8_t* Data() const { return m_buffer.data(); }

    // The first position in [from, to) holding "PK" (the 'K' may lie past
    // to), or to when there is none. [from, to) lies in the current chunk.
    std::uint64_t FindPk(std::uint64_t from, std::uint64_t to) const;

private:
    // Reads file bytes [m_loadedEnd, want) to the matching buffer place.
    void LoadUpTo(std::uint64_t want);

    std::vector<std::uint8_t> m_buffer;
    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_chunkStart = 0;
    std::uint64_t m_loadedEnd = 0;  // file offset one past the last buffered byte
};

}  // namespace docx
