// The records that close the rebuilt package: the end of central directory
// record and, when a count, size or offset overflows it, the ZIP64 end
// record with its locator in front of it.
#pragma once

#include <array>
#include <cstdint>

#include "docxengine/ZipLayout.h"

namespace docx {

bool NeedsZip64End(std::uint64_t entryCount, std::uint64_t directorySize,
                   std::uint64_t directoryOffset);

std::array<std::uint8_t, kEndRecordSize> BuildEndRecord(std::uint64_t entryCount,
                                                        std::uint64_t directorySize,
                                                        std::uint64_t directoryOffset);

// versionBytes: bytes 4 and 5 of the last local header met by the scan.
std::array<std::uint8_t, kZip64EndRecordSize> BuildZip64EndRecord(
    std::array<std::uint8_t, 2> versionBytes, std::uint64_t entryCount,
    std::uint64_t directorySize, std::uint64_t directoryOffset);

std::array<std::uint8_t, kZip64LocatorSize> BuildZip64Locator(std::uint64_t zip64EndOffset);

}  // namespace docx
