#include "docengine/PieceTable.h"

#include <algorithm>

namespace wordfile {
namespace {

// Where each family's FIB keeps the CLX and the main story's length. Word
// 6/95 keeps its CLX in WordDocument itself and its text in 8-bit pieces.
struct ClxPlace {
    std::uint64_t fcClx, lcbClx, ccpText;
};
constexpr ClxPlace kWord97Clx{0x1A2, 0x1A6, 0x4C};
constexpr ClxPlace kWord6Clx{0x160, 0x164, 0x34};
constexpr std::uint8_t kClxPrc = 0x01, kClxPcdt = 0x02;
constexpr std::uint64_t kPcdBytes = 8;
constexpr std::uint32_t kCompressed = 0x40000000;
// A piece table has one piece per edit at most; more than this many is
// damage, and the walk stays short.
constexpr std::uint64_t kMaxPieces = 1u << 20;

std::uint32_t Le32(ByteImage bytes, std::uint64_t at)
{
    return ReadInt(bytes, at, false, true).value_or(0);
}

std::uint32_t Le16(ByteImage bytes, std::uint64_t at)
{
    return ReadInt(bytes, at, false, false).value_or(0);
}

// The pieces of the CLX the FIB places in `table`, or nothing when it is
// not there as the FIB describes it: starting at character 0, rising,
// ending exactly where the FIB says the CLX ends (the table stream of an
// older save holds a CLX of another length), every piece inside
// wordDocument, covering at least the main story.
std::optional<std::vector<Piece>> ReadPieces(ByteImage wordDocument, ByteImage table, const ClxPlace& place,
                                             bool eightBitOnly)
{
    const auto fcClx = ReadInt(wordDocument, place.fcClx, false, true);
    const auto lcbClx = ReadInt(wordDocument, place.lcbClx, false, true);
    const auto ccpText = ReadInt(wordDocument, place.ccpText, false, true);
    if (!fcClx || !lcbClx || !ccpText || *lcbClx == 0 || !Fits(table, *fcClx, *lcbClx))
        return std::nullopt;
    const ByteImage clx = table.subspan(*fcClx, *lcbClx);
    std::uint64_t at = 0;
    // Property runs come first, each with its 16-bit length.
    while (at < clx.size() && clx[at] == kClxPrc) {
        const auto length = ReadInt(clx, at + 1, false, false);
        if (!length)
            return std::nullopt;
        at += 3 + *length;
    }
    if (at >= clx.size() || clx[at] != kClxPcdt)
        return std::nullopt;
    const auto lcb = ReadInt(clx, at + 1, false, true);
    at += 5;
    if (!lcb || *lcb < 4 + 4 + kPcdBytes || at + *lcb != clx.size() || (*lcb - 4) % (4 + kPcdBytes) != 0)
        return std::nullopt;
    const std::uint64_t count = (*lcb - 4) / (4 + kPcdBytes);
    if (count > kMaxPieces)
        return std::nullopt;
    const ByteImage plc = clx.subspan(at, *lcb);
    if (Le32(plc, 0) != 0)
        return std::nullopt;
    std::vector<Piece> pieces;
    pieces.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t from = Le32(plc, 4 * i), to = Le32(plc, 4 * (i + 1));
        if (to <= from)
            return std::nullopt;
        const std::uint32_t fc = Le32(plc, 4 * (count + 1) + kPcdBytes * i + 2);
        const bool compressed = eightBitOnly || (fc & kCompressed) != 0;
        Piece piece{from, to, eightBitOnly ? fc : compressed ? (fc & ~kCompressed) / 2 : fc, compressed};
        if (!Fits(wordDocument, piece.offset, piece.Bytes()))
            return std::nullopt;
        pieces.push_back(piece);
    }
    if (Le32(plc, 4 * count) < *ccpText)
        return std::nullopt;
    return pieces;
}

}  // namespace

bool PieceTableHolds(ByteImage wordDocument, ByteImage table)
{
    return ReadPieces(wordDocument, table, kWord97Clx, false).has_value();
}

std::optional<ShownStory> ShownMainStory(ByteImage wordDocument, ByteImage table)
{
    const auto pieces = ReadPieces(wordDocument, table, kWord97Clx, false);
    if (!pieces)
        return std::nullopt;
    // A main story longer than WordDocument's bytes is damage: counting
    // stops there, so damaged pieces cannot make the count run for ever.
    const std::uint64_t ccpText = std::min<std::uint64_t>(Le32(wordDocument, kWord97Clx.ccpText), wordDocument.size());
    constexpr std::uint32_t kFieldBegin = 0x13, kFieldSeparator = 0x14, kFieldEnd = 0x15;
    // Per open field, whether its code is still being read; deeper nesting
    // than real documents use is damage and counts as text.
    constexpr std::size_t kMaxDepth = 64;
    std::vector<bool> inCode;
    std::size_t codesOpen = 0;
    constexpr std::uint32_t kParagraphEnd = 0x0D, kCellEnd = 0x07;
    ShownStory story;
    bool paragraphShown = false;
    for (const Piece& piece : *pieces) {
        if (piece.from >= ccpText)
            break;
        const std::uint64_t count = std::min<std::uint64_t>(piece.to, ccpText) - piece.from;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t c = piece.eightBit ? wordDocument[piece.offset + i]
                                                   : Le16(wordDocument, piece.offset + 2 * i);
            if (c == kFieldBegin && inCode.size() < kMaxDepth) {
                inCode.push_back(true);
                ++codesOpen;
            } else if (c == kFieldSeparator && !inCode.empty()) {
                codesOpen -= inCode.back() ? 1 : 0;
                inCode.back() = false;
            } else if (c == kFieldEnd && !inCode.empty()) {
                codesOpen -= inCode.back() ? 1 : 0;
                inCode.pop_back();
            } else if (codesOpen == 0 && (c >= 0x20 || c == '\t')) {
                ++story.characters;
                paragraphShown = true;
            } else if ((c == kParagraphEnd || c == kCellEnd) && paragraphShown) {
                ++story.paragraphs;
                paragraphShown = false;
            }
        }
    }
    story.paragraphs += paragraphShown ? 1 : 0;
    return story;
}

std::optional<std::vector<Piece>> Word6Pieces(ByteImage wordDocument)
{
    return ReadPieces(wordDocument, wordDocument, kWord6Clx, true);
}

}  // namespace wordfile
