#include "docengine/PieceTable.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace wordfile {
namespace {

// Where each family's FIB keeps the CLX and the main story's length. Word
// 6/95 keeps its CLX in WordDocument itself and its text in 8-bit pieces.
struct FibClxFields {
    std::uint64_t fcClx, lcbClx, ccpText;
};
constexpr FibClxFields kWord97Clx{0x1A2, 0x1A6, 0x4C};
constexpr FibClxFields kWord6Clx{0x160, 0x164, 0x34};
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

// The pieces of a PlcPcd of `count` pieces: starting at character 0,
// rising, every piece inside wordDocument; nothing otherwise. Where
// `faultsAllowed` is more than 0, a piece whose own bounds are damaged (a
// flipped character position or offset) is left out instead, as long as no
// more than that many are.
std::optional<std::vector<Piece>> PiecesOfPlc(ByteImage wordDocument, ByteImage plc, std::uint64_t count,
                                              bool eightBitOnly, std::uint64_t faultsAllowed = 0,
                                              bool pastEndAllowed = false)
{
    if (count == 0 || count > kMaxPieces || plc.size() < 4 * (count + 1) + kPcdBytes * count)
        return std::nullopt;
    std::uint64_t faults = Le32(plc, 0) != 0 ? 1 : 0;
    if (faults > faultsAllowed)
        return std::nullopt;
    std::vector<Piece> pieces;
    pieces.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t from = Le32(plc, 4 * i), to = Le32(plc, 4 * (i + 1));
        const std::uint32_t fc = Le32(plc, 4 * (count + 1) + kPcdBytes * i + 2);
        const bool compressed = eightBitOnly || (fc & kCompressed) != 0;
        Piece piece{from, to, eightBitOnly ? fc : compressed ? (fc & ~kCompressed) / 2 : fc, compressed};
        const bool rises = to > from && (pieces.empty() || from >= pieces.back().to);
        // A file cut short keeps its pieces' places: where the stream ends
        // before a piece does, the rest of it is lost, not misplaced.
        const bool placed = Fits(wordDocument, piece.offset, piece.Bytes()) ||
                            (pastEndAllowed && piece.offset <= std::uint64_t{0xFFFFFFFF});
        if (!rises || !placed) {
            if (++faults > faultsAllowed)
                return std::nullopt;
            continue;
        }
        pieces.push_back(piece);
    }
    if (pieces.empty())
        return std::nullopt;
    return pieces;
}

// The pieces of the CLX the FIB places in `table`, or nothing when it is
// not there as the FIB describes it: starting at character 0, rising,
// ending exactly where the FIB says the CLX ends (the table stream of an
// older save holds a CLX of another length), every piece inside
// wordDocument, covering at least the main story.
enum class PieceCheck {
    Exact,     // every piece inside WordDocument, the CLX exactly as long as the FIB says
    Tolerant,  // a tenth of the pieces may be damaged, as the office reads them
    PastEnd,   // pieces may reach past the end of WordDocument (a file cut short)
};

// Where the CLX the FIB places holds its piece table: the Pcdt record's
// place in the CLX, and the PlcPcd's length. The Pcdt's own length field
// is one of the values the FIB already gives (where the CLX ends), so a
// Pcdt whose length field is damaged is read with the length the FIB says
// it has; lengthMended tells that it was.
struct PcdtPlace {
    std::uint64_t at = 0, lcb = 0;
    bool lengthMended = false;
};

std::optional<PcdtPlace> FindPcdt(ByteImage clx)
{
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
    const auto own = ReadInt(clx, at + 1, false, true);
    if (!own || at + 5 > clx.size())
        return std::nullopt;
    const std::uint64_t fromFib = clx.size() - at - 5;
    const auto wellFormed = [](std::uint64_t lcb) { return lcb >= 4 + 4 + kPcdBytes && (lcb - 4) % (4 + kPcdBytes) == 0; };
    if (*own == fromFib && wellFormed(fromFib))
        return PcdtPlace{at, fromFib, false};
    if (wellFormed(fromFib))
        return PcdtPlace{at, fromFib, true};
    return std::nullopt;
}

std::optional<std::vector<Piece>> ReadPieces(ByteImage wordDocument, ByteImage table, const FibClxFields& place,
                                             bool eightBitOnly, PieceCheck check = PieceCheck::Exact,
                                             bool* lengthMended = nullptr)
{
    const bool tolerant = check == PieceCheck::Tolerant;
    const auto fcClx = ReadInt(wordDocument, place.fcClx, false, true);
    const auto lcbClx = ReadInt(wordDocument, place.lcbClx, false, true);
    const auto ccpText = ReadInt(wordDocument, place.ccpText, false, true);
    if (!fcClx || !lcbClx || !ccpText || *lcbClx == 0 || !Fits(table, *fcClx, *lcbClx))
        return std::nullopt;
    const ByteImage clx = table.subspan(*fcClx, *lcbClx);
    const auto pcdt = FindPcdt(clx);
    // The office reads the Pcdt's own length: only a caller that mends it,
    // or one that reads the text without the office, may read around it.
    if (!pcdt || (pcdt->lengthMended && !lengthMended && check != PieceCheck::PastEnd))
        return std::nullopt;
    const std::uint64_t count = (pcdt->lcb - 4) / (4 + kPcdBytes);
    // A few damaged pieces in a table that otherwise stands: the office
    // still reads the text of the rest.
    const std::uint64_t faultsAllowed = tolerant ? count / 10 : 0;
    auto pieces = PiecesOfPlc(wordDocument, clx.subspan(pcdt->at + 5, pcdt->lcb), count, eightBitOnly, faultsAllowed,
                              check == PieceCheck::PastEnd);
    if (!pieces || pieces->back().to < *ccpText)
        return std::nullopt;
    if (lengthMended)
        *lengthMended = pcdt->lengthMended;
    return pieces;
}

// How a piece table's text reads: characters a document shows (and its
// marks), and characters no document holds (other control codes, and the
// code points no text uses), counted up to a budget shared with the caller.
// Zeroed stretches are left out of both.
struct Reading {
    std::uint64_t shown = 0, odd = 0;
};

// The control characters Word's text holds: anchors of pictures, notes and
// objects, separators, cell and paragraph ends, breaks, field marks and
// special hyphens.
bool IsTextMark(std::uint32_t c)
{
    switch (c) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x07: case 0x08: case 0x09:
    case 0x0B: case 0x0C: case 0x0D: case 0x13: case 0x14: case 0x15: case 0x1E: case 0x1F:
        return true;
    default:
        return false;
    }
}

Reading ReadingOf(ByteImage wordDocument, const std::vector<Piece>& pieces, std::uint64_t& steps,
                  std::uint64_t budget)
{
    Reading read;
    for (const Piece& piece : pieces) {
        for (std::uint64_t i = 0; i < piece.to - piece.from && steps < budget; ++i, ++steps) {
            const std::uint32_t c = piece.eightBit ? wordDocument[piece.offset + i]
                                                   : Le16(wordDocument, piece.offset + 2 * i);
            const bool unused = (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0;
            // Zeros are text lost (a block the disk gave back zeroed), not
            // other data: they count neither way.
            if (c == 0)
                continue;
            if ((c < 0x20 && !IsTextMark(c)) || (!piece.eightBit && unused))
                ++read.odd;
            else
                ++read.shown;
        }
    }
    return read;
}

}  // namespace

bool PieceTableHolds(ByteImage wordDocument, ByteImage table)
{
    return ReadPieces(wordDocument, table, kWord97Clx, false).has_value();
}

std::optional<std::vector<Piece>> FibPieces(ByteImage wordDocument, ByteImage table)
{
    return ReadPieces(wordDocument, table, kWord97Clx, false);
}

std::optional<ShownStory> ShownMainStory(ByteImage wordDocument, ByteImage table)
{
    const auto pieces = ReadPieces(wordDocument, table, kWord97Clx, false, PieceCheck::Tolerant);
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

std::optional<std::vector<Piece>> FibPiecesPastEnd(ByteImage wordDocument, ByteImage table)
{
    return ReadPieces(wordDocument, table, kWord97Clx, false, PieceCheck::PastEnd);
}

std::optional<PcdtLengthMend> PcdtLengthOff(ByteImage wordDocument, ByteImage table)
{
    bool mended = false;
    if (!ReadPieces(wordDocument, table, kWord97Clx, false, PieceCheck::Exact, &mended) || !mended)
        return std::nullopt;
    const std::uint64_t fcClx = Le32(wordDocument, kWord97Clx.fcClx), lcbClx = Le32(wordDocument, kWord97Clx.lcbClx);
    const auto pcdt = FindPcdt(table.subspan(fcClx, lcbClx));
    if (!pcdt)
        return std::nullopt;
    return PcdtLengthMend{fcClx + pcdt->at + 1, static_cast<std::uint32_t>(pcdt->lcb)};
}

std::optional<std::vector<Piece>> Word6Pieces(ByteImage wordDocument)
{
    return ReadPieces(wordDocument, wordDocument, kWord6Clx, true);
}

namespace {

// A piece table found by the search: where its Pcdt record starts in the
// table stream, how long its PlcPcd is, and its pieces.
struct FoundTable {
    std::uint64_t pcdt = 0, lcb = 0;
    std::vector<Piece> pieces;
};

// Where the Pcdt lies that the FIB's own fcClx leads to, past the property
// runs in front of it; empty when fcClx does not lead to one.
std::optional<std::uint64_t> PcdtAtFcClx(ByteImage wordDocument, ByteImage table)
{
    const auto fcClx = ReadInt(wordDocument, kWord97Clx.fcClx, false, true);
    if (!fcClx || *fcClx >= table.size())
        return std::nullopt;
    std::uint64_t at = *fcClx;
    for (int runs = 0; at < table.size() && table[at] == kClxPrc && runs < 0x10000; ++runs)
        at += 3 + Le16(table, at + 1);
    if (at >= table.size() || table[at] != kClxPcdt)
        return std::nullopt;
    return at;
}

std::optional<FoundTable> SearchPcdt(ByteImage wordDocument, ByteImage table)
{
    // Where the FIB's place of the CLX still leads to a table that holds,
    // that one is the live one, whatever the others reach.
    const auto live = PcdtAtFcClx(wordDocument, table);
    // Each place that starts like a piece table is checked as one; the
    // checks stop at the first fault, and all of them together are bounded
    // so that a table stream made to look like many long piece tables
    // cannot make the search run for ever.
    constexpr std::uint64_t kStepBudget = 1u << 24;
    std::uint64_t steps = 0;
    std::optional<FoundTable> best;
    for (std::uint64_t at = 0; at + 5 + 4 + 4 + kPcdBytes <= table.size() && steps < kStepBudget; ++at) {
        if (table[at] != kClxPcdt)
            continue;
        const std::uint64_t lcb = Le32(table, at + 1);
        if (lcb < 4 + 4 + kPcdBytes || (lcb - 4) % (4 + kPcdBytes) != 0 || !Fits(table, at + 5, lcb) ||
            Le32(table, at + 5) != 0)
            continue;
        const std::uint64_t count = (lcb - 4) / (4 + kPcdBytes);
        steps += count;
        auto pieces = PiecesOfPlc(wordDocument, table.subspan(at + 5, lcb), count, false);
        if (!pieces)
            continue;
        // The text it leads to has to read as text. Of two tables that
        // lead to text, the one reaching farthest into WordDocument is the
        // live one: a fast save appends its new text at the stream's end
        // and its new table after the old ones, which it leaves in place.
        const auto read = ReadingOf(wordDocument, *pieces, steps, kStepBudget);
        if (read.shown == 0 || read.odd * 20 > read.shown)
            continue;
        if (live && at == *live)
            return FoundTable{at, lcb, std::move(*pieces)};
        if (!best || PiecesReach(*pieces) >= PiecesReach(best->pieces))
            best = FoundTable{at, lcb, std::move(*pieces)};
    }
    return best;
}

// Where the property runs in front of a piece table start: a place from
// which whole runs (01, a 16-bit length, that many bytes) lead exactly to
// the Pcdt. The pieces name runs by their index from the first, so the
// place with exactly `runs` of them is the one (Word keeps the runs its
// pieces name); failing that, the earliest with at least as many. The runs
// are looked for within the 64 KiB before the table.
std::optional<std::uint64_t> PropertyRunsStart(ByteImage table, std::uint64_t pcdt, std::uint64_t runs)
{
    if (runs == 0)
        return pcdt;
    constexpr std::uint64_t kLookBack = 1u << 16;
    constexpr std::uint64_t kStepBudget = 1u << 22;
    std::uint64_t steps = 0;
    std::optional<std::uint64_t> start, exact;
    for (std::uint64_t from = pcdt; from-- > (pcdt > kLookBack ? pcdt - kLookBack : 0) && steps < kStepBudget;) {
        if (table[from] != kClxPrc)
            continue;
        std::uint64_t at = from, count = 0;
        while (at < pcdt && table[at] == kClxPrc && steps++ < kStepBudget) {
            at += 3 + Le16(table, at + 1);
            ++count;
        }
        if (at == pcdt && count == runs)
            exact = from;
        if (at == pcdt && count >= runs)
            start = from;
    }
    return exact ? exact : start;
}

}  // namespace

std::optional<std::vector<Piece>> SearchPieceTable(ByteImage wordDocument, ByteImage table)
{
    auto found = SearchPcdt(wordDocument, table);
    if (!found)
        return std::nullopt;
    return std::move(found->pieces);
}

std::optional<ClxPlace> SearchClx(ByteImage wordDocument, ByteImage table)
{
    const auto found = SearchPcdt(wordDocument, table);
    if (!found)
        return std::nullopt;
    // A piece whose properties are a property run names it by index
    // (fComplex, the prm's lowest bit, and the index above it): the CLX
    // starts early enough to hold that many runs.
    const std::uint64_t count = (found->lcb - 4) / (4 + kPcdBytes);
    const ByteImage plc = table.subspan(found->pcdt + 5, found->lcb);
    std::uint64_t runs = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t prm = Le16(plc, 4 * (count + 1) + kPcdBytes * i + 6);
        if (prm & 1)
            runs = std::max<std::uint64_t>(runs, (prm >> 1) + 1);
    }
    const auto start = PropertyRunsStart(table, found->pcdt, runs);
    if (!start)
        return std::nullopt;
    return ClxPlace{*start, found->pcdt + 5 + found->lcb - *start};
}

std::uint64_t PiecesReach(const std::vector<Piece>& pieces)
{
    std::uint64_t reach = 0;
    for (const Piece& piece : pieces)
        reach = std::max(reach, piece.offset + piece.Bytes());
    return reach;
}

std::u16string PieceText(ByteImage wordDocument, const std::vector<Piece>& pieces)
{
    std::u16string text;
    std::vector<std::uint8_t> eightBit;
    const auto flush = [&] {
        text += platform::WindowsCodePageToUtf16(1252, eightBit);
        eightBit.clear();
    };
    // Pieces of a damaged table may name the same bytes again and again; a
    // text longer than the stream that holds it is not one.
    std::uint64_t budget = wordDocument.size();
    for (const Piece& piece : pieces) {
        const std::uint64_t count = std::min<std::uint64_t>(piece.to - piece.from, budget);
        budget -= count;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (piece.eightBit) {
                eightBit.push_back(wordDocument[piece.offset + i]);
                continue;
            }
            flush();
            text.push_back(static_cast<char16_t>(Le16(wordDocument, piece.offset + 2 * i)));
        }
        if (budget == 0)
            break;
    }
    flush();
    return text;
}

}  // namespace wordfile
