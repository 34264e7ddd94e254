/*
 * Lays the chains of a new FAT over an image of 512-byte sectors. A ChainLayer starts with every
 * sector free and every entry free. Each call then takes sectors out of the free set as it links
 * them: LayDirectory follows directory sectors while they read as entries, MarkFat reserves
 * sectors for the table itself, and Lay links a stream from its start sector and length. Later
 * calls skip what earlier ones took, except Lay's own start sector, so the order of calls decides
 * which chain gets a contested sector.
 */
#include "docengine/LostChains.h"

#include <algorithm>

namespace cfbread {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kEntryBytes = 128;
constexpr std::uint64_t kEntriesPerSector = kSector / kEntryBytes;
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatMark = 0xFFFFFFFD;
// Word 97 and Word 6/95 FIBs, as their first two bytes read.
constexpr std::uint16_t kWord97Magic = 0xA5EC, kWord6Magic = 0xA5DC;
constexpr std::uint64_t kFcMinOffset = 0x18;

std::uint64_t SectorOffset(std::uint64_t sector)
{
    // Sector 0 follows the 512-byte header, so sector 3 starts at 2048.
    return (sector + 1) * kSector;
}

// An entry that can stand in a directory: a name of even length within the
// field, a known type, and links that are no entry or one the directory
// could hold.
bool ReadsAsEntry(ByteImage image, std::uint64_t at, std::uint64_t maxEntries)
{
    const auto nameBytes = ReadInt(image, at + 64, false, false);
    // The name length at byte 64 must be even and within the 64-byte name field, and the whole
    // 128-byte entry must lie in the image.
    if (!nameBytes || *nameBytes > 64 || *nameBytes % 2 != 0 || !Fits(image, at, kEntryBytes))
        return false;
    const std::uint8_t type = image[at + 66];
    if (type != 0 && type != 1 && type != 2 && type != 5)
        return false;
    // The left, right and child links at bytes 68, 72 and 76 are checked only on non-empty
    // entries. Each must be kNoEntry or below maxEntries, which is four per sector of the image.
    for (std::uint64_t link : {68u, 72u, 76u}) {
        const std::uint32_t id = ReadInt(image, at + link, false, true).value_or(0);
        if (type != 0 && id != kNoEntry && id >= maxEntries)
            return false;
    }
    return true;
}

}  // namespace

ChainLayer::ChainLayer(ByteImage image, std::uint64_t sectors)
    : m_image(image), m_sectors(sectors), m_fat(sectors, kFree)
{
    for (std::uint64_t sector = 0; sector < sectors; ++sector)
        m_free.insert(m_free.end(), static_cast<std::uint32_t>(sector));
}

bool ChainLayer::IsFree(std::uint64_t sector) const
{
    return sector < m_sectors && m_free.count(static_cast<std::uint32_t>(sector)) != 0;
}

void ChainLayer::Take(std::uint32_t sector)
{
    m_free.erase(sector);
    // A taken sector ends its chain until a later step links it onward.
    m_fat[sector] = kEndOfChain;
}

void ChainLayer::MarkFat(std::uint32_t sector)
{
    if (sector < m_sectors) {
        m_free.erase(sector);
        m_fat[sector] = kFatMark;
    }
}

bool ChainLayer::Claim(std::uint32_t sector)
{
    if (!IsFree(sector))
        return false;
    Take(sector);
    return true;
}

std::uint64_t ChainLayer::FreeRun(std::uint64_t from, std::uint64_t limit) const
{
    std::uint64_t run = 0;
    while (run < limit && IsFree(from + run))
        ++run;
    return run;
}

std::optional<std::uint32_t> ChainLayer::NextFree(std::uint32_t after) const
{
    if (m_free.empty())
        return std::nullopt;
    const auto later = m_free.upper_bound(after);
    // Wraps to the lowest free sector when none lies above `after`: with {2, 9} free, after 9
    // gives 2.
    return later != m_free.end() ? *later : *m_free.begin();
}

std::uint64_t ChainLayer::FibPages(std::uint32_t start, std::uint64_t count) const
{
    const std::uint64_t at = SectorOffset(start);
    const auto magic = ReadInt(m_image, at, false, false);
    if (magic != kWord97Magic && magic != kWord6Magic)
        return 1;
    const std::uint64_t fcMin = ReadInt(m_image, at + kFcMinOffset, false, true).value_or(0);
    // The pages before fcMin stay together. An fcMin of 0x600 gives 3 pages, while a missing magic
    // or an fcMin under 512 gives 1. The result never exceeds count.
    return std::clamp<std::uint64_t>(fcMin / kSector, 1, std::max<std::uint64_t>(count, 1));
}

std::vector<DirectoryEntry> ChainLayer::LayDirectory(std::uint32_t start)
{
    std::vector<DirectoryEntry> records;
    const std::uint64_t maxEntries = m_sectors * kEntriesPerSector;
    std::uint64_t needed = 1;  // sectors the entries read so far name
    std::optional<std::uint32_t> previous;
    // Taken sectors are skipped, and the first free sector whose four entries do not all read ends
    // the directory. `needed` grows with the largest link: an id of 9 needs 3 sectors, so the walk
    // stops at 12 records.
    for (std::uint64_t sector = start; sector < m_sectors && records.size() < needed * kEntriesPerSector; ++sector) {
        if (!IsFree(sector))
            continue;
        bool entries = true;
        for (std::uint64_t e = 0; e < kEntriesPerSector && entries; ++e) {
            const std::uint64_t at = SectorOffset(sector) + e * kEntryBytes;
            // The directory's very first entry must be the root (type 5).
            entries = ReadsAsEntry(m_image, at, maxEntries) && (!records.empty() || e != 0 || m_image[at + 66] == 5);
        }
        if (!entries)
            break;
        Take(static_cast<std::uint32_t>(sector));
        if (previous)
            m_fat[*previous] = static_cast<std::uint32_t>(sector);
        previous = static_cast<std::uint32_t>(sector);
        for (std::uint64_t e = 0; e < kEntriesPerSector; ++e) {
            records.push_back(ReadDirectoryEntry(m_image, SectorOffset(sector) + e * kEntryBytes, kSector));
            const DirectoryEntry& record = records.back();
            if (record.type == EntryType::Empty)
                continue;
            for (std::uint32_t id : {record.left, record.right, record.child})
                if (id != kNoEntry)
                    needed = std::max<std::uint64_t>(needed, id / kEntriesPerSector + 1);
        }
    }
    return records;
}

void ChainLayer::Lay(std::uint32_t start, std::uint64_t count, Kind kind)
{
    // Nothing is laid for a start beyond the image or a zero count.
    if (start >= m_sectors || count == 0)
        return;
    // A start sector already taken is still chained from, and its FAT entry is overwritten.
    if (IsFree(start))
        Take(start);
    const bool wordDocument = kind == Kind::WordDocument;
    const std::uint64_t fibPages = wordDocument ? FibPages(start, count) : 1;
    // Page k of a fast-saved WordDocument in sector k: taken from the page
    // where the consecutive sectors run into another chain before the
    // stream's end while sector k starts a longer free run. Runs are
    // compared over a bounded look-ahead, which keeps laying linear.
    constexpr std::uint64_t kLookAhead = 64;
    bool pageInItsSector = false;
    std::uint32_t previous = start;
    for (std::uint64_t page = 1; page < count; ++page) {
        const std::uint64_t next = std::uint64_t{previous} + 1;
        // The check runs only once the chain has left page-equals-sector. Example: start 20, count
        // 6, sector 22 held, sectors 1 to 5 free. At page 1 the look-ahead is 5 and FreeRun(21) is
        // 1, which is blocked, while FreeRun(1) is 5. This gives the chain 20, 1, 2, 3, 4, 5.
        if (wordDocument && !pageInItsSector && page >= fibPages && page != next) {
            const std::uint64_t look = std::min(count - page, kLookAhead);
            const std::uint64_t consecutive = FreeRun(next, look);
            const bool blocked = consecutive < look && next + consecutive < m_sectors;
            pageInItsSector = blocked && FreeRun(page, look) > consecutive;
        }
        std::optional<std::uint32_t> sector;
        // FIB pages go to the next sector, or else to the next free one, never to sector `page`.
        if (page < fibPages)
            sector = IsFree(next) ? std::optional(static_cast<std::uint32_t>(next)) : NextFree(previous);
        else if (pageInItsSector && IsFree(page))
            sector = static_cast<std::uint32_t>(page);
        else if (IsFree(next))
            sector = static_cast<std::uint32_t>(next);
        else if (wordDocument && IsFree(page))
            sector = static_cast<std::uint32_t>(page);
        else
            sector = NextFree(previous);
        // When no sector is free, the chain ends shorter than count.
        if (!sector)
            break;
        Take(*sector);
        m_fat[previous] = *sector;
        previous = *sector;
    }
    m_fat[previous] = kEndOfChain;
}

}  // namespace cfbread
