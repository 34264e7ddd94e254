#include "docxengine/EndRecords.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "docxengine/ByteOrder.h"

namespace docx {

bool NeedsZip64End(std::uint64_t entryCount, std::uint64_t directorySize,
                   std::uint64_t directoryOffset)
{
    return entryCount >= kZip64EntryCount || directorySize >= kZip64Threshold ||
           directoryOffset >= kZip64Threshold;
}

std::array<std::uint8_t, kEndRecordSize> BuildEndRecord(std::uint64_t entryCount,
                                                        std::uint64_t directorySize,
                                                        std::uint64_t directoryOffset)
{
    std::array<std::uint8_t, kEndRecordSize> record{};
    const auto count = entryCount >= kZip64EntryCount ? std::uint16_t{0xFFFF}
                                                      : static_cast<std::uint16_t>(entryCount);
    const auto field32 = [](std::uint64_t v) {
        return v >= kZip64Threshold ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    };
    Store32(record.data(), kEndRecordSignature);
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
    Store32(locator.data() + 16, 1);
    return locator;
}

std::optional<std::uint64_t> NamedEntryCount(const std::filesystem::path& package)
{
    std::ifstream in(package, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(in.tellg());
    // The record ends the file, after a comment of at most 64 KiB.
    const std::uint64_t tail = std::min<std::uint64_t>(size, kEndRecordSize + 0xFFFF + kZip64LocatorSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(tail)))
        return std::nullopt;
    for (std::size_t at = bytes.size() >= kEndRecordSize ? bytes.size() - kEndRecordSize + 1 : 0; at-- > 0;) {
        if (std::memcmp(bytes.data() + at, "PK\x05\x06", 4) != 0)
            continue;
        const std::uint16_t count = Load16(bytes.data() + at + 10);
        if (count != 0xFFFF)
            return count;
        // Overflowed: the ZIP64 end record, which the locator just in front
        // points to, holds the count.
        if (at < kZip64LocatorSize || std::memcmp(bytes.data() + at - kZip64LocatorSize, "PK\x06\x07", 4) != 0)
            return std::nullopt;
        const std::uint64_t zip64End = Load64(bytes.data() + at - kZip64LocatorSize + 8);
        std::array<std::uint8_t, kZip64EndRecordSize> record{};
        in.clear();
        in.seekg(static_cast<std::streamoff>(zip64End));
        if (zip64End + record.size() > size || !in.read(reinterpret_cast<char*>(record.data()), record.size()) ||
            std::memcmp(record.data(), "PK\x06\x06", 4) != 0)
            return std::nullopt;
        return Load64(record.data() + 32);
    }
    return std::nullopt;
}

}  // namespace docx
