/*
 * Builds the fixed records that close a rebuilt package, stored little-endian. NeedsZip64End says
 * whether the plain end record can hold the count, directory size and offset. BuildEndRecord puts
 * the all-ones marker in any field that overflows, and the ZIP64 end record and its locator carry
 * the full 64-bit values.
 */
#include "docxengine/EndRecords.h"

#include <algorithm>

#include "docxengine/ByteOrder.h"

namespace docx {

bool NeedsZip64End(std::uint64_t entryCount, std::uint64_t directorySize,
                   std::uint64_t directoryOffset)
{
    // A value equal to the threshold also needs ZIP64, matching the markers BuildEndRecord stores.
    return entryCount >= kZip64EntryCount || directorySize >= kZip64Threshold ||
           directoryOffset >= kZip64Threshold;
}

std::array<std::uint8_t, kEndRecordSize> BuildEndRecord(std::uint64_t entryCount,
                                                        std::uint64_t directorySize,
                                                        std::uint64_t directoryOffset)
{
    // Value-initialised, so every field not stored below, such as the disk numbers, stays zero.
    std::array<std::uint8_t, kEndRecordSize> record{};
    const auto count = entryCount >= kZip64EntryCount ? std::uint16_t{0xFFFF}
                                                      : static_cast<std::uint16_t>(entryCount);
    const auto field32 = [](std::uint64_t v) {
        return v >= kZip64Threshold ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    };
    Store32(record.data(), kEndRecordSignature);
    // The count on this disk and the total are the same, as the package is one disk.
    Store16(record.data() + 8, count);
    Store16(record.data() + 10, count);
    Store32(record.data() + 12, field32(directorySize));
    Store32(record.data() + 16, field32(directoryOffset));
    return record;
}

std::array<std::uint8_t, kZip64EndRecordSize> BuildZip64EndRecord(
    std::array<std::uint8_t, 2> versionBytes, std::uint64_t entryCount,
    std::uint64_t directorySize, std::uint64_t directoryOffset)
{
    std::array<std::uint8_t, kZip64EndRecordSize> record{};
    std::uint8_t* p = record.data();
    Store32(p, kZip64EndRecordSignature);
    // The size counts the record after its signature and this field; a 56-byte record stores 44.
    Store64(p + 4, kZip64EndRecordSize - 12);
    std::copy(versionBytes.begin(), versionBytes.end(), p + 12);
    std::copy(versionBytes.begin(), versionBytes.end(), p + 14);
    Store64(p + 24, entryCount);
    Store64(p + 32, entryCount);
    Store64(p + 40, directorySize);
    Store64(p + 48, directoryOffset);
    return record;
}

std::array<std::uint8_t, kZip64LocatorSize> BuildZip64Locator(std::uint64_t zip64EndOffset)
{
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    Store32(locator.data(), kZip64LocatorSignature);
    Store64(locator.data() + 8, zip64EndOffset);
    // Total number of disks: one.
    Store32(locator.data() + 16, 1);
    return locator;
}

}  // namespace docx
