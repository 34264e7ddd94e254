#include "docengine/StreamCarver.h"

#include <algorithm>

#include "docengine/WordStructure.h"

namespace {

constexpr std::uint64_t kCbMacOffset = wordfile::kFibOffset + 0x40;
constexpr std::uint64_t kSignatureInSector = 4;

// cbMac rounded up to whole sectors, always moving up: a multiple of 512
// gains a whole sector, as Word's own layout leaves one behind the FIB's end.
std::uint64_t WordDocumentLength(std::uint32_t cbMac)
{
    return (static_cast<std::uint64_t>(cbMac) / wordfile::kSectorBytes + 1) * wordfile::kSectorBytes;
}

bool IsCancelled(const std::atomic<std::int32_t>* running)
{
    return running && running->load() == 0;
}

// Where the FIB says the piece table (CLX) lies inside the table stream.
constexpr std::uint64_t kFcClxOffset = wordfile::kFibOffset + 0x1A2;
constexpr std::uint64_t kLcbClxOffset = wordfile::kFibOffset + 0x1A6;
// A CLX starts with a property run (1) or with the piece table itself (2).
constexpr std::uint8_t kClxPrc = 0x01, kClxPcdt = 0x02;

struct TableHit {
    std::uint64_t sector = 0;
    std::uint32_t signature = 0;
};

bool HasTableSignature(ByteImage image, std::uint64_t sectorStart, std::uint32_t& signature)
{
    const auto value = ReadInt(image, sectorStart + kSignatureInSector, true, true);
    if (!value || (*value != wordfile::kTableSignatureWord97 && *value != wordfile::kTableSignatureLater))
        return false;
    signature = *value;
    return true;
}

// A table stream starting at tableStart must hold the document's CLX where
// the FIB places it.
bool HoldsTheClx(ByteImage image, std::uint64_t tableStart)
{
    const auto fcClx = ReadInt(image, kFcClxOffset, false, true);
    const auto lcbClx = ReadInt(image, kLcbClxOffset, false, true);
    if (!fcClx || !lcbClx || *lcbClx == 0)
        return false;
    const std::uint64_t clx = tableStart + *fcClx;
    return Fits(image, clx, *lcbClx) && (image[clx] == kClxPrc || image[clx] == kClxPcdt);
}

// Sector by sector from `first` while `more(k)` holds: the first sector
// with a table-stream signature that `accept` takes.
template <typename More, typename Accept>
std::optional<TableHit> SearchSectors(ByteImage image, std::uint64_t begin, std::uint64_t first, More more,
                                      Accept accept, const std::atomic<std::int32_t>* running, bool& cancelled)
{
    for (std::uint64_t k = first; more(k); ++k) {
        if (IsCancelled(running)) {
            cancelled = true;
            return std::nullopt;
        }
        const std::uint64_t sectorStart = begin + k * wordfile::kSectorBytes;
        if (!Fits(image, sectorStart + kSignatureInSector, 4))
            return std::nullopt;  // the rest lies past the end
        std::uint32_t signature = 0;
        if (HasTableSignature(image, sectorStart, signature) && accept(sectorStart))
            return TableHit{k, signature};
    }
    return std::nullopt;
}

// The table stream follows WordDocument, with Data in between. The first
// signed sector within `window` bytes after `begin` is taken as it is.
// When that window holds none (a Data stream larger than the window
// pushes the table stream beyond it), the search goes on to the end of the
// file but takes only a sector whose stream would also hold the FIB's CLX:
// far from WordDocument a signature alone is too weak a sign, and without a
// table stream the rebuilt file could not be opened at all.
std::optional<TableHit> FindTableStream(ByteImage image, std::uint64_t begin, std::uint64_t window,
                                        const std::atomic<std::int32_t>* running, bool& cancelled)
{
    const std::uint64_t windowSectors = (window + wordfile::kSectorBytes - 1) / wordfile::kSectorBytes;
    auto inWindow = [&](std::uint64_t k) { return k < windowSectors; };
    auto anySector = [](std::uint64_t) { return true; };
    if (auto hit = SearchSectors(image, begin, 0, inWindow, anySector, running, cancelled); hit || cancelled)
        return hit;
    auto toTheEnd = [](std::uint64_t) { return true; };
    auto withClx = [&](std::uint64_t sectorStart) { return HoldsTheClx(image, sectorStart); };
    return SearchSectors(image, begin, windowSectors, toTheEnd, withClx, running, cancelled);
}

}  // namespace

std::optional<CarvedStreams> CarveStreams(ByteImage image, const std::atomic<std::int32_t>* running)
{
    const std::uint64_t fileSize = image.size();
    const auto cbMac = ReadInt(image, kCbMacOffset, false, true);
    if (!cbMac)
        return std::nullopt;
    const std::uint64_t length = WordDocumentLength(*cbMac);
    if (length >= fileSize)
        return std::nullopt;

    CarvedStreams streams;
    // The range is cut at the end of the file: a cbMac just below the file
    // size must not name bytes the image does not have.
    const std::uint64_t begin = std::min(wordfile::kFibOffset + length, fileSize);
    streams.wordDocument = {wordfile::kFibOffset, begin - wordfile::kFibOffset};

    std::uint64_t rest = fileSize - begin;
    if (rest > begin)
        rest -= begin;
    const std::uint64_t window = std::min(rest, length);

    const auto hit = FindTableStream(image, begin, window, running, streams.cancelled);
    if (!hit)
        return streams;
    const std::uint64_t tableStart = begin + hit->sector * wordfile::kSectorBytes;
    if (hit->signature == wordfile::kTableSignatureLater || hit->sector > 0)
        streams.data = ByteRange{begin, tableStart - begin};
    streams.table = ByteRange{tableStart, fileSize - tableStart};
    return streams;
}
