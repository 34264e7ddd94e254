#include "docengine/PieceTable.h"

namespace wordfile {
namespace {

constexpr std::uint64_t kFcClx = 0x1A2, kLcbClx = 0x1A6;
constexpr std::uint64_t kCcpText = 0x4C;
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

}  // namespace

bool PieceTableHolds(ByteImage wordDocument, ByteImage table)
{
    const auto fcClx = ReadInt(wordDocument, kFcClx, false, true);
    const auto lcbClx = ReadInt(wordDocument, kLcbClx, false, true);
    const auto ccpText = ReadInt(wordDocument, kCcpText, false, true);
    if (!fcClx || !lcbClx || !ccpText || *lcbClx == 0 || !Fits(table, *fcClx, *lcbClx))
        return false;
    const ByteImage clx = table.subspan(*fcClx, *lcbClx);
    std::uint64_t at = 0;
    // Property runs come first, each with its 16-bit length.
    while (at < clx.size() && clx[at] == kClxPrc) {
        const auto length = ReadInt(clx, at + 1, false, false);
        if (!length)
            return false;
        at += 3 + *length;
    }
    if (at >= clx.size() || clx[at] != kClxPcdt)
        return false;
    const auto lcb = ReadInt(clx, at + 1, false, true);
    at += 5;
    // The piece table ends the CLX exactly where the FIB says the CLX ends:
    // the table stream of an older save holds a CLX of another length.
    if (!lcb || *lcb < 4 + 4 + kPcdBytes || at + *lcb != clx.size() || (*lcb - 4) % (4 + kPcdBytes) != 0)
        return false;
    const std::uint64_t pieces = (*lcb - 4) / (4 + kPcdBytes);
    if (pieces > kMaxPieces)
        return false;
    const ByteImage plc = clx.subspan(at, *lcb);
    if (Le32(plc, 0) != 0)
        return false;
    for (std::uint64_t i = 0; i < pieces; ++i) {
        const std::uint32_t from = Le32(plc, 4 * i), to = Le32(plc, 4 * (i + 1));
        if (to <= from)
            return false;
        const std::uint32_t fc = Le32(plc, 4 * (pieces + 1) + kPcdBytes * i + 2);
        const bool compressed = (fc & kCompressed) != 0;
        const std::uint64_t offset = compressed ? (fc & ~kCompressed) / 2 : fc;
        const std::uint64_t bytes = std::uint64_t{to - from} * (compressed ? 1 : 2);
        if (!Fits(wordDocument, offset, bytes))
            return false;
    }
    return Le32(plc, 4 * pieces) >= *ccpText;
}

}  // namespace wordfile
