// Examination of one local file header met by the package scan: its fields,
// ZIP64 sizes, the data descriptor that may carry the real sizes, and the
// test whether the whole entry lies inside the file.
#pragma once

#include <array>
#include <cstdint>

namespace docx {

struct LocalHeaderFields {
    std::array<std::uint8_t, 2> versionBytes{};  // bytes 4 and 5
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    bool zip64Sizes = false;

    std::uint64_t HeaderSize() const;  // 30 + n + e
    std::uint64_t EntrySize() const;   // header size + compressed size
};

// header points at a local header signature with at least
// kMaxLocalHeaderSize readable bytes behind it.
LocalHeaderFields ReadLocalHeader(const std::uint8_t* header);

// True when an entry of entrySize bytes starting at pos ends at or before
// fileSize. Sizes read from a damaged file can be anything: the test never
// overflows.
bool EntryFits(std::uint64_t pos, std::uint64_t entrySize, std::uint64_t fileSize);

// The first data descriptor signature whose position lies in
// [pos, searchEnd) and whose 16 bytes end inside the file; returns its
// distance from pos, or -1. header points at pos and has searchEnd - pos + 16
// readable bytes behind it.
std::int64_t FindDataDescriptor(const std::uint8_t* header, std::uint64_t pos,
                                std::uint64_t searchEnd, std::uint64_t fileSize);

// Takes the CRC-32 and sizes of the descriptor at distance d into the fields.
void TakeDataDescriptor(const std::uint8_t* header, std::int64_t d, LocalHeaderFields& fields);

}  // namespace docx
