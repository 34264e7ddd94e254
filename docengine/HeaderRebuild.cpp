#include "docengine/HeaderRebuild.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "docengine/CompoundDirectory.h"
#include "docengine/FibCandidates.h"
#include "docengine/LostChains.h"

namespace cfbread {

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kIdsPerSector = kSector / 4;
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatMark = 0xFFFFFFFD, kDifatMark = 0xFFFFFFFC;
// The FAT sectors a header lists itself; more need a DIFAT chain, which a
// lost header leaves nothing to find by.
constexpr std::size_t kHeaderFatSlots = 109;
constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint32_t Id(ByteImage image, std::uint64_t sector, std::size_t index)
{
    return ReadInt(image, (sector + 1) * kSector + 4 * index, false, true).value_or(kFree);
}

// A sector that reads as part of a FAT: every entry a sector of the file or
// a mark, no two entries leading to one sector, and some entry in use.
bool LooksLikeFat(ByteImage image, std::uint64_t sector, std::uint64_t sectors)
{
    std::set<std::uint32_t> targets;
    bool used = false;
    for (std::size_t i = 0; i < kIdsPerSector; ++i) {
        const std::uint32_t id = Id(image, sector, i);
        if (id == kFree)
            continue;
        used = true;
        if (id == kEndOfChain || id == kFatMark || id == kDifatMark)
            continue;
        if (id >= sectors || !targets.insert(id).second)
            return false;
    }
    return used;
}

// The FAT sectors, in order. Which part of the FAT a sector holds shows in
// its chains: most streams run through consecutive sectors, so entry i of
// the k-th FAT sector mostly reads 128k + i + 1. Where a part shows no such
// run (the last one, covering a few sectors), the FAT sectors already found
// mark where the others lie. A set must mark every one of its own sectors
// as a FAT sector. A fast save leaves the FAT it replaced behind, whole and
// marking itself too: every consistent set is returned.
std::vector<std::vector<std::uint32_t>> FindFatSectors(ByteImage image, std::uint64_t sectors)
{
    const std::uint64_t parts = (sectors + kIdsPerSector - 1) / kIdsPerSector;
    if (parts == 0 || parts > kHeaderFatSlots)
        return {};
    // Per part, the sectors that read as it, most consecutive entries
    // first (a mini FAT reads much like the first part of the FAT).
    std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> options(parts);
    std::vector<std::uint32_t> unplaced;
    for (std::uint32_t sector = 0; sector < sectors; ++sector) {
        if (!LooksLikeFat(image, sector, sectors))
            continue;
        std::map<std::int64_t, std::size_t> steps;
        for (std::size_t i = 0; i < kIdsPerSector; ++i) {
            const std::uint32_t id = Id(image, sector, i);
            if (id < sectors)
                ++steps[static_cast<std::int64_t>(id) - static_cast<std::int64_t>(i)];
        }
        const auto most = std::max_element(steps.begin(), steps.end(),
                                           [](const auto& x, const auto& y) { return x.second < y.second; });
        const bool placed = most != steps.end() && most->second >= 2 && most->first >= 1 &&
                            (most->first - 1) % static_cast<std::int64_t>(kIdsPerSector) == 0 &&
                            static_cast<std::uint64_t>(most->first - 1) / kIdsPerSector < parts;
        if (placed)
            options[static_cast<std::uint64_t>(most->first - 1) / kIdsPerSector].emplace_back(most->second, sector);
        unplaced.push_back(sector);
    }
    for (auto& list : options) {
        std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        if (list.size() > 4)
            list.resize(4);
    }

    // Every choice among the options (a few at most) that marks all its own
    // sectors; a part without options takes a sector the others mark.
    constexpr std::size_t kMaxChoices = 256;
    std::vector<std::vector<std::uint32_t>> found;
    // Some writers end a FAT sector's own entry as a chain instead of
    // marking it: taken only where no FAT marks itself properly.
    for (const bool lenient : {false, true}) {
        if (!found.empty())
            break;
        const auto mark = [&](std::uint32_t id) { return id == kFatMark || (lenient && id == kEndOfChain); };
        std::vector<std::size_t> pick(parts, 0);
        for (std::size_t round = 0; round < kMaxChoices; ++round) {
            std::vector<std::uint32_t> chosen(parts, kFree);
            for (std::uint64_t part = 0; part < parts; ++part)
                if (!options[part].empty())
                    chosen[part] = options[part][pick[part]].second;
            auto markedFat = [&](std::uint32_t sector) {
                const std::uint64_t part = sector / kIdsPerSector;
                return part < parts && chosen[part] != kFree &&
                       mark(Id(image, chosen[part], sector % kIdsPerSector));
            };
            for (std::uint64_t part = 0; part < parts; ++part) {
                if (chosen[part] != kFree)
                    continue;
                // A sector the others mark, or one of this part that marks
                // itself (the last part often covers its own sector alone).
                for (std::uint32_t candidate : unplaced)
                    if ((markedFat(candidate) ||
                         (candidate / kIdsPerSector == part && mark(Id(image, candidate, candidate % kIdsPerSector)))) &&
                        std::find(chosen.begin(), chosen.end(), candidate) == chosen.end()) {
                        chosen[part] = candidate;
                        break;
                    }
            }
            const bool whole = std::all_of(chosen.begin(), chosen.end(), [&](std::uint32_t s) { return s != kFree && markedFat(s); });
            if (whole && std::find(found.begin(), found.end(), chosen) == found.end())
                found.push_back(chosen);
            // The next choice, as an odometer over the parts with options.
            std::uint64_t part = 0;
            for (; part < parts; ++part) {
                if (options[part].size() < 2)
                    continue;
                if (++pick[part] < options[part].size())
                    break;
                pick[part] = 0;
            }
            if (part == parts)
                break;
        }
    }
    return found;
}

bool IsRootEntry(ByteImage image, std::uint64_t sector)
{
    static const std::u16string root = u"Root Entry";
    const std::uint64_t at = (sector + 1) * kSector;
    if (!Fits(image, at, 128))
        return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (ReadInt(image, at + 2 * i, false, false).value_or(0) != root[i])
            return false;
    return image[at + 66] == 5 && ReadInt(image, at + 64, false, false).value_or(0) == 2 * (root.size() + 1);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteHeader(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& fat, std::uint32_t directory,
                 std::uint32_t miniFat, std::uint32_t miniFatSectors)
{
    std::fill_n(out.begin(), kSector, 0);
    std::copy(kSignature.begin(), kSignature.end(), out.begin());
    Put16(out, 24, 0x3E);
    Put16(out, 26, 3);
    Put16(out, 28, 0xFFFE);
    Put16(out, 30, 9);
    Put16(out, 32, 6);
    Put32(out, 44, static_cast<std::uint32_t>(fat.size()));
    Put32(out, 48, directory);
    Put32(out, 56, 4096);
    Put32(out, 60, miniFat);
    Put32(out, 64, miniFatSectors);
    Put32(out, 68, kEndOfChain);
    Put32(out, 72, 0);
    for (std::size_t slot = 0; slot < kHeaderFatSlots; ++slot)
        Put32(out, 76 + 4 * slot, slot < fat.size() ? fat[slot] : kFree);
}

// One FAT and what it leads to.
struct Layout {
    std::vector<std::uint32_t> fat;  // its sectors
    std::vector<std::uint32_t> ids;  // its entries
    std::vector<bool> pointedTo;     // sectors some entry leads to
    std::uint32_t directory = 0;
    std::uint32_t wordDocumentStart = kFree;
};

// The directory the FAT set gives a chain to (a stale copy in a free sector
// is none), and where WordDocument starts by it.
std::optional<Layout> LayoutFor(ByteImage image, std::vector<std::uint8_t>& mended, const std::vector<std::uint32_t>& set,
                                std::uint64_t sectors)
{
    Layout layout;
    layout.fat = set;
    for (std::uint32_t s : set)
        for (std::size_t i = 0; i < kIdsPerSector; ++i)
            layout.ids.push_back(Id(image, s, i));
    const auto& fat = layout.ids;
    layout.pointedTo.assign(fat.size(), false);
    for (std::uint32_t next : fat)
        if (next < fat.size())
            layout.pointedTo[next] = true;
    std::optional<std::uint32_t> directory;
    for (std::uint32_t s = 0; s < std::min<std::uint64_t>(sectors, fat.size()) && !directory; ++s)
        if (!layout.pointedTo[s] && fat[s] != kFree && fat[s] != kFatMark && fat[s] != kDifatMark &&
            IsRootEntry(image, s))
            directory = s;
    if (!directory)
        return std::nullopt;
    layout.directory = *directory;
    WriteHeader(mended, set, *directory, kEndOfChain, 0);
    if (const auto tables = ReadCompoundDirectory(mended))
        if (const auto entry = FindChild(*tables, 0, u"WordDocument"))
            layout.wordDocumentStart = tables->entries[*entry].start;
    return layout;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RebuildCompoundHeader(ByteImage image)
{
    if (image.size() < 3 * kSector || std::equal(kSignature.begin(), kSignature.end(), image.begin()))
        return std::nullopt;
    const std::uint64_t sectors = image.size() / kSector - 1;
    const auto fatSets = FindFatSectors(image, sectors);
    if (fatSets.empty())
        return std::nullopt;
    // Of several FATs (a fast save leaves the one it replaced), the live one
    // has a directory whose WordDocument starts where the live FIB lies.
    const auto liveFib = wordfile::BestFibCandidate(image);
    std::vector<std::uint8_t> mended(image.begin(), image.end());
    std::optional<Layout> chosen;
    for (const auto& set : fatSets) {
        auto layout = LayoutFor(image, mended, set, sectors);
        if (!layout)
            continue;
        if (!chosen)
            chosen = layout;
        if (liveFib && layout->wordDocumentStart == liveFib->offset / kSector - 1) {
            chosen = layout;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    const auto& fatSectors = chosen->fat;
    const auto& fat = chosen->ids;
    const std::vector<bool>& pointedTo = chosen->pointedTo;
    const std::uint32_t directory = chosen->directory;

    // The mini FAT: among the chains no other sector leads into, the one
    // under which every small stream of the directory runs its chain to
    // its end in as many mini sectors as its size needs.
    WriteHeader(mended, fatSectors, directory, kEndOfChain, 0);
    const auto withoutMiniFat = ReadCompoundDirectory(mended);
    if (!withoutMiniFat)
        return std::nullopt;
    std::vector<const DirectoryEntry*> small;
    for (const auto& entry : withoutMiniFat->entries)
        if (entry.type == EntryType::Stream && entry.size > 0 && entry.size < withoutMiniFat->miniCutoff)
            small.push_back(&entry);
    if (small.empty())
        return mended;
    constexpr std::size_t kMaxTries = 256;
    std::size_t tries = 0;
    for (std::uint32_t head = 0; head < fat.size() && head < sectors && tries < kMaxTries; ++head) {
        if (pointedTo[head] || fat[head] == kFree || fat[head] == kFatMark || fat[head] == kDifatMark ||
            head == directory)
            continue;
        ++tries;
        std::uint32_t length = 0;
        for (std::uint32_t s = head; s < fat.size() && length <= sectors; s = fat[s])
            ++length;
        WriteHeader(mended, fatSectors, directory, head, length);
        const auto withMiniFat = ReadCompoundDirectory(mended);
        if (!withMiniFat || withMiniFat->miniFat.empty())
            continue;
        const bool every = std::all_of(small.begin(), small.end(), [&](const DirectoryEntry* entry) {
            const auto index = static_cast<std::uint32_t>(entry - withoutMiniFat->entries.data());
            return ReadStream(*withMiniFat, mended, index).has_value();
        });
        if (every)
            return mended;
    }
    // The small streams are lost, the large ones (WordDocument, most table
    // streams) are not.
    WriteHeader(mended, fatSectors, directory, kEndOfChain, 0);
    return mended;
}

std::optional<std::vector<std::uint8_t>> RebuildAllocationTable(ByteImage image)
{
    if (image.size() < 3 * kSector || !std::equal(kSignature.begin(), kSignature.end(), image.begin()) ||
        ReadInt(image, 30, false, false).value_or(0) != 9)
        return std::nullopt;
    const std::uint32_t fatCount = ReadInt(image, 44, false, true).value_or(0);
    if (fatCount == 0 || fatCount > kHeaderFatSlots)
        return std::nullopt;
    // Sectors past what the FAT can describe cannot be in any chain.
    const std::uint64_t sectors = std::min<std::uint64_t>(image.size() / kSector - 1, fatCount * kIdsPerSector);
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t slot = 0; slot < fatCount; ++slot) {
        const std::uint32_t sector = ReadInt(image, 76 + 4 * slot, false, true).value_or(kFree);
        if (sector >= sectors)
            return std::nullopt;
        fatSectors.push_back(sector);
    }
    const std::uint32_t directoryStart = ReadInt(image, 48, false, true).value_or(kFree);
    if (directoryStart >= sectors || !IsRootEntry(image, directoryStart))
        return std::nullopt;

    ChainLayer layer(image, sectors);
    for (std::uint32_t sector : fatSectors)
        layer.MarkFat(sector);
    CompoundDirectory directory;
    directory.entries = layer.LayDirectory(directoryStart);

    const std::uint32_t miniCutoff = ReadInt(image, 56, false, true).value_or(4096);
    const std::uint32_t miniFatStart = ReadInt(image, 60, false, true).value_or(kEndOfChain);
    const std::uint32_t miniFatCount = ReadInt(image, 64, false, true).value_or(0);
    const bool miniFat = miniFatStart < sectors && miniFatCount > 0 && layer.Claim(miniFatStart);

    // Every stream keeps its first sector before any chain is laid, so that
    // no chain runs into the start of another.
    struct Stream {
        int rank;  // the order chains are laid in: what holds the text first
        std::uint32_t start;
        std::uint64_t count;
    };
    std::vector<Stream> streams;
    const auto topLevel = Children(directory, 0);
    for (std::uint32_t index = 0; index < directory.entries.size(); ++index) {
        const DirectoryEntry& entry = directory.entries[index];
        const bool large =
            entry.type == EntryType::Root || (entry.type == EntryType::Stream && entry.size >= miniCutoff);
        if (!large || entry.size == 0 || entry.start >= sectors || !layer.Claim(entry.start))
            continue;
        int rank = 3;
        const bool document = std::find(topLevel.begin(), topLevel.end(), index) != topLevel.end();
        if (document && entry.name == u"WordDocument")
            rank = 0;
        else if (document && (entry.name == u"1Table" || entry.name == u"0Table" || entry.name == u"Data"))
            rank = 1;
        else if (entry.type == EntryType::Stream)
            rank = 2;
        streams.push_back({rank, entry.start, (entry.size + kSector - 1) / kSector});
    }
    std::stable_sort(streams.begin(), streams.end(), [](const Stream& a, const Stream& b) { return a.rank < b.rank; });
    if (miniFat)
        layer.Lay(miniFatStart, miniFatCount, ChainLayer::Kind::Plain);
    for (const Stream& stream : streams)
        layer.Lay(stream.start, stream.count,
                  stream.rank == 0 ? ChainLayer::Kind::WordDocument : ChainLayer::Kind::Plain);

    std::vector<std::uint8_t> mended(image.begin(), image.end());
    const std::vector<std::uint32_t>& fat = layer.Fat();
    for (std::size_t part = 0; part < fatSectors.size(); ++part)
        for (std::size_t i = 0; i < kIdsPerSector; ++i) {
            const std::size_t index = part * kIdsPerSector + i;
            Put32(mended, (std::size_t{fatSectors[part]} + 1) * kSector + 4 * i, index < fat.size() ? fat[index] : kFree);
        }
    return mended;
}

namespace {

// The first sector of the one chain in the FAT that no FAT entry and no
// directory entry leads to and that runs to its end in exactly `length`
// sectors; empty when there is none or more than one.
std::optional<std::uint32_t> OrphanChainOfLength(const CompoundDirectory& directory, std::uint64_t sectors,
                                                 std::uint64_t length)
{
    if (length == 0)
        return std::nullopt;
    const auto& fat = directory.fat;
    std::vector<bool> led(sectors, false);
    for (std::uint64_t sector = 0; sector < sectors; ++sector)
        if (fat[sector] < sectors)
            led[fat[sector]] = true;
    for (const DirectoryEntry& entry : directory.entries)
        if (entry.start < sectors)
            led[entry.start] = true;
    std::optional<std::uint32_t> found;
    // Each sector is walked at most once over all orphans: chains that no
    // entry leads to do not share sectors unless the FAT is damaged, and a
    // walk stops at a sector seen before.
    std::vector<bool> walked(sectors, false);
    for (std::uint32_t head = 0; head < sectors; ++head) {
        if (led[head] || walked[head] || (fat[head] >= sectors && fat[head] != kEndOfChain))
            continue;
        std::uint64_t run = 0;
        std::uint32_t sector = head;
        bool ended = false;
        while (sector < sectors && !walked[sector]) {
            walked[sector] = true;
            ++run;
            if (fat[sector] == kEndOfChain) {
                ended = true;
                break;
            }
            sector = fat[sector];
        }
        if (!ended || run != length)
            continue;
        if (found)
            return std::nullopt;  // two would fit: nothing says which
        found = head;
    }
    return found;
}

}  // namespace

bool FatReachesPastEnd(ByteImage image)
{
    const auto table = ReadAllocationTable(image);
    if (!table || table->sectorBytes != kSector || image.size() < kSector)
        return false;
    const std::uint64_t sectors = image.size() / kSector - 1;
    for (std::uint64_t sector = 0; sector < table->fat.size(); ++sector) {
        const std::uint32_t next = table->fat[sector];
        if (next == kFree)
            continue;
        if (sector >= sectors || (next < kDifatMark && next >= sectors))
            return true;
    }
    return false;
}

bool SectorIsFree(ByteImage image, std::uint64_t offset)
{
    const auto table = ReadAllocationTable(image);
    if (!table || table->sectorBytes != kSector || offset < kSector)
        return false;
    const std::uint64_t sector = offset / kSector - 1;
    return sector < table->fat.size() && table->fat[sector] == kFree;
}

std::optional<std::vector<std::uint8_t>> RelayBrokenChains(ByteImage image)
{
    const auto directory = ReadCompoundDirectory(image);
    if (!directory || directory->sectorBytes != kSector || directory->fat.empty())
        return std::nullopt;
    const std::uint64_t sectors = std::min<std::uint64_t>(image.size() / kSector - 1, directory->fat.size());
    // A file cut short: its chains leave it because their sectors are gone,
    // not because an entry is wrong.
    if (FatReachesPastEnd(image))
        return std::nullopt;
    // The large streams, each with its chain where it checks out.
    struct Stream {
        std::uint32_t index;
        std::vector<std::uint32_t> chain;  // empty: broken
    };
    std::vector<Stream> streams;
    bool broken = false;
    for (std::uint32_t index = 1; index < directory->entries.size(); ++index) {
        const DirectoryEntry& entry = directory->entries[index];
        if (entry.type != EntryType::Stream || entry.size < directory->miniCutoff || entry.start >= sectors)
            continue;
        auto chain = StreamSectors(*directory, image, index);
        if (chain.empty()) {
            // Only a chain that loops or points out of the file is laid
            // anew. One that ends before its size is other damage (an
            // older save's chain, a directory entry gone stale), which
            // laying through free sectors would only make worse.
            const std::uint64_t count = (entry.size + kSector - 1) / kSector;
            std::set<std::uint32_t> seen;
            std::uint32_t sector = entry.start;
            while (sector < sectors && seen.size() < count && seen.insert(sector).second)
                sector = directory->fat[sector];
            const bool endsEarly = seen.size() < count && sector >= kDifatMark;
            if (endsEarly || seen.size() >= count)
                return std::nullopt;
            broken = true;
        }
        streams.push_back({index, std::move(chain)});
    }
    if (!broken)
        return std::nullopt;

    ChainLayer layer(image, sectors);
    for (std::uint32_t sector = 0; sector < sectors; ++sector)
        if (directory->fat[sector] == kFatMark || directory->fat[sector] == kDifatMark)
            layer.MarkFat(sector);
    // What the intact chains hold, the root's mini stream, the directory's
    // own chain and the mini FAT's are taken first: a chain laid anew never
    // runs into them.
    const auto keep = [&](std::uint32_t first) {
        for (std::uint32_t sector = first, steps = 0; sector < sectors && steps < sectors; ++steps) {
            if (!layer.Claim(sector))
                break;
            sector = directory->fat[sector];
        }
    };
    keep(ReadInt(image, 48, false, true).value_or(kFree));
    keep(ReadInt(image, 60, false, true).value_or(kFree));
    if (!directory->entries.empty())
        keep(directory->entries[0].start);
    for (const Stream& stream : streams)
        for (std::uint32_t sector : stream.chain)
            layer.Claim(sector);
    std::vector<std::uint8_t> mended(image.begin(), image.end());
    const std::vector<std::uint32_t> fatSectors = [&] {
        std::vector<std::uint32_t> list;
        for (std::uint32_t slot = 0; slot < kHeaderFatSlots; ++slot) {
            const std::uint32_t sector = ReadInt(image, 76 + 4 * slot, false, true).value_or(kFree);
            if (sector >= sectors)
                break;
            list.push_back(sector);
        }
        return list;
    }();
    const auto setEntry = [&](std::uint32_t sector, std::uint32_t next) {
        const std::size_t part = sector / kIdsPerSector;
        if (part < fatSectors.size())
            Put32(mended, (std::size_t{fatSectors[part]} + 1) * kSector + 4 * (sector % kIdsPerSector), next);
    };
    for (const Stream& stream : streams) {
        if (!stream.chain.empty())
            continue;
        const DirectoryEntry& entry = directory->entries[stream.index];
        // The chain up to where it broke is the stream's own: it is kept,
        // and laid anew from its last good sector on, through what no
        // intact chain holds.
        const std::uint64_t count = (entry.size + kSector - 1) / kSector;
        std::vector<std::uint32_t> kept;
        std::set<std::uint32_t> seen;
        for (std::uint32_t sector = entry.start; kept.size() < count && sector < sectors && seen.insert(sector).second;
             sector = directory->fat[sector])
            kept.push_back(sector);
        if (kept.empty())
            continue;
        // Only one entry was damaged where the rest of the FAT stands: the
        // rest of the chain is still there, a chain no entry leads to, of
        // just the length that is missing. Where exactly one such chain is
        // found, the broken entry leads to it.
        if (const auto rest = OrphanChainOfLength(*directory, sectors, count - kept.size())) {
            setEntry(kept.back(), *rest);
            continue;
        }
        for (std::uint32_t sector : kept)
            layer.Claim(sector);
        const std::uint32_t first = kept.back();
        const bool wordDocument = entry.name == u"WordDocument" && kept.size() == 1;
        layer.Lay(first, count - (kept.size() - 1),
                  wordDocument ? ChainLayer::Kind::WordDocument : ChainLayer::Kind::Plain);
        const std::vector<std::uint32_t>& fat = layer.Fat();
        for (std::uint32_t sector = first, steps = 0; sector < fat.size() && steps <= count - (kept.size() - 1);
             ++steps) {
            const std::uint32_t next = fat[sector];
            setEntry(sector, next);
            if (next >= sectors)
                break;
            sector = next;
        }
    }
    return mended;
}

}  // namespace cfbread
