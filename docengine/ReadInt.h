// The integer reader every part of the binary engine uses on the damaged
// image. The image is untrusted: a read that does not fit inside it yields
// no value instead of touching memory beyond the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The damaged file as one read-only byte image; byte n is byte n of the file.
using ByteImage = std::span<const std::uint8_t>;

// Reads 4 bytes when wide is true, else 2 bytes (zero-extended), at offset.
// bigEndian true: the first byte is the most significant (how byte
// signatures are compared); false: Word's and the compound file's order.
// Empty when offset plus the width does not fit inside buffer.
std::optional<std::uint32_t> ReadInt(ByteImage buffer, std::uint64_t offset, bool bigEndian, bool wide);

// True when count bytes starting at offset lie inside buffer (no overflow).
constexpr bool Fits(ByteImage buffer, std::uint64_t offset, std::uint64_t count)
{
    return offset <= buffer.size() && count <= buffer.size() - offset;
}
