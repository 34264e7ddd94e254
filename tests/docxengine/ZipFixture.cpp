/*
 * Builds small stored-entry ZIP packages for tests and reads them back. ZipBuilder appends local
 * entries to a buffer while remembering each offset and CRC, and Finish turns those into central
 * records and an end record. PlaceOf walks a finished package's directory to a named part, and the
 * Put and Get helpers write and read little-endian fields, with Get bounds-checked through at().
 */
#include "ZipFixture.h"

#include <array>
#include <random>

namespace docxtest {

// Computes standard reflected CRC-32 from a table built once; starting and ending with all bits
// inverted means empty data gives 0.
std::uint32_t Crc32(const Bytes& data)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The same seed and count always give the same bytes, each one the low 8 bits of a generator draw.
Bytes RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(count);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

// Writes the low byte first, so Put32 of 0x04034B50 writes 50 4B 03 04.
void Put16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void Put64(Bytes& out, std::uint64_t v)
{
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

std::uint16_t Get16(const Bytes& in, std::size_t at)
{
    return static_cast<std::uint16_t>(in.at(at) | (in.at(at + 1) << 8));
}

std::uint32_t Get32(const Bytes& in, std::size_t at)
{
    return Get16(in, at) | (static_cast<std::uint32_t>(Get16(in, at + 2)) << 16);
}

std::uint64_t Get64(const Bytes& in, std::size_t at)
{
    return Get32(in, at) | (static_cast<std::uint64_t>(Get32(in, at + 4)) << 32);
}

// With descriptor set, flag bit 3 is on and the header's CRC and sizes are zero, while a signed
// 16-byte descriptor after the data holds the real ones. With zip64Sizes, the header carries
// version 45, both sizes 0xFFFFFFFF and a 20-byte ZIP64 extra, with the size written twice, in
// place of the given extra.
std::size_t ZipBuilder::AddEntry(const FixtureEntry& entry)
{
    const std::size_t offset = m_bytes.size();
    const std::uint32_t crc = Crc32(entry.data);
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    Put32(m_bytes, 0x04034B50);
    Put16(m_bytes, entry.zip64Sizes ? 45 : 20);
    Put16(m_bytes, entry.descriptor ? 0x0008 : 0);
    Put16(m_bytes, 0);       // stored
    Put16(m_bytes, 0x6000);  // time
    Put16(m_bytes, 0x5A21);  // date
    Put32(m_bytes, entry.descriptor ? 0 : crc);
    if (entry.zip64Sizes) {
        Put32(m_bytes, 0xFFFFFFFFu);
        Put32(m_bytes, 0xFFFFFFFFu);
    } else {
        Put32(m_bytes, entry.descriptor ? 0 : size);
        Put32(m_bytes, entry.descriptor ? 0 : size);
    }
    Put16(m_bytes, static_cast<std::uint16_t>(entry.name.size()));
    Bytes extra = entry.extra;
    if (entry.zip64Sizes) {
        extra.clear();
        Put16(extra, 0x0001);
        Put16(extra, 16);
        Put64(extra, size);
        Put64(extra, size);
    }
    Put16(m_bytes, static_cast<std::uint16_t>(extra.size()));
    m_bytes.insert(m_bytes.end(), entry.name.begin(), entry.name.end());
    m_bytes.insert(m_bytes.end(), extra.begin(), extra.end());
    m_bytes.insert(m_bytes.end(), entry.data.begin(), entry.data.end());
    if (entry.descriptor) {
        Put32(m_bytes, 0x08074B50);
        Put32(m_bytes, crc);
        Put32(m_bytes, size);
        Put32(m_bytes, size);
    }
    m_entries.push_back({entry, offset, crc});
    return offset;
}

void ZipBuilder::AddBytes(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Only grows the buffer; an offset at or below the current size changes nothing.
void ZipBuilder::PadTo(std::size_t offset, std::uint8_t fill)
{
    if (m_bytes.size() < offset)
        m_bytes.resize(offset, fill);
}

// Works on a copy, so Current stays without a directory and more entries can follow. Central
// records always claim version 20 and carry no extra field, even for ZIP64 entries, and the count
// saturates at 0xFFFF.
Bytes ZipBuilder::Finish()
{
    Bytes out = m_bytes;
    const std::size_t directoryOffset = out.size();
    for (const auto& placed : m_entries) {
        const auto size = static_cast<std::uint32_t>(placed.entry.data.size());
        Put32(out, 0x02014B50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, placed.entry.descriptor ? 0x0008 : 0);
        Put16(out, 0);
        Put16(out, 0x6000);
        Put16(out, 0x5A21);
        Put32(out, placed.crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<std::uint16_t>(placed.entry.name.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, static_cast<std::uint32_t>(placed.offset));
        out.insert(out.end(), placed.entry.name.begin(), placed.entry.name.end());
    }
    const std::size_t directorySize = out.size() - directoryOffset;
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(m_entries.size(), 0xFFFF));
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, static_cast<std::uint32_t>(directorySize));
    Put32(out, static_cast<std::uint32_t>(directoryOffset));
    Put16(out, 0);
    return out;
}

// Searches back for the end-record signature, stopping at 0, then walks central records from the
// stored offset, each 46 bytes plus name, extra and comment. The data start uses the local
// header's own name and extra lengths.
std::optional<PartPlace> PlaceOf(const Bytes& package, const std::string& wanted)
{
    if (package.size() < 22)
        return std::nullopt;
    std::size_t end = package.size() - 22;
    while (end > 0 && Get32(package, end) != 0x06054B50)
        --end;
    std::size_t at = Get32(package, end + 16);
    while (at + 46 <= package.size() && Get32(package, at) == 0x02014B50) {
        const std::size_t n = Get16(package, at + 28);
        const std::string name(package.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               package.begin() + static_cast<std::ptrdiff_t>(at + 46 + n));
        if (name == wanted) {
            PartPlace place;
            place.header = Get32(package, at + 42);
            place.data = place.header + 30 + Get16(package, place.header + 26) + Get16(package, place.header + 28);
            place.compressed = Get32(package, at + 20);
            place.uncompressed = Get32(package, at + 24);
            return place;
        }
        at += 46 + n + Get16(package, at + 30) + Get16(package, at + 32);
    }
    return std::nullopt;
}

}  // namespace docxtest
