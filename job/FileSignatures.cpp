/*
 * Content tests that classify a damaged image as a binary Word document or a ZIP package. They use
 * fixed-offset signatures, the compound directory, a directory reached through a rebuilt header, a
 * FIB at any sector, or a bounded scan for the first plausible local file header.
 */
#include "job/FileSignatures.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "docengine/CompoundDirectory.h"
#include "docengine/FibCandidates.h"
#include "docengine/HeaderRebuild.h"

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

bool DirectoryNamesWordDocument(ByteImage image)
{
    const auto directory = cfbread::ReadCompoundDirectory(image);
    return directory && cfbread::FindChild(*directory, 0, u"WordDocument").has_value();
}

bool HeaderlessDirectoryNamesWordDocument(ByteImage image)
{
    const auto mended = cfbread::RebuildCompoundHeader(image);
    return mended && DirectoryNamesWordDocument(*mended);
}

bool HoldsWordFib(ByteImage image)
{
    return wordfile::BestFibCandidate(image).has_value();
}

bool StartsWithZipLocalHeader(ByteImage image)
{
    return ReadInt(image, 0, /*bigEndian=*/true, /*wide=*/true) == kZipLocalHeader;
}

std::int64_t FindPackageStart(ByteImage image)
{
    const std::size_t size = image.size();
    const std::uint8_t* data = image.data();
    const std::size_t searchEnd = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPackageSearchLimit));
    constexpr std::size_t kFixedHeader = 30;
    for (std::size_t at = 0; at < searchEnd;) {
        const void* hit = std::memchr(data + at, 'P', searchEnd - at);
        if (!hit)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        // The check uses the file size, not searchEnd, so the 30 fixed header bytes must lie
        // inside the file before bytes 8 and 26 are read. A header may start just below searchEnd
        // and run past it.
        if (size - at >= kFixedHeader && std::memcmp(data + at, "PK\x03\x04", 4) == 0) {
            const std::uint8_t* h = data + at;
            const unsigned method = h[8] | (h[9] << 8);
            const std::size_t nameLength = h[26] | (h[27] << 8);
            // Method and name length are little-endian 16-bit fields, and only method 0 or 8
            // passes. The name must also fit in the file: at = 100 in a 200-byte image allows
            // names of up to 70 bytes.
            bool plausible = (method == 0 || method == 8) && nameLength > 0 && nameLength <= 1024 &&
                             size - at - kFixedHeader >= nameLength;
            for (std::size_t i = 0; plausible && i < nameLength; ++i)
                plausible = h[kFixedHeader + i] >= 0x20 && h[kFixedHeader + i] != 0x7F;
            if (plausible)
                return static_cast<std::int64_t>(at);
        }
        // A rejected 'P' moves the scan on by one byte, so a candidate that overlaps it is still
        // found.
        ++at;
    }
    return -1;
}
