#include "docengine/FibCandidates.h"

#include <algorithm>

#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"
#include "docengine/StreamCarver.h"
#include "docengine/WordStructure.h"

namespace wordfile {
namespace {

constexpr std::uint64_t kSector = 512;
// A FIB of Word 97 and later reaches well beyond its counts; a sector too
// short to hold its fixed part cannot hold one.
constexpr std::uint64_t kFibBytes = 0x1AA;
constexpr std::uint64_t kCbMac = 0x40;
constexpr std::uint64_t kFlags = 0x0A;
constexpr std::uint32_t kWord97Csw = 14, kWord97Cslw = 22;
constexpr std::uint64_t kFirstCount = 0x4C;  // ccpText, then the other stories
constexpr std::uint64_t kStoryCounts = 8;
// Each candidate costs a search for its table stream; a file that holds
// more copies of a FIB than any document keeps is damage or a trap.
constexpr std::size_t kMaxCandidates = 64;

}  // namespace

ByteImage ViewFrom(ByteImage image, const FibCandidate& candidate)
{
    return image.subspan(static_cast<std::size_t>(candidate.offset - kSector));
}

std::vector<FibCandidate> FindFibCandidates(ByteImage image)
{
    std::vector<FibCandidate> candidates;
    for (std::uint64_t offset = kSector; Fits(image, offset, kFibBytes) && candidates.size() < kMaxCandidates;
         offset += kSector) {
        // A cheap test first: most sectors do not start with the magic.
        if (image[offset] != 0xEC || image[offset + 1] != 0xA5)
            continue;
        if (FibFamilyOf(image.subspan(offset, kFibBytes)) != FibFamily::Word97)
            continue;
        FibCandidate candidate{offset, 0, false};
        const ByteImage view = ViewFrom(image, candidate);
        // The story counts and WordDocument's length must fit the file. A
        // fast-saved WordDocument need not lie in one piece behind its FIB,
        // so they are held against the whole file, not what follows the FIB.
        const auto csw = ReadInt(view, kCswOffset, false, false);
        const auto cslw = ReadInt(view, kCslwOffset, false, false);
        if (csw != kWord97Csw || cslw != kWord97Cslw)
            continue;
        std::uint64_t chars = 0;
        for (std::uint64_t i = 0; i < kStoryCounts; ++i)
            chars += ReadInt(view, kFibOffset + kFirstCount + 4 * i, false, true).value_or(0xFFFFFFFF);
        const auto cbMac = ReadInt(view, kFibOffset + kCbMac, false, true);
        if (chars > image.size() || !cbMac || *cbMac > image.size())
            continue;
        candidate.mainChars = ReadInt(view, kFibOffset + kFirstCount, false, true).value_or(0);
        const std::uint32_t fibFlags = ReadInt(view, kFibOffset + kFlags, false, false).value_or(0);
        candidate.saveGeneration = ((fibFlags >> 4) & 0xF) * 2 + ((fibFlags >> 2) & 1);
        const auto carved = CarveStreams(view);
        candidate.pieceTableHolds =
            carved && carved->table && PieceTableHolds(carved->wordDocument.In(view), carved->table->In(view));
        candidates.push_back(candidate);
    }
    return candidates;
}

std::optional<FibCandidate> BestFibCandidate(ByteImage image)
{
    const auto candidates = FindFibCandidates(image);
    if (candidates.empty())
        return std::nullopt;
    return *std::max_element(candidates.begin(), candidates.end(), [](const FibCandidate& a, const FibCandidate& b) {
        if (a.saveGeneration != b.saveGeneration)
            return a.saveGeneration < b.saveGeneration;
        if ((a.offset == kSector) != (b.offset == kSector))
            return b.offset == kSector;
        if (a.pieceTableHolds != b.pieceTableHolds)
            return b.pieceTableHolds;
        if (a.mainChars != b.mainChars)
            return a.mainChars < b.mainChars;
        return a.offset < b.offset;
    });
}

}  // namespace wordfile
