#include "job/FileSignatures.h"

#include <array>

namespace {
// Read high byte first, as byte signatures are compared.
constexpr std::uint32_t kWordSignature = 0xECA5;
constexpr std::uint32_t kZipLocalHeader = 0x504B0304;
}  // namespace

bool HasWordSignature(ByteImage image)
{
    constexpr std::array<std::uint64_t, 2> offsets = {512, 1536};
    for (auto offset : offsets)
        if (ReadInt(image, offset, /*bigEndian=*/true, /*wide=*/false) == kWordSignature)
            return true;
    return false;
}

bool StartsWithZipLocalHeader(ByteImage image)
{
    return ReadInt(image, 0, /*bigEndian=*/true, /*wide=*/true) == kZipLocalHeader;
}
