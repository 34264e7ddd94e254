// Small ZIP packages built in the tests: stored entries with real CRCs,
// optionally with a data descriptor or ZIP64 sizes, garbage where wanted,
// and a plain central directory at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace docxtest {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const Bytes& data);
Bytes RandomBytes(std::size_t count, std::uint32_t seed);

struct FixtureEntry {
    std::string name;
    Bytes data;
    bool descriptor = false;  // sizes 0 in the header, a data descriptor after the data
    bool zip64Sizes = false;  // sizes 0xFFFFFFFF in the header, the real ones in a ZIP64 extra
    Bytes extra;              // extra field (ignored with zip64Sizes)
};

class ZipBuilder {
public:
    // Returns the offset of the entry's local header.
    std::size_t AddEntry(const FixtureEntry& entry);
    void AddBytes(const Bytes& bytes);
    // Pads with non-signature bytes up to the given offset.
    void PadTo(std::size_t offset, std::uint8_t fill = 0x5A);
    // Appends the central directory and end record for the entries added.
    Bytes Finish();
    const Bytes& Current() const { return m_bytes; }

private:
    struct Placed {
        FixtureEntry entry;
        std::size_t offset;
        std::uint32_t crc;
    };
    Bytes m_bytes;
    std::vector<Placed> m_entries;
};

// Where a part of a package lies, by the package's own directory: its
// local header, the start of its data and its sizes.
struct PartPlace {
    std::size_t header = 0, data = 0, compressed = 0, uncompressed = 0;
};
std::optional<PartPlace> PlaceOf(const Bytes& package, const std::string& name);

void Put16(Bytes& out, std::uint16_t v);
void Put32(Bytes& out, std::uint32_t v);
void Put64(Bytes& out, std::uint64_t v);
std::uint16_t Get16(const Bytes& in, std::size_t at);
std::uint32_t Get32(const Bytes& in, std::size_t at);
std::uint64_t Get64(const Bytes& in, std::size_t at);

}  // namespace docxtest
