/*
 * Builds the integer most significant byte first: forward through the bytes when big-endian,
 * backward otherwise, once Fits confirms they lie inside.
 */
#include "docengine/ReadInt.h"

std::optional<std::uint32_t> ReadInt(ByteImage buffer, std::uint64_t offset, bool bigEndian, bool wide)
{
    const unsigned width = wide ? 4 : 2;
    if (!Fits(buffer, offset, width))
        return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned index = bigEndian ? i : width - 1 - i;
        value = (value << 8) | buffer[offset + index];
    }
    return value;
}
