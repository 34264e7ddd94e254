// Sizes, signatures and limits of the ZIP structures the package salvage
// reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace docx {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;      // 50 4B 03 04
constexpr std::uint32_t kCentralRecordSignature = 0x02014B50;    // 50 4B 01 02
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;   // 50 4B 07 08
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;        // 50 4B 05 06
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;   // 50 4B 06 06
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;     // 50 4B 06 07

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralRecordFixedSize = 46;
constexpr std::size_t kDataDescriptorSize = 16;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kNtfsBlockSize = 36;

// The largest local header: fixed part, a 16-bit name length and a 16-bit
// extra field length at their maximum.
constexpr std::size_t kMaxLocalHeaderSize = kLocalHeaderSize + 0xFFFF + 0xFFFF;

// A 32-bit size or offset at or above this value travels in a ZIP64 block.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFu;
// Entry counts from this value on need the ZIP64 end record.
constexpr std::uint64_t kZip64EntryCount = 65536;

constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kNtfsExtraId = 0x000A;

}  // namespace docx
