/*
 * Reads one local file header's fields and takes ZIP64 sizes from its extra field, tests without
 * overflow whether an entry lies inside the file, and finds a data descriptor whose CRC-32 and
 * sizes can replace the header's. FindDataDescriptor gives a distance d from the header, which
 * TakeDataDescriptor then reads at header + d.
 */
#include "docxengine/LocalHeader.h"

#include <cstring>

#include "docxengine/ByteOrder.h"
#include "docxengine/ZipLayout.h"

namespace docx {

std::uint64_t LocalHeaderFields::HeaderSize() const
{
    return kLocalHeaderSize + nameLength + extraLength;
}

std::uint64_t LocalHeaderFields::EntrySize() const
{
    // Saturates instead of wrapping around: such an entry never fits anyway.
    const std::uint64_t header = HeaderSize();
    return compressedSize > UINT64_MAX - header ? UINT64_MAX : header + compressedSize;
}

LocalHeaderFields ReadLocalHeader(const std::uint8_t* header)
{
    LocalHeaderFields f;
    f.versionBytes = {header[4], header[5]};
    f.flags = Load16(header + 6);
    f.method = Load16(header + 8);
    f.crc32 = Load32(header + 14);
    f.compressedSize = Load32(header + 18);
    f.uncompressedSize = Load32(header + 22);
    f.nameLength = Load16(header + 26);
    f.extraLength = Load16(header + 28);

    const std::uint8_t* extra = header + kLocalHeaderSize + f.nameLength;
    // The ZIP64 sizes are taken only when both 32-bit sizes are saturated and the extra field is
    // exactly one 20-byte block: id and length, then the uncompressed size at +4 and the
    // compressed size at +12. Any other layout keeps the 0xFFFFFFFF values.
    if (f.compressedSize == 0xFFFFFFFFu && f.uncompressedSize == 0xFFFFFFFFu && f.extraLength == 20 &&
        Load16(extra) == kZip64ExtraId) {
        f.uncompressedSize = Load64(extra + 4);
        f.compressedSize = Load64(extra + 12);
        f.zip64Sizes = true;
    }
    return f;
}

bool EntryFits(std::uint64_t pos, std::uint64_t entrySize, std::uint64_t fileSize)
{
    // An entry may end exactly at the end of the file (a package whose
    // directory was cut off after its last entry).
    return pos < fileSize && entrySize <= fileSize - pos;
}

std::int64_t FindDataDescriptor(const std::uint8_t* header, std::uint64_t pos,
                                std::uint64_t searchEnd, std::uint64_t fileSize)
{
    // A descriptor must end inside the file; later starts cannot either.
    if (fileSize < kDataDescriptorSize || pos > fileSize - kDataDescriptorSize)
        return -1;
    const std::uint64_t lastStart = fileSize - kDataDescriptorSize;
    // With fileSize 100 and a 16-byte descriptor, lastStart is 84, so no start after 84 is
    // examined.
    const std::uint64_t end = searchEnd <= lastStart ? searchEnd : lastStart + 1;
    const std::uint8_t* p = header;
    const std::uint8_t* stop = header + (end > pos ? end - pos : 0);
    while (p < stop) {
        // Every 'P' is a candidate start, and a candidate counts only when all four bytes match
        // the signature.
        const void* hit = std::memchr(p, 'P', static_cast<std::size_t>(stop - p));
        if (!hit)
            return -1;
        const auto* h = static_cast<const std::uint8_t*>(hit);
        if (Load32(h) == kDataDescriptorSignature)
            return h - header;
        p = h + 1;
    }
    return -1;
}

void TakeDataDescriptor(const std::uint8_t* header, std::int64_t d, LocalHeaderFields& fields)
{
    const std::uint8_t* descriptor = header + d;
    // The fields follow the 4-byte signature. Only 32-bit sizes are read here.
    fields.crc32 = Load32(descriptor + 4);
    fields.compressedSize = Load32(descriptor + 8);
    fields.uncompressedSize = Load32(descriptor + 12);
}

}  // namespace docx
