#include "docengine/LiveDocument.h"

#include <algorithm>

#include "docengine/FibCandidates.h"
#include "docengine/PieceTable.h"

namespace wordfile {
namespace {

constexpr std::uint32_t kWord97Magic = 0xA5EC;
constexpr std::uint32_t kWord6Magic = 0xA5DC;
// Word 97 writes nFib 0xC1 and later versions keep it (nFibNew carries the
// rest); a few files in the wild hold values around it.
constexpr std::uint32_t kWord97NFibMin = 0xC0, kWord97NFibMax = 0x112;
// Word 6 writes 0x65, Word 95 0x68; betas lie between and a little beyond.
constexpr std::uint32_t kWord6NFibMin = 0x65, kWord6NFibMax = 0x69;
constexpr std::uint64_t kFlagsOffset = 0x0A;
constexpr std::uint32_t kWhichTableBit = 0x0200;
constexpr std::size_t kSector = 512;

void AppendPadded(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + kSector - 1) / kSector * kSector, 0);
}

constexpr std::uint32_t kMiniSector = 64;

// The bytes of the mini chain that starts at head, read from container (the
// mini stream); empty when the chain leaves the container or loops.
std::vector<std::uint8_t> ReadMiniChain(const std::vector<std::uint32_t>& miniFat, ByteImage container,
                                        std::uint32_t head)
{
    std::vector<std::uint8_t> bytes;
    constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
    std::uint32_t mini = head;
    for (std::size_t steps = 0; steps <= miniFat.size(); ++steps) {
        const std::uint64_t at = std::uint64_t{mini} * kMiniSector;
        if (mini >= miniFat.size() || at + kMiniSector > container.size())
            return {};
        bytes.insert(bytes.end(), container.begin() + static_cast<std::ptrdiff_t>(at),
                     container.begin() + static_cast<std::ptrdiff_t>(at + kMiniSector));
        mini = miniFat[mini];
        if (mini == kEndOfChain)
            return bytes;
    }
    return {};  // a loop
}

// A table stream for wordDocument found in the mini stream: every chain
// start in containers tried as the mini stream, every head of a mini chain
// (a used mini sector no other one points to) in it.
std::optional<std::vector<std::uint8_t>> FindSmallTable(const cfbread::CompoundDirectory& table, ByteImage image,
                                                        ByteImage wordDocument,
                                                        const std::vector<std::uint32_t>& containers)
{
    const auto miniFat = cfbread::ReadMiniFat(table, image);
    if (miniFat.empty())
        return std::nullopt;
    constexpr std::uint32_t kFirstSpecial = 0xFFFFFFFA;
    std::vector<bool> pointedTo(miniFat.size(), false);
    for (std::uint32_t next : miniFat)
        if (next < miniFat.size())
            pointedTo[next] = true;
    std::vector<std::uint32_t> heads;
    for (std::uint32_t mini = 0; mini < miniFat.size(); ++mini)
        if (!pointedTo[mini] && (miniFat[mini] < kFirstSpecial || miniFat[mini] == 0xFFFFFFFE))
            heads.push_back(mini);
    // Bounded as the large chains are: a file with more streams than this
    // is damage.
    constexpr std::size_t kMaxContainers = 64, kMaxHeads = 256;
    for (std::size_t c = 0; c < containers.size() && c < kMaxContainers; ++c) {
        const auto container = cfbread::ReadChain(table, image, containers[c], std::uint64_t{miniFat.size()} * kMiniSector);
        if (container.empty())
            continue;
        for (std::size_t h = 0; h < heads.size() && h < kMaxHeads; ++h) {
            auto bytes = ReadMiniChain(miniFat, container, heads[h]);
            if (!bytes.empty() && PieceTableHolds(wordDocument, bytes))
                return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FibFamily> FibFamilyOf(ByteImage fib)
{
    const auto magic = ReadInt(fib, 0, false, false);
    const auto nFib = ReadInt(fib, 2, false, false);
    if (!magic || !nFib)
        return std::nullopt;
    if (*magic == kWord97Magic && *nFib >= kWord97NFibMin && *nFib <= kWord97NFibMax)
        return FibFamily::Word97;
    if (*magic == kWord6Magic && *nFib >= kWord6NFibMin && *nFib <= kWord6NFibMax)
        return FibFamily::Word6;
    return std::nullopt;
}

std::optional<LiveDocument> FindLiveDocument(ByteImage image)
{
    auto directory = cfbread::ReadCompoundDirectory(image);
    if (!directory)
        return std::nullopt;
    const auto entry = cfbread::FindChild(*directory, 0, u"WordDocument");
    if (!entry)
        return std::nullopt;
    const auto wordDocument = cfbread::ReadStream(*directory, image, *entry);
    if (!wordDocument)
        return std::nullopt;
    const auto family = FibFamilyOf(*wordDocument);
    if (!family)
        return std::nullopt;

    LiveDocument live;
    live.wordDocumentEntry = *entry;
    live.family = *family;
    const std::vector<std::uint8_t> firstSector(image.begin(), image.begin() + kSector);
    AppendPadded(live.layout, firstSector);
    AppendPadded(live.layout, *wordDocument);
    live.wordDocumentBytes = wordDocument->size();
    if (const auto data = cfbread::FindChild(*directory, 0, u"Data"))
        if (const auto bytes = cfbread::ReadStream(*directory, image, *data)) {
            live.dataOffset = live.layout.size();
            live.dataBytes = bytes->size();
            AppendPadded(live.layout, *bytes);
        }
    if (*family == FibFamily::Word97) {
        const auto flags = ReadInt(*wordDocument, kFlagsOffset, false, false).value_or(0);
        const auto name = (flags & kWhichTableBit) ? u"1Table" : u"0Table";
        if (const auto table = cfbread::FindChild(*directory, 0, name))
            if (const auto bytes = cfbread::ReadStream(*directory, image, *table)) {
                live.tableOffset = live.layout.size();
                live.tableBytes = bytes->size();
                AppendPadded(live.layout, *bytes);
                live.tableFound = true;
            }
    }
    live.directory = std::move(*directory);
    return live;
}

std::optional<LiveDocument> FindLiveDocumentThroughFat(ByteImage image)
{
    auto table = cfbread::ReadAllocationTable(image);
    if (!table || table->sectorBytes != kSector)
        return std::nullopt;
    const auto best = BestFibCandidate(image);
    if (!best)
        return std::nullopt;
    const bool word6 = best->family == FibFamily::Word6;
    const auto cbMac = ReadInt(image, best->offset + (word6 ? 0x20 : 0x40), false, true);
    if (!cbMac)
        return std::nullopt;
    const auto first = static_cast<std::uint32_t>(best->offset / kSector - 1);
    const auto wordDocument = cfbread::ReadChain(*table, image, first, *cbMac);
    if (wordDocument.size() < *cbMac)
        return std::nullopt;
    const std::vector<std::uint8_t> firstSector(image.begin(), image.begin() + kSector);
    if (word6) {
        // Word 6/95 keeps everything in WordDocument: there is no table
        // stream to look for.
        LiveDocument live;
        live.family = FibFamily::Word6;
        AppendPadded(live.layout, firstSector);
        AppendPadded(live.layout, wordDocument);
        live.wordDocumentBytes = wordDocument.size();
        live.directory = std::move(*table);
        return live;
    }

    // The table stream starts with the style sheet, whose header usually
    // places a signature at byte 4 of the stream's first sector; those
    // sectors are tried first, then every other sector that starts a chain
    // (no FAT entry points to it).
    std::vector<std::uint32_t> starts;
    const std::uint64_t sectors = std::min<std::uint64_t>(table->fat.size(), image.size() / kSector - 1);
    for (std::uint32_t sector = 0; sector < sectors; ++sector) {
        const auto signature = ReadInt(image, (std::uint64_t{sector} + 1) * kSector + 4, true, true);
        if (signature == 0x0A000100u || signature == 0x12000100u)
            starts.push_back(sector);
    }
    std::vector<bool> pointedTo(sectors, false);
    for (std::uint64_t sector = 0; sector < sectors; ++sector)
        if (table->fat[sector] < sectors)
            pointedTo[table->fat[sector]] = true;
    constexpr std::uint32_t kFirstSpecial = 0xFFFFFFFA;
    for (std::uint32_t sector = 0; sector < sectors; ++sector)
        if (!pointedTo[sector] && table->fat[sector] < kFirstSpecial && sector != first
            && std::find(starts.begin(), starts.end(), sector) == starts.end())
            starts.push_back(sector);

    // Each try reads a chain; a file with more streams than this is damage.
    constexpr std::size_t kMaxTries = 256;
    std::optional<std::vector<std::uint8_t>> found;
    for (std::size_t i = 0; i < starts.size() && i < kMaxTries && !found; ++i) {
        auto bytes = cfbread::ReadChain(*table, image, starts[i], image.size());
        if (PieceTableHolds(wordDocument, bytes))
            found = std::move(bytes);
    }
    // A table stream under the mini-stream cutoff (a short fast-saved
    // document) lives in the mini stream, whose place only the lost root
    // entry told: every chain is tried as that container, with every chain
    // of the mini FAT in it.
    if (!found)
        found = FindSmallTable(*table, image, wordDocument, starts);
    if (found) {
        const auto& bytes = *found;
        LiveDocument live;
        live.family = FibFamily::Word97;
        AppendPadded(live.layout, firstSector);
        AppendPadded(live.layout, wordDocument);
        live.wordDocumentBytes = wordDocument.size();
        live.tableOffset = live.layout.size();
        live.tableBytes = bytes.size();
        AppendPadded(live.layout, bytes);
        live.tableFound = true;
        live.directory = std::move(*table);
        return live;
    }
    return std::nullopt;
}

}  // namespace wordfile
