/*
 * Damages an intact compound file with 512-byte sectors in place, for the recovery tests.
 * ReadLayout follows the header's FAT list, DIFAT chain and directory chain. StreamSectors then
 * finds a stream's entry and follows its chain through the FAT. Every damage function rereads the
 * layout from the bytes it is given, so each one must run on a file whose tables it has not
 * already wiped.
 */
#include "CompoundDamage.h"

#include <optional>

#include <algorithm>
#include <random>

namespace docrecoverytest {

namespace {

constexpr std::size_t kSector = 512;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Caps Chain's length, so a FAT whose entries loop still gives a finite chain.
constexpr std::uint32_t kMaxChain = 1u << 20;

// Little-endian read; a read past the end gives kEndOfChain, so a truncated file ends a chain
// rather than reading out of bounds.
std::uint32_t Le32(const Bytes& file, std::size_t at)
{
    if (at + 4 > file.size())
        return kEndOfChain;
    return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16)
                                      | (static_cast<std::uint32_t>(file[at + 3]) << 24));
}

// Sector numbers start after the 512-byte header: sector 0 is at 512, sector 3 at 2048.
std::size_t SectorOffset(std::uint32_t sector) { return (static_cast<std::size_t>(sector) + 1) * kSector; }

// Appends 128 entries per FAT sector, in listed order, so fat[n] is the next sector after sector
// n.
std::vector<std::uint32_t> Fat(const Bytes& file, const std::vector<std::uint32_t>& fatSectors)
{
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t sector : fatSectors)
        for (std::size_t i = 0; i < kSector / 4; ++i)
            fat.push_back(Le32(file, SectorOffset(sector) + i * 4));
    return fat;
}

// The walk ends at the first value that is not an index into the table, whether an end or free
// marker or a damaged entry, and also at kMaxChain.
std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& fat, std::uint32_t start)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t s = start; s < fat.size() && chain.size() < kMaxChain; s = fat[s])
        chain.push_back(s);
    return chain;
}

// The directory entry of a stream by name: its offset in the file.
std::optional<std::size_t> FindEntry(const Bytes& file, const std::vector<std::uint32_t>& directorySectors,
                                     const std::u16string& name)
{
    for (const std::uint32_t sector : directorySectors) {
        for (std::size_t entry = 0; entry < kSector / 128; ++entry) {
            const std::size_t at = SectorOffset(sector) + entry * 128;
            if (at + 128 > file.size())
                continue;
            // The name length at +64 counts bytes, the terminator included, so the loop stops
            // before it; type 2 at +66 marks a stream.
            const std::size_t nameBytes = file[at + 64] | (file[at + 65] << 8);
            std::u16string entryName;
            for (std::size_t i = 0; i + 2 < nameBytes && i < 64; i += 2)
                entryName.push_back(static_cast<char16_t>(file[at + i] | (file[at + i + 1] << 8)));
            if (entryName == name && file[at + 66] == 2)
                return at;
        }
    }
    return std::nullopt;
}

// Zeroes a stream kept in the mini stream (under 4096 bytes): its 64-byte
// sectors through the mini FAT, inside the root entry's container.
bool ZeroMiniStream(Bytes& file, const std::u16string& name)
{
    constexpr std::size_t kMini = 64;
    const CompoundLayout layout = ReadLayout(file);
    if (!layout.ok)
        return false;
    const auto entry = FindEntry(file, layout.directorySectors, name);
    // The size at +120 decides: only streams under 4096 bytes live in the mini stream.
    if (!entry || Le32(file, *entry + 120) >= 4096)
        return false;
    const auto fat = Fat(file, layout.fatSectors);
    // The root entry is the first entry of the first directory sector; its start sector at +116
    // begins the container's regular chain.
    const auto container = Chain(fat, Le32(file, SectorOffset(layout.directorySectors.front()) + 116));
    std::vector<std::uint32_t> miniFat;
    // Header offset 60 holds the mini FAT's first sector; its entries are read the same way as the
    // FAT's.
    for (const std::uint32_t sector : Chain(fat, Le32(file, 60)))
        for (std::size_t i = 0; i < kSector / 4; ++i)
            miniFat.push_back(Le32(file, SectorOffset(sector) + i * 4));
    const auto chain = Chain(miniFat, Le32(file, *entry + 116));
    for (const std::uint32_t mini : chain) {
        // Mini sector 10 lies at byte 640 of the container, that is, container sector 1 at offset
        // 128.
        const std::size_t at = std::size_t{mini} * kMini;
        if (at / kSector >= container.size())
            return false;
        const std::size_t offset = SectorOffset(container[at / kSector]) + at % kSector;
        for (std::size_t i = offset; i < offset + kMini && i < file.size(); ++i)
            file[i] = 0;
    }
    // False when the mini chain was empty, since nothing was zeroed.
    return !chain.empty();
}

}  // namespace

CompoundLayout ReadLayout(const Bytes& file)
{
    CompoundLayout layout;
    // Header byte 30 is the sector shift; only 9, meaning 512-byte sectors, is accepted, and any
    // other value leaves ok false.
    if (file.size() < kSector || file[30] != 9)
        return layout;
    // Header offsets: 44 holds the FAT sector count, and 76 holds up to 109 FAT sector numbers in
    // the header itself.
    const std::uint32_t fatCount = Le32(file, 44);
    for (std::uint32_t i = 0; i < fatCount && i < 109; ++i)
        layout.fatSectors.push_back(Le32(file, 76 + i * 4));
    // A FAT of more than 109 sectors (a file over 7 MB) lists the rest in
    // DIFAT sectors: 127 numbers, then the next DIFAT sector.
    for (std::uint32_t difat = Le32(file, 68), n = 0; layout.fatSectors.size() < fatCount && n < Le32(file, 72) && n < (1u << 16);
         ++n, difat = Le32(file, SectorOffset(difat) + 127 * 4))
        for (std::size_t i = 0; i < 127 && layout.fatSectors.size() < fatCount; ++i)
            layout.fatSectors.push_back(Le32(file, SectorOffset(difat) + i * 4));
    // Fewer FAT sectors than the count means the DIFAT chain ran out; the layout stays not ok.
    if (layout.fatSectors.size() != fatCount)
        return layout;
    // Offset 48 holds the directory's first sector.
    layout.directorySectors = Chain(Fat(file, layout.fatSectors), Le32(file, 48));
    layout.ok = !layout.directorySectors.empty();
    return layout;
}

std::vector<std::uint32_t> StreamSectors(const Bytes& file, const std::u16string& name)
{
    const CompoundLayout layout = ReadLayout(file);
    if (!layout.ok)
        return {};
    const auto fat = Fat(file, layout.fatSectors);
    for (const std::uint32_t sector : layout.directorySectors) {
        for (std::size_t entry = 0; entry < kSector / 128; ++entry) {
            const std::size_t at = SectorOffset(sector) + entry * 128;
            if (at + 128 > file.size())
                continue;
            const std::size_t nameBytes = file[at + 64] | (file[at + 65] << 8);
            std::u16string entryName;
            for (std::size_t i = 0; i + 2 < nameBytes && i < 64; i += 2)
                entryName.push_back(static_cast<char16_t>(file[at + i] | (file[at + i + 1] << 8)));
            // Streams under 4096 bytes are skipped, because their chain would be a mini chain;
            // such a name gives an empty result.
            if (entryName == name && file[at + 66] == 2 && Le32(file, at + 120) >= 4096)
                return Chain(fat, Le32(file, at + 116));
        }
    }
    return {};
}

void ZeroSectors(Bytes& file, const std::vector<std::uint32_t>& sectors)
{
    for (const std::uint32_t sector : sectors)
        for (std::size_t i = SectorOffset(sector); i < SectorOffset(sector) + kSector && i < file.size(); ++i)
            file[i] = 0;
}

void ScrambleSectors(Bytes& file, const std::vector<std::uint32_t>& sectors, std::uint32_t seed)
{
    // A fixed seed makes the same damage on every run.
    std::mt19937 random(seed);
    for (const std::uint32_t sector : sectors)
        for (std::size_t i = SectorOffset(sector); i < SectorOffset(sector) + kSector && i < file.size(); ++i)
            file[i] = static_cast<std::uint8_t>(random());
}

bool WipeFat(Bytes& file)
{
    const auto layout = ReadLayout(file);
    // The sectors are zeroed even when ok is false, as far as they were listed.
    ZeroSectors(file, layout.fatSectors);
    return layout.ok;
}

bool WipeDirectory(Bytes& file)
{
    const auto layout = ReadLayout(file);
    ZeroSectors(file, layout.directorySectors);
    return layout.ok;
}

bool ScrambleTableStream(Bytes& file)
{
    // 1Table is tried first and 0Table after it.
    auto sectors = StreamSectors(file, u"1Table");
    if (sectors.empty())
        sectors = StreamSectors(file, u"0Table");
    ScrambleSectors(file, sectors, 1215);
    return !sectors.empty();
}

bool BreakStreamLength(Bytes& file)
{
    // File offset 576 is byte 0x40 of sector 0, taken as where the FIB's length lies.
    constexpr std::size_t kCbMac = 512 + 0x40;
    if (file.size() < kCbMac + 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        file[kCbMac + i] = 0xFF;
    return ScrambleTableStream(file);
}

bool DestroyHeader(Bytes& file)
{
    if (file.size() < 1024)
        return false;
    // Requiring 1024 bytes means at least one sector follows the zeroed header.
    std::fill_n(file.begin(), 512, std::uint8_t{0});
    return true;
}

bool DestroyTableStream(Bytes& file)
{
    auto sectors = StreamSectors(file, u"1Table");
    if (sectors.empty())
        sectors = StreamSectors(file, u"0Table");
    ZeroSectors(file, sectors);
    // A table stream of a few kilobytes lives in the mini stream.
    return !sectors.empty() || ZeroMiniStream(file, u"1Table") || ZeroMiniStream(file, u"0Table");
}

bool ZeroFibSector(Bytes& file)
{
    const auto sectors = StreamSectors(file, u"WordDocument");
    // Only the first sector is zeroed; the rest of the stream stays.
    if (!sectors.empty())
        ZeroSectors(file, {sectors.front()});
    return !sectors.empty();
}

bool DamageClxPlace(Bytes& file)
{
    const auto sectors = StreamSectors(file, u"WordDocument");
    if (sectors.empty())
        return false;
    // With WordDocument at sector 0, this is 512 + 0x1A2 = 930.
    const std::size_t fcClx = (std::size_t{sectors.front()} + 1) * 512 + 0x1A2;
    file[fcClx] ^= 0x5A;
    file[fcClx + 1] ^= 0x21;
    return true;
}

bool ZeroFirstBlock(Bytes& file)
{
    if (file.size() < 2 * 4096)
        return false;
    std::fill_n(file.begin(), 4096, std::uint8_t{0});
    return true;
}

bool ZeroBlocksInWordDocument(Bytes& file)
{
    constexpr std::uint64_t kBlock = 4096;
    std::vector<std::uint64_t> blocks;
    for (std::uint32_t sector : StreamSectors(file, u"WordDocument")) {
        const std::uint64_t start = (std::uint64_t{sector} + 1) * 512;
        // Whole blocks only, and none holding the FIB's sector.
        if (start % kBlock == 0 && start >= 2 * kBlock && start + kBlock <= file.size())
            blocks.push_back(start);
    }
    // With at least three blocks, the first, middle and last are distinct; sector 15, for example,
    // gives the block at 8192.
    if (blocks.size() < 3)
        return false;
    // Spread over the stream: its first, middle and last whole block.
    for (std::uint64_t start : {blocks.front(), blocks[blocks.size() / 2], blocks.back()})
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(start), kBlock, std::uint8_t{0});
    return true;
}

bool LoopWordDocumentChain(Bytes& file, std::size_t at)
{
    const CompoundLayout layout = ReadLayout(file);
    const auto sectors = StreamSectors(file, u"WordDocument");
    if (!layout.ok || at >= sectors.size())
        return false;
    const std::uint32_t sector = sectors[at];
    // Each FAT sector holds 128 entries, so sector 300 has its entry in FAT sector 2, at index 44.
    const std::size_t part = sector / (kSector / 4);
    if (part >= layout.fatSectors.size())
        return false;
    const std::size_t entry = SectorOffset(layout.fatSectors[part]) + 4 * (sector % (kSector / 4));
    // Writes the sector's own number as its next sector.
    for (int i = 0; i < 4; ++i)
        file[entry + i] = static_cast<std::uint8_t>(sector >> (8 * i));
    return true;
}

bool FlipPieceTableLength(Bytes& file)
{
    const auto wordDocument = StreamSectors(file, u"WordDocument");
    if (wordDocument.empty())
        return false;
    const std::size_t fib = SectorOffset(wordDocument.front());
    // This FIB bit chooses which table stream the FIB refers to.
    const bool oneTable = (file[fib + 0x0A] | (file[fib + 0x0B] << 8)) & 0x0200;
    const auto table = StreamSectors(file, oneTable ? u"1Table" : u"0Table");
    // Maps an offset in the table stream to a file offset through the stream's sectors; it gives
    // nothing past the chain.
    const auto at = [&](std::size_t offset) -> std::optional<std::size_t> {
        if (offset / kSector >= table.size())
            return std::nullopt;
        return SectorOffset(table[offset / kSector]) + offset % kSector;
    };
    // The walk starts at fcClx, the Clx's offset in the table stream.
    std::size_t cursor = Le32(file, fib + 0x1A2);
    // Past the property runs to the Pcdt.
    for (int runs = 0; runs < 0x10000; ++runs) {
        const auto byte = at(cursor);
        if (!byte)
            return false;
        // Entries tagged 0x01 carry a 2-byte length and are skipped; the first other tag must be
        // the Pcdt's 0x02.
        if (file[*byte] != 0x01)
            break;
        const auto low = at(cursor + 1), high = at(cursor + 2);
        if (!low || !high)
            return false;
        cursor += 3 + (file[*low] | (file[*high] << 8));
    }
    const auto pcdt = at(cursor), length = at(cursor + 1);
    if (!pcdt || !length || file[*pcdt] != 0x02)
        return false;
    // Flips bit 0 of the low byte of the lcb that follows the Pcdt's tag.
    file[*length] ^= 0x01;
    return true;
}

}  // namespace docrecoverytest
