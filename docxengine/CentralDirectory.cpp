/*
 * Builds the central directory of the rebuilt package as one growing byte buffer. ChooseExtraField
 * decides which extra field a record carries, and ExtraFieldChoice::Length sizes it. Append checks
 * the copied local header, reserves room for the fixed part, the name and that extra field, then
 * fills them in place and counts the entry. Clear empties the buffer and count so the object can
 * be reused.
 */
#include "docxengine/CentralDirectory.h"

#include <algorithm>

#include "docxengine/ByteOrder.h"
#include "docxengine/ZipLayout.h"

namespace docx {

namespace {

// The MS-DOS archive bit, written as every record's external attributes.
constexpr std::uint32_t kArchiveAttribute = 0x00000020;

// A value at or above kZip64Threshold becomes 0xFFFFFFFF, which marks that the real value lies in
// the ZIP64 extra field.
std::uint32_t Field32(std::uint64_t value)
{
    return value >= kZip64Threshold ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

void WriteNtfsBlock(std::uint8_t* p)
{
    std::fill(p, p + kNtfsBlockSize, std::uint8_t{0});
    Store16(p, kNtfsExtraId);
    Store16(p + 2, 32);  // data size
    Store16(p + 8, 0x0001);  // attribute tag: the three file times
    Store16(p + 10, 24);     // attribute size; reserved field and times stay 0
}

// Values appear only for flagged fields and always in the order uncompressed, compressed, offset,
// which is the order ZIP64 readers expect. It returns the position just past the block.
std::uint8_t* WriteZip64Block(std::uint8_t* p, const ExtraFieldChoice& choice,
                              const EntryInForce& entry)
{
    Store16(p, kZip64ExtraId);
    Store16(p + 2, static_cast<std::uint16_t>(choice.Zip64DataSize()));
    p += 4;
    if (choice.zip64Uncompressed) {
        Store64(p, entry.uncompressedSize);
        p += 8;
    }
    if (choice.zip64Compressed) {
        Store64(p, entry.compressedSize);
        p += 8;
    }
    if (choice.zip64Offset) {
        Store64(p, entry.outputOffset);
        p += 8;
    }
    return p;
}

}  // namespace

// Eight bytes per flagged value: uncompressed plus offset gives 16.
std::size_t ExtraFieldChoice::Zip64DataSize() const
{
    return 8 * (std::size_t{zip64Uncompressed} + zip64Compressed + zip64Offset);
}

// Example: ntfs with only zip64Uncompressed gives kNtfsBlockSize + 4 + 8.
std::size_t ExtraFieldChoice::Length(std::size_t localExtraLength) const
{
    if (copyLocal)
        return localExtraLength;
    return (ntfs ? kNtfsBlockSize : 0) + (HasZip64Block() ? 4 + Zip64DataSize() : 0);
}

// Small package without ZIP64 sizes keeps the local extra field. Small package with ZIP64 sizes
// gets NTFS plus the uncompressed size. Large package without ZIP64 sizes gets NTFS plus the
// offset only when it is large. Otherwise it gets NTFS, the uncompressed size, and the other two
// as needed.
ExtraFieldChoice ChooseExtraField(bool largePackage, bool zip64Sizes, bool largeOffset,
                                  bool largeCompressed)
{
    ExtraFieldChoice choice;
    if (!largePackage && !zip64Sizes) {
        choice.copyLocal = true;
        return choice;
    }
    choice.ntfs = true;
    if (!largePackage) {
        choice.zip64Uncompressed = true;
        return choice;
    }
    if (!zip64Sizes) {
        choice.zip64Offset = largeOffset;
        return choice;
    }
    choice.zip64Uncompressed = true;
    choice.zip64Compressed = largeCompressed;
    choice.zip64Offset = largeOffset;
    return choice;
}

CentralDirectory::CentralDirectory()
{
    m_bytes.reserve(kInitialCapacity);
}

void CentralDirectory::Clear()
{
    m_bytes.clear();
    m_entryCount = 0;
}

bool CentralDirectory::Append(std::span<const std::uint8_t> localHeader, const EntryInForce& entry,
                              bool largePackage)
{
    // Both length checks come before any write, so a short header appends nothing.
    if (localHeader.size() < kLocalHeaderSize)
        return false;
    const std::uint8_t* local = localHeader.data();
    const std::size_t nameLength = Load16(local + 26);
    const std::size_t extraLength = Load16(local + 28);
    if (localHeader.size() < kLocalHeaderSize + nameLength + extraLength)
        return false;

    const ExtraFieldChoice choice = ChooseExtraField(
        largePackage, entry.zip64Sizes, entry.largeOffset, entry.compressedSize >= kZip64Threshold);
    const std::size_t recordExtra = choice.Length(extraLength);
    const std::size_t start = m_bytes.size();
    m_bytes.resize(start + kCentralRecordFixedSize + nameLength + recordExtra);
    // Taken after resize, because resize may move the buffer.
    std::uint8_t* p = m_bytes.data() + start;

    Store32(p, kCentralRecordSignature);
    std::copy(local + 4, local + 6, p + 4);    // version made by: the version needed
    std::copy(local + 4, local + 14, p + 6);   // version, flags, method, time, date
    Store32(p + 16, entry.crc32);
    Store32(p + 20, Field32(entry.compressedSize));
    // Unlike the compressed size, this field follows zip64Sizes and not the value, so a small
    // ZIP64-read size is still marked 0xFFFFFFFF.
    Store32(p + 24, entry.zip64Sizes ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.uncompressedSize));
    std::copy(local + 26, local + 28, p + 28);  // name length
    Store16(p + 30, static_cast<std::uint16_t>(recordExtra));
    Store16(p + 32, 0);  // comment length
    Store16(p + 34, 0);  // disk number start
    Store16(p + 36, 0);  // internal attributes
    Store32(p + 38, kArchiveAttribute);
    Store32(p + 42, entry.largeOffset ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.outputOffset));

    const std::uint8_t* name = local + kLocalHeaderSize;
    std::uint8_t* out = std::copy(name, name + nameLength, p + kCentralRecordFixedSize);
    // In the local header, the extra field directly follows the name.
    if (choice.copyLocal) {
        std::copy(name + nameLength, name + nameLength + extraLength, out);
    } else {
        WriteNtfsBlock(out);
        if (choice.HasZip64Block())
            WriteZip64Block(out + kNtfsBlockSize, choice, entry);
    }
    ++m_entryCount;
    return true;
}

}  // namespace docx
