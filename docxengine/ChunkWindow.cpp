#include "docxengine/ChunkWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace docx {

ChunkWindow::ChunkWindow() : m_buffer(kChunkSize + kOverlap, 0) {}

std::uint64_t ChunkWindow::ChunkEnd() const
{
    return std::min<std::uint64_t>(m_chunkStart + kChunkSize, m_fileSize);
}

void ChunkWindow::Start(int fd, std::uint64_t fileSize)
{
    m_fd = fd;
    m_fileSize = fileSize;
    m_chunkStart = 0;
    m_loadedEnd = 0;
    LoadUpTo(std::min<std::uint64_t>(kChunkSize + kOverlap, fileSize));
}

void ChunkWindow::LoadNext()
{
    const std::uint64_t next = m_chunkStart + kChunkSize;
    const std::size_t kept = m_loadedEnd > next ? static_cast<std::size_t>(m_loadedEnd - next) : 0;
    std::memmove(m_buffer.data(), m_buffer.data() + kChunkSize, kept);
    m_chunkStart = next;
    m_loadedEnd = std::max(m_loadedEnd, next);
    LoadUpTo(std::min<std::uint64_t>(next + kChunkSize + kOverlap, m_fileSize));
}

void ChunkWindow::LoadUpTo(std::uint64_t want)
{
    while (m_loadedEnd < want) {
        std::uint8_t* dest = m_buffer.data() + (m_loadedEnd - m_chunkStart);
        const ssize_t got = ::pread(m_fd, dest, static_cast<std::size_t>(want - m_loadedEnd),
                                    static_cast<off_t>(m_loadedEnd));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // unreadable or shrunk
        m_loadedEnd += static_cast<std::uint64_t>(got);
    }
    // Bytes that could not be read and the buffer's bytes past the end of
    // the file read as zero, whatever an earlier chunk or scan left there.
    // Only that tail is cleared: clearing the whole buffer before each read
    // would write every byte of the file twice.
    std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_loadedEnd - m_chunkStart), m_buffer.end(),
              std::uint8_t{0});
    // The offsets of the rebuilt package rest on the size taken at the start,
    // so bytes that could not be read count as read (as zeros).
    m_loadedEnd = want;
}

std::uint64_t ChunkWindow::FindPk(std::uint64_t from, std::uint64_t to) const
{
    const std::uint8_t* base = m_buffer.data();
    const std::uint8_t* p = base + (from - m_chunkStart);
    const std::uint8_t* end = base + (to - m_chunkStart);
    while (p < end) {
        const void* hit = std::memchr(p, 'P', static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        const auto* h = static_cast<const std::uint8_t*>(hit);
        if (h[1] == 'K')  // h + 1 is inside the overlap at worst
            return m_chunkStart + static_cast<std::uint64_t>(h - base);
        p = h + 1;
    }
    return to;
}

}  // namespace docx
