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

struct TableHit {
    std::uint64_t sector = 0;
    std::uint32_t signature = 0;
};

// The first sector in the `window` bytes after `begin` that carries a
// table-stream signature at byte 4.
std::optional<TableHit> FindTableStream(ByteImage image, std::uint64_t begin, std::uint64_t window,
                                        const std::atomic<std::int32_t>* running, bool& cancelled)
{
    for (std::uint64_t k = 0; k * wordfile::kSectorBytes < window; ++k) {
        if (IsCancelled(running)) {
            cancelled = true;
            return std::nullopt;
        }
        const auto value = ReadInt(image, begin + k * wordfile::kSectorBytes + kSignatureInSector, true, true);
        if (!value)
            return std::nullopt;  // the rest of the window lies past the end
        if (*value == wordfile::kTableSignatureWord97 || *value == wordfile::kTableSignatureLater)
            return TableHit{k, *value};
    }
    return std::nullopt;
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
