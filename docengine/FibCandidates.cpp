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
// Word 6/95 keeps the text's bounds and WordDocument's length near the
// start of its FIB, and its story counts behind them.
constexpr std::uint64_t kWord6FcMin = 0x18, kWord6FcMac = 0x1C, kWord6CbMac = 0x20;
constexpr std::uint64_t kWord6FirstCount = 0x34;
constexpr std::uint32_t kComplex = 0x0004;
// Each candidate costs a search for its table stream; a file that holds
// more copies of a FIB than any document keeps is damage or a trap.
constexpr std::size_t kMaxCandidates = 64;

}  // namespace

ByteImage ViewFrom(ByteImage image, const FibCandidate& candidate)
{
    return image.subspan(static_cast<std::size_t>(candidate.offset - kSector));
}

namespace {

std::uint32_t SaveGeneration(ByteImage view)
{
    const std::uint32_t fibFlags = ReadInt(view, kFibOffset + kFlags, false, false).value_or(0);
    return ((fibFlags >> 4) & 0xF) * 2 + ((fibFlags >> 2) & 1);
}

// The sum of the eight story counts starting at `first` in the FIB, in 64
// bits so that damaged counts cannot wrap below the file's size.
std::uint64_t StoryCharacters(ByteImage view, std::uint64_t first)
{
    std::uint64_t chars = 0;
    for (std::uint64_t i = 0; i < kStoryCounts; ++i)
        chars += ReadInt(view, kFibOffset + first + 4 * i, false, true).value_or(0xFFFFFFFF);
    return chars;
}

// A Word 97 FIB: its shape (csw, cslw), its counts and WordDocument's
// length must fit the file. A fast-saved WordDocument need not lie in one
// piece behind its FIB, so they are held against the whole file, not what
// follows the FIB.
std::optional<FibCandidate> Word97Candidate(ByteImage image, std::uint64_t offset)
{
    FibCandidate candidate{offset, 0, false};
    const ByteImage view = ViewFrom(image, candidate);
    const auto csw = ReadInt(view, kCswOffset, false, false);
    const auto cslw = ReadInt(view, kCslwOffset, false, false);
    if (csw != kWord97Csw || cslw != kWord97Cslw)
        return std::nullopt;
    const auto cbMac = ReadInt(view, kFibOffset + kCbMac, false, true);
    if (StoryCharacters(view, kFirstCount) > image.size() || !cbMac || *cbMac > image.size())
        return std::nullopt;
    candidate.mainChars = ReadInt(view, kFibOffset + kFirstCount, false, true).value_or(0);
    candidate.saveGeneration = SaveGeneration(view);
    const auto carved = CarveStreams(view);
    candidate.pieceTableHolds =
        carved && carved->table && PieceTableHolds(carved->wordDocument.In(view), carved->table->In(view));
    return candidate;
}

// A Word 6/95 FIB: the text's bounds must rise and lie inside WordDocument,
// whose story counts must fit the file. Its length may run past the end of
// a file cut short, as long as the text starts inside it: Word 6 keeps
// everything in WordDocument, so what is left of the text is still there
// to read.
std::optional<FibCandidate> Word6Candidate(ByteImage image, std::uint64_t offset)
{
    FibCandidate candidate{offset, 0, false};
    candidate.family = FibFamily::Word6;
    const ByteImage view = ViewFrom(image, candidate);
    const auto fcMin = ReadInt(view, kFibOffset + kWord6FcMin, false, true);
    const auto fcMac = ReadInt(view, kFibOffset + kWord6FcMac, false, true);
    const auto cbMac = ReadInt(view, kFibOffset + kWord6CbMac, false, true);
    if (!fcMin || !fcMac || !cbMac || *fcMin < 0x20 || *fcMin > *fcMac || *fcMac > *cbMac ||
        offset + *fcMin >= image.size())
        return std::nullopt;
    if (StoryCharacters(view, kWord6FirstCount) > image.size())
        return std::nullopt;
    candidate.mainChars = ReadInt(view, kFibOffset + kWord6FirstCount, false, true).value_or(0);
    candidate.saveGeneration = SaveGeneration(view);
    const std::uint32_t fibFlags = ReadInt(view, kFibOffset + kFlags, false, false).value_or(0);
    const ByteImage wordDocument = view.subspan(kFibOffset);
    candidate.pieceTableHolds = (fibFlags & kComplex) ? Word6Pieces(wordDocument).has_value()
                                                      : Fits(wordDocument, *fcMin, candidate.mainChars);
    return candidate;
}

}  // namespace

std::vector<FibCandidate> FindFibCandidates(ByteImage image)
{
    std::vector<FibCandidate> candidates;
    for (std::uint64_t offset = kSector; Fits(image, offset, kFibBytes) && candidates.size() < kMaxCandidates;
         offset += kSector) {
        // A cheap test first: most sectors do not start with a magic.
        if (image[offset + 1] != 0xA5 || (image[offset] != 0xEC && image[offset] != 0xDC))
            continue;
        const auto family = FibFamilyOf(image.subspan(offset, kFibBytes));
        if (!family)
            continue;
        const auto candidate =
            *family == FibFamily::Word97 ? Word97Candidate(image, offset) : Word6Candidate(image, offset);
        if (candidate)
            candidates.push_back(*candidate);
    }
    return candidates;
}

std::optional<FibCandidate> BestFibCandidate(ByteImage image)
{
    const auto candidates = FindFibCandidates(image);
    if (candidates.empty())
        return std::nullopt;
    return *std::max_element(candidates.begin(), candidates.end(), [](const FibCandidate& a, const FibCandidate& b) {
        // A Word 6 FIB beside a Word 97 one is a document embedded in it
        // (an object saved in the older format), never the other way round.
        if (a.family != b.family)
            return a.family == FibFamily::Word6;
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
