// The central directory of the rebuilt package: one record per salvaged
// entry, made from the entry's local header as it was copied and from the
// place the entry got in the new file. The damaged package's own directory
// is never consulted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace docx {

// The values of an accepted entry that its record is made from.
struct EntryInForce {
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t outputOffset = 0;  // offset of the local header in the new package
    bool zip64Sizes = false;         // the sizes came from a ZIP64 extra field
    bool largeOffset = false;        // outputOffset >= 0xFFFFFFFF
};

// Which extra field a record carries.
struct ExtraFieldChoice {
    bool copyLocal = false;          // the local header's extra field, unchanged
    bool ntfs = false;               // the NTFS block with zero times
    bool zip64Uncompressed = false;  // ZIP64 block values, in this order
    bool zip64Compressed = false;
    bool zip64Offset = false;

    bool HasZip64Block() const { return zip64Uncompressed || zip64Compressed || zip64Offset; }
    std::size_t Zip64DataSize() const;
    std::size_t Length(std::size_t localExtraLength) const;
};

// largePackage: the damaged package is 4 GiB or more; largeCompressed: the
// compressed size is at or above 0xFFFFFFFF.
ExtraFieldChoice ChooseExtraField(bool largePackage, bool zip64Sizes, bool largeOffset,
                                  bool largeCompressed);

class CentralDirectory {
public:
    // The usual directory fits this; a bigger one makes the buffer grow.
    static constexpr std::size_t kInitialCapacity = 333333;

    CentralDirectory();

    void Clear();

    // Appends the record of one entry. localHeader holds the copied local
    // header with its name and extra field (at least 30 + n + e bytes);
    // false, and nothing appended, when it is shorter than its own lengths say.
    bool Append(std::span<const std::uint8_t> localHeader, const EntryInForce& entry,
                bool largePackage);

    std::span<const std::uint8_t> Bytes() const { return m_bytes; }
    std::uint64_t Size() const { return m_bytes.size(); }
    std::uint64_t EntryCount() const { return m_entryCount; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_entryCount = 0;
};

}  // namespace docx
