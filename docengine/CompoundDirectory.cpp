/*
 * Reads a compound file's own tables out of an in-memory image, checking each step against the
 * image's size. GeometryOf accepts the header and gives the sector size, and ReadAllocationTable
 * gathers the FAT from the header's slots and the DIFAT chain. ReadCompoundDirectory builds on
 * that table: it walks the directory chain, requires entry 0 to be the root, then loads the mini
 * stream and the mini FAT. ReadStream follows the FAT or the mini FAT, chosen by the cutoff, and
 * Children and FindChild walk a storage's sibling tree. Every chain walk goes through FollowChain,
 * which is bounded by a sector count and by a set of sectors already met.
 */
#include "docengine/CompoundDirectory.h"

#include <algorithm>

namespace cfbread {
namespace {

// The bytes a compound-file header must start with; GeometryOf compares them with the image's
// first bytes.
constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Also what Le32 yields for a read that fails, so a field beyond the image reads as a free sector,
// which Geometry::InFile refuses.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
// Numbers above this are markers rather than places in the file; InFile refuses them.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kHeaderDifatSlots = 109;
// A 512-byte sector therefore holds 4 entries and a 4096-byte sector holds 32.
constexpr std::uint64_t kEntryBytes = 128;
constexpr std::uint32_t kMiniSectorBytes = 64;

// A read ReadInt cannot make yields kFree, not zero, so a missing sector link ends a chain instead
// of pointing at sector 0.
std::uint32_t Le32(ByteImage image, std::uint64_t offset)
{
    return ReadInt(image, offset, false, true).value_or(kFree);
}

// A failed read yields 0, which EntryName takes as an empty name and GeometryOf as an unknown
// shift.
std::uint16_t Le16(ByteImage image, std::uint64_t offset)
{
    return static_cast<std::uint16_t>(ReadInt(image, offset, false, false).value_or(0));
}

struct Geometry {
    std::uint32_t sectorBytes;
    std::uint64_t sectorsInFile;  // whole sectors behind the header

    // The header fills one sector's worth of bytes before sector 0, hence the +1: with 512-byte
    // sectors, sector 3 starts at byte 2048.
    std::uint64_t Offset(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * sectorBytes; }
    // True only for a regular sector number whose whole sector lies inside the image.
    bool InFile(std::uint32_t sector) const { return sector <= kMaxRegularSector && sector < sectorsInFile; }
};

// Follows a chain of sectors through `fat` from `first`, at most `limit`
// sectors; stops at the first sector that is not in the file or was met
// before. `whole` says whether the chain ended where the FAT says it ends.
std::vector<std::uint32_t> FollowChain(const std::vector<std::uint32_t>& fat, std::uint32_t first,
                                       std::uint64_t limit, std::uint64_t tableSize, bool& whole)
{
    std::vector<std::uint32_t> chain;
    // One flag per table slot, so a sector met a second time ends the walk instead of looping.
    std::vector<bool> seen(tableSize, false);
    whole = false;
    std::uint32_t sector = first;
    // whole is set only when `limit` sectors were collected without leaving the table or meeting a
    // sector twice; an end-of-chain mark reached sooner is above tableSize and leaves it false.
    while (chain.size() < limit) {
        if (sector >= tableSize || seen[sector])
            return chain;
        seen[sector] = true;
        chain.push_back(sector);
        // A sector past the end of the FAT reads as free, which stops the next pass.
        sector = sector < fat.size() ? fat[sector] : kFree;
    }
    whole = true;
    return chain;
}

std::u16string EntryName(ByteImage image, std::uint64_t at)
{
    const std::uint16_t nameBytes = Le16(image, at + 64);
    std::u16string name;
    // Capped at the 32 units the name field holds; a length of 12 bytes gives at most 6 units, and
    // the walk stops sooner at the first zero unit.
    const std::uint16_t units = std::min<std::uint16_t>(nameBytes / 2, 32);
    for (std::uint16_t i = 0; i < units; ++i) {
        const char16_t unit = Le16(image, at + 2 * i);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return name;
}

// Any value other than 0, 1, 2 or 5 becomes Other, which Children and ReadStream pass over.
EntryType TypeOf(std::uint8_t value)
{
    switch (value) {
    case 0: return EntryType::Empty;
    case 1: return EntryType::Storage;
    case 2: return EntryType::Stream;
    case 5: return EntryType::Root;
    default: return EntryType::Other;
    }
}

// Only ASCII a to z are folded; every other unit compares as it is.
char16_t Upper(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Upper(x) == Upper(y); });
}

std::optional<Geometry> GeometryOf(ByteImage image)
{
    // The first 512 bytes must be present before any header field is read.
    if (!Fits(image, 0, 512) || !std::equal(kSignature.begin(), kSignature.end(), image.begin()))
        return std::nullopt;
    // The shift at byte 30 allows only 512-byte (9) or 4096-byte (12) sectors.
    const std::uint16_t shift = Le16(image, 30);
    if (shift != 9 && shift != 12)
        return std::nullopt;
    Geometry geometry{std::uint32_t{1} << shift, 0};
    if (image.size() < geometry.sectorBytes)
        return std::nullopt;
    // A partial sector at the tail is not counted: 5000 bytes with 512-byte sectors make 9
    // sectors, minus the header's one, so 8.
    geometry.sectorsInFile = image.size() / geometry.sectorBytes - 1;
    return geometry;
}

// The sector numbers of the FAT: the header's slots, then the DIFAT chain.
std::vector<std::uint32_t> FatSectors(ByteImage image, const Geometry& geometry)
{
    // The count at byte 44 is capped by the sectors in the file, so a huge count cannot make the
    // loops below run long.
    const std::uint64_t wanted = std::min<std::uint64_t>(Le32(image, 44), geometry.sectorsInFile);
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t slot = 0; slot < kHeaderDifatSlots && sectors.size() < wanted; ++slot)
        sectors.push_back(Le32(image, 76 + 4 * slot));
    // The DIFAT starts at the sector named at byte 68, and byte 72 gives its length; difatLeft
    // bounds the walk even when DIFAT sectors link in a circle.
    std::uint32_t difat = Le32(image, 68);
    std::uint64_t difatLeft = std::min<std::uint64_t>(Le32(image, 72), geometry.sectorsInFile);
    // The last slot of each DIFAT sector names the next DIFAT sector: with 512-byte sectors that
    // is 127 FAT numbers, then a link at byte 508. The numbers gathered may lie outside the file;
    // ReadAllocationTable handles that.
    const std::uint32_t slotsPerSector = geometry.sectorBytes / 4 - 1;
    while (sectors.size() < wanted && difatLeft-- > 0 && geometry.InFile(difat)) {
        const std::uint64_t at = geometry.Offset(difat);
        for (std::uint32_t slot = 0; slot < slotsPerSector && sectors.size() < wanted; ++slot)
            sectors.push_back(Le32(image, at + 4 * slot));
        difat = Le32(image, at + 4 * slotsPerSector);
    }
    return sectors;
}

std::vector<std::uint8_t> ChainBytes(ByteImage image, const Geometry& geometry,
                                     const std::vector<std::uint32_t>& chain, std::uint64_t size)
{
    std::vector<std::uint8_t> bytes;
    // The reservation is capped by the image's size, so a huge claimed size cannot allocate more
    // than could ever be read.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, image.size())));
    for (std::uint32_t sector : chain) {
        if (bytes.size() >= size)
            break;
        const std::uint64_t at = geometry.Offset(sector);
        // Only the part of the last sector up to `size` is taken: 1000 bytes over 512-byte sectors
        // take 512, then 488.
        const std::uint64_t take = std::min<std::uint64_t>(geometry.sectorBytes, size - bytes.size());
        // A sector that runs past the image ends the copy, so the result can be shorter than
        // `size`.
        if (!Fits(image, at, take))
            break;
        bytes.insert(bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + take));
    }
    return bytes;
}

// The sectors needed for `size` bytes, or the whole file when it is
// shorter than the claimed size (then the chain cannot be complete).
std::uint64_t SectorsFor(std::uint64_t size, std::uint32_t unit)
{
    // Rounds up: 1000 bytes in 512-byte sectors need 2.
    return size / unit + (size % unit != 0 ? 1 : 0);
}

std::uint64_t EntrySize(ByteImage image, std::uint64_t at, std::uint32_t sectorBytes)
{
    const std::uint64_t low = Le32(image, at + 120);
    // Version 3 files keep only 32 bits; the high word may hold anything.
    if (sectorBytes == 512)
        return low;
    return low | (std::uint64_t{Le32(image, at + 124)} << 32);
}

}  // namespace

std::optional<CompoundDirectory> ReadAllocationTable(ByteImage image)
{
    const auto geometry = GeometryOf(image);
    if (!geometry)
        return std::nullopt;
    CompoundDirectory directory;
    directory.sectorBytes = geometry->sectorBytes;
    // The mini-stream cutoff is read from byte 56; a value of zero or above 1 MiB is replaced by
    // 4096.
    directory.miniCutoff = Le32(image, 56);
    if (directory.miniCutoff == 0 || directory.miniCutoff > 0x100000)
        directory.miniCutoff = 4096;

    const std::uint32_t idsPerSector = geometry->sectorBytes / 4;
    bool anyReadable = false;
    for (std::uint32_t fatSector : FatSectors(image, *geometry)) {
        const bool readable = geometry->InFile(fatSector);
        anyReadable = anyReadable || readable;
        // An unreadable FAT sector still adds a full sector's worth of ids, all kFree, so the id
        // of sector n stays at position n. With 512-byte sectors, a lost second FAT sector makes
        // ids 128 to 255 free.
        for (std::uint32_t i = 0; i < idsPerSector; ++i)
            directory.fat.push_back(readable ? Le32(image, geometry->Offset(fatSector) + 4 * i) : kFree);
    }
    // A FAT made only of such placeholders cannot lead anywhere.
    if (!anyReadable)
        return std::nullopt;
    return directory;
}

std::vector<std::uint8_t> ReadChain(const CompoundDirectory& directory, ByteImage image, std::uint32_t first,
                                    std::uint64_t maxBytes)
{
    // The image cannot even hold the header.
    if (image.size() < directory.sectorBytes)
        return {};
    const Geometry geometry{directory.sectorBytes, image.size() / directory.sectorBytes - 1};
    // A sector number past the end of either the FAT or the file ends the walk.
    const std::uint64_t tableSize = std::min<std::uint64_t>(directory.fat.size(), geometry.sectorsInFile);
    bool whole = false;
    // The walk takes no more sectors than maxBytes needs, or than the image needs if it is
    // smaller. whole is not checked, so a broken chain yields the bytes read before the break.
    const auto chain = FollowChain(directory.fat, first, SectorsFor(std::min<std::uint64_t>(maxBytes, image.size()),
                                                                    directory.sectorBytes),
                                   tableSize, whole);
    return ChainBytes(image, geometry, chain, maxBytes);
}

DirectoryEntry ReadDirectoryEntry(ByteImage image, std::uint64_t at, std::uint32_t sectorBytes)
{
    DirectoryEntry entry;
    entry.name = EntryName(image, at);
    // The fields follow the entry's layout: name in bytes 0 to 63, name length at 64, type at 66,
    // siblings at 68 and 72, child at 76, class id at 80 to 95, start sector at 116, size at 120.
    // Byte 67 is not read.
    entry.type = TypeOf(image[at + 66]);
    entry.left = Le32(image, at + 68);
    entry.right = Le32(image, at + 72);
    entry.child = Le32(image, at + 76);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at + 80), 16, entry.clsid.begin());
    entry.start = Le32(image, at + 116);
    entry.size = EntrySize(image, at, sectorBytes);
    return entry;
}

std::optional<CompoundDirectory> ReadCompoundDirectory(ByteImage image)
{
    auto table = ReadAllocationTable(image);
    if (!table)
        return std::nullopt;
    CompoundDirectory directory = std::move(*table);
    const auto geometry = GeometryOf(image);
    // GeometryOf cannot fail here, because ReadAllocationTable has already accepted the same
    // image.
    const std::uint64_t tableSize = std::min<std::uint64_t>(directory.fat.size(), geometry->sectorsInFile);

    bool whole = false;
    // The directory chain starts at the sector named at byte 48 and may run through every sector
    // in the file. whole is not checked, so every entry that could be reached is kept.
    const auto dirChain = FollowChain(directory.fat, Le32(image, 48), geometry->sectorsInFile, tableSize, whole);
    const std::uint64_t perSector = geometry->sectorBytes / kEntryBytes;
    for (std::uint32_t sector : dirChain) {
        for (std::uint64_t e = 0; e < perSector; ++e) {
            const std::uint64_t at = geometry->Offset(sector) + e * kEntryBytes;
            // A tail sector that is cut short keeps only the entries it holds whole.
            if (!Fits(image, at, kEntryBytes))
                break;
            directory.entries.push_back(ReadDirectoryEntry(image, at, geometry->sectorBytes));
        }
    }
    // Entry 0 must be the root, because Children(directory, 0) and the mini stream below both
    // depend on it.
    if (directory.entries.empty() || directory.entries[0].type != EntryType::Root)
        return std::nullopt;

    const DirectoryEntry& root = directory.entries[0];
    // The root's size is the mini stream's length, capped to the image so that SectorsFor stays in
    // range.
    const std::uint64_t rootSize = std::min<std::uint64_t>(root.size, image.size());
    const auto miniChain = FollowChain(directory.fat, root.start, SectorsFor(rootSize, geometry->sectorBytes),
                                       tableSize, whole);
    // A broken chain leaves miniStream short; ReadStream then counts only the mini sectors it
    // actually holds.
    directory.miniStream = ChainBytes(image, *geometry, miniChain, rootSize);

    // Needs directory.fat, which is why it comes last.
    directory.miniFat = ReadMiniFat(directory, image);
    return directory;
}

std::vector<std::uint32_t> ReadMiniFat(const CompoundDirectory& directory, ByteImage image)
{
    const auto geometry = GeometryOf(image);
    if (!geometry)
        return {};
    const std::uint32_t idsPerSector = geometry->sectorBytes / 4;
    const std::uint64_t tableSize = std::min<std::uint64_t>(directory.fat.size(), geometry->sectorsInFile);
    // The mini FAT's first sector is at byte 60 and its length at byte 64; the length is capped by
    // the sectors in the file.
    const std::uint64_t miniFatSectors = std::min<std::uint64_t>(Le32(image, 64), geometry->sectorsInFile);
    bool whole = false;
    // A chain that breaks early gives a shorter mini FAT; mini sector numbers past its end then
    // stop mini chains.
    const auto miniFatChain = FollowChain(directory.fat, Le32(image, 60), miniFatSectors, tableSize, whole);
    std::vector<std::uint32_t> miniFat;
    for (std::uint32_t sector : miniFatChain)
        for (std::uint32_t i = 0; i < idsPerSector; ++i)
            miniFat.push_back(Le32(image, geometry->Offset(sector) + 4 * i));
    return miniFat;
}

std::vector<std::uint32_t> StreamSectors(const CompoundDirectory& directory, ByteImage image, std::uint32_t index)
{
    if (index >= directory.entries.size())
        return {};
    const DirectoryEntry& entry = directory.entries[index];
    // Small streams, and streams that claim more bytes than the whole image has, are refused.
    if (entry.type != EntryType::Stream || entry.size < directory.miniCutoff || entry.size > image.size())
        return {};
    const Geometry geometry{directory.sectorBytes, image.size() / directory.sectorBytes - 1};
    const std::uint64_t tableSize = std::min<std::uint64_t>(directory.fat.size(), geometry.sectorsInFile);
    bool whole = false;
    // A 10,000-byte stream in 512-byte sectors needs 20 sectors; whole requires all 20 to be
    // reached, each new and inside the file.
    auto chain = FollowChain(directory.fat, entry.start, SectorsFor(entry.size, directory.sectorBytes), tableSize,
                             whole);
    if (!whole)
        return {};
    return chain;
}

std::optional<std::vector<std::uint8_t>> ReadStream(const CompoundDirectory& directory, ByteImage image,
                                                    std::uint32_t index)
{
    if (index >= directory.entries.size())
        return std::nullopt;
    const DirectoryEntry& entry = directory.entries[index];
    if (entry.type != EntryType::Stream)
        return std::nullopt;
    // An empty stream needs no chain, so its start sector is never looked at.
    if (entry.size == 0)
        return std::vector<std::uint8_t>{};
    if (entry.size >= directory.miniCutoff) {
        const auto chain = StreamSectors(directory, image, index);
        if (chain.empty())
            return std::nullopt;
        const Geometry geometry{directory.sectorBytes, image.size() / directory.sectorBytes - 1};
        auto bytes = ChainBytes(image, geometry, chain, entry.size);
        if (bytes.size() != entry.size)
            return std::nullopt;
        return bytes;
    }
    // A small stream lives in the mini stream, chained through the mini FAT.
    const std::uint64_t miniSectors = directory.miniStream.size() / kMiniSectorBytes;
    // Only the whole 64-byte mini sectors present in miniStream count, so each chain sector's
    // bytes lie inside it.
    const std::uint64_t tableSize = std::min<std::uint64_t>(directory.miniFat.size(), miniSectors);
    bool whole = false;
    const auto chain = FollowChain(directory.miniFat, entry.start, SectorsFor(entry.size, kMiniSectorBytes),
                                   tableSize, whole);
    if (!whole)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t mini : chain) {
        const std::uint64_t at = std::uint64_t{mini} * kMiniSectorBytes;
        // A 150-byte stream uses three mini sectors and takes 64, 64, then 22 bytes.
        const std::uint64_t take = std::min<std::uint64_t>(kMiniSectorBytes, entry.size - bytes.size());
        bytes.insert(bytes.end(), directory.miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                     directory.miniStream.begin() + static_cast<std::ptrdiff_t>(at + take));
    }
    return bytes;
}

std::vector<std::uint32_t> Children(const CompoundDirectory& directory, std::uint32_t parent)
{
    std::vector<std::uint32_t> children;
    if (parent >= directory.entries.size())
        return children;
    // The parent is marked first, so a tree that points back at it cannot list it as its own
    // child.
    std::vector<bool> seen(directory.entries.size(), false);
    seen[parent] = true;
    // An explicit stack replaces recursion, so a long or damaged sibling tree cannot deepen the
    // call stack.
    std::vector<std::uint32_t> pending{directory.entries[parent].child};
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        if (id >= directory.entries.size() || seen[id])
            continue;
        seen[id] = true;
        const DirectoryEntry& entry = directory.entries[id];
        // An entry of any other type is left out, and so is everything below it in the sibling
        // tree.
        if (entry.type != EntryType::Stream && entry.type != EntryType::Storage)
            continue;
        children.push_back(id);
        pending.push_back(entry.right);
        // Left is pushed last so it is popped first: each entry comes before its left subtree, and
        // that subtree before the right one.
        pending.push_back(entry.left);
    }
    return children;
}

std::optional<std::uint32_t> FindChild(const CompoundDirectory& directory, std::uint32_t parent,
                                       std::u16string_view name)
{
    // When damaged names repeat, the first match in Children's order wins.
    for (std::uint32_t id : Children(directory, parent))
        if (SameName(directory.entries[id].name, name))
            return id;
    return std::nullopt;
}

}  // namespace cfbread
