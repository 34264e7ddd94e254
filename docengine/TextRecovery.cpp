#include "docengine/TextRecovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "docengine/DocRecoveryEngine.h"
#include "docengine/PictureRecordSignatures.h"
#include "docengine/TableBuilder.h"
#include "docengine/WordStructure.h"
#include "platform/Utf16Heuristic.h"

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kWordSector = 512;  // a 16-bit scan stays inside its sector

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kPicture = 0x01;
constexpr std::uint8_t kCellMark = 0x07;
constexpr std::uint8_t kDrawnObject = 0x08;
constexpr std::uint8_t kParagraph = 0x0D;
constexpr std::uint8_t kFieldSeparator = 0x14;

std::optional<std::uint32_t> ByteAt(ByteImage image, std::uint64_t offset)
{
    if (offset >= image.size())
        return std::nullopt;
    return image[static_cast<std::size_t>(offset)];
}

std::optional<std::uint32_t> UnitAt(ByteImage image, std::uint64_t offset)
{
    return ReadInt(image, offset, false, false);
}

bool IsAnchor(std::uint32_t c) { return c == kPicture || c == kDrawnObject; }

// One stretch being scanned: where it starts in the file and where the
// pending (not yet typed) segment begins inside it.
class Stretch {
public:
    Stretch(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t start, bool byteMode)
        : m_engine(engine), m_image(image), m_start(start), m_byteMode(byteMode)
    {
    }

    // Types [segStart, end) of the stretch; false when it lies beyond the
    // end of the file (the scan ends).
    bool Flush(std::uint64_t end)
    {
        const std::uint64_t length = end > m_segStart ? end - m_segStart : 0;
        return m_engine.TypeSegment(m_image, m_start + m_segStart, length, m_byteMode);
    }
    void StartSegmentAt(std::uint64_t pos) { m_segStart = pos; }
    std::uint64_t At(std::uint64_t pos) const { return m_start + pos; }

    // At the cell mark at pos: types the text in front of the table, builds
    // it and answers where the scan resumes, behind the table (the pending
    // segment starts there). Nothing when the scan must end: the text in
    // front lies beyond the file, or the job was cancelled.
    std::optional<std::uint64_t> HandOverTable(std::uint64_t pos)
    {
        if (const auto marked = FindMarkedTable(m_engine.State().paragraphMarks, wordfile::kFibOffset, m_image, m_start,
                                                m_segStart, pos, m_byteMode)) {
            if (!Flush(marked->start))
                return std::nullopt;
            const std::uint64_t consumed = BuildMarkedTable(m_engine, m_image, m_start / kSector, *marked, m_byteMode);
            if (!m_engine.Running())
                return std::nullopt;
            m_segStart = std::max(marked->start + consumed, pos + (m_byteMode ? 1 : 2));
            return m_segStart;
        }
        const TableStart table = FindTableStart(m_image, m_start, m_segStart, pos, m_byteMode);
        if (!Flush(table.start))
            return std::nullopt;
        const std::uint64_t consumed = BuildTable(m_engine, m_image, m_start / kSector, table.start, m_byteMode);
        if (!m_engine.Running())
            return std::nullopt;
        // The builder always reads past the mark at pos; should it not, the
        // mark is taken as text rather than met again.
        const std::uint64_t resume = std::max(table.start + consumed, pos + (m_byteMode ? 1 : 2));
        m_segStart = resume;
        return resume;
    }

    // Moves the stretch whole sectors on, keeping every position's place in
    // the file: a table may carry a one-sector scan into later sectors.
    std::uint64_t MoveSectorsOn(std::uint64_t pos)
    {
        const std::uint64_t sectors = pos / kSector;
        m_start += sectors * kSector;
        m_segStart -= std::min(m_segStart, sectors * kSector);
        return sectors;
    }

private:
    CDocRecoveryEngine& m_engine;
    ByteImage m_image;
    std::uint64_t m_start;
    bool m_byteMode;
    std::uint64_t m_segStart = 0;
};

void ScanBytes(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t start, std::uint64_t length)
{
    Stretch stretch(engine, image, start, true);
    // What a table took beyond the stretch before is not text again.
    std::uint64_t& resumeAt = engine.State().resumeAt;
    std::uint64_t pos = resumeAt > start ? std::min(resumeAt - start, length) : 0;
    stretch.StartSegmentAt(pos);
    while (pos < length) {
        if (!engine.Running()) {
            engine.FinishDocument();
            return;
        }
        const auto c = ByteAt(image, stretch.At(pos));
        if (!c)
            break;  // the file ends inside the stretch
        const auto next = ByteAt(image, stretch.At(pos + 1));
        if (IsAnchor(*c)) {
            if (next == kFieldSeparator) {  // part of a field result: stays in the segment
                pos += 1;
                continue;
            }
            if (!stretch.Flush(pos))
                return;
            stretch.StartSegmentAt(pos);  // the anchor begins the next segment
            engine.PlaceAtAnchor(true, false);
            pos += 1;
            continue;
        }
        if (*c == kCellMark) {
            const auto resume = stretch.HandOverTable(pos);
            if (!resume) {
                if (!engine.Running())
                    engine.FinishDocument();
                return;
            }
            pos = *resume;
            resumeAt = std::max(resumeAt, stretch.At(pos));
            // A one-sector stretch of the sector strategy continues in the
            // sector where the table ended.
            if (engine.State().unicodeMode) {
                engine.State().sectorCursor += stretch.MoveSectorsOn(pos);
                pos %= kSector;
            }
            continue;
        }
        if (*c == kParagraph && next == kNul) {
            stretch.Flush(pos + 1);  // the last paragraph mark is part of the text
            ++engine.State().endMarks;
            return;
        }
        if (*c == kNul) {
            stretch.Flush(pos);
            ++engine.State().endMarks;
            return;
        }
        ++pos;
    }
    stretch.Flush(pos);
}

void ScanUnits(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t start, std::uint64_t length)
{
    Stretch stretch(engine, image, start, false);
    const std::uint64_t limit = std::min(length, kWordSector);
    std::uint64_t pos = 0;
    while (pos < limit) {
        if (!engine.Running()) {
            engine.FinishDocument();
            return;
        }
        const auto c = UnitAt(image, stretch.At(pos));
        if (!c)
            break;  // the file ends inside the sector
        const auto next = UnitAt(image, stretch.At(pos + 2));
        if (IsAnchor(*c)) {
            if (next == kFieldSeparator) {
                pos += 4;
                continue;
            }
            if (!stretch.Flush(pos))
                return;
            stretch.StartSegmentAt(pos);
            engine.PlaceAtAnchor(false, false);
            pos += 2;
            continue;
        }
        if (*c == kCellMark) {
            const auto resume = stretch.HandOverTable(pos);
            if (!resume) {
                if (!engine.Running())
                    engine.FinishDocument();
                return;
            }
            // The table may have reached into later sectors: the scan goes
            // on in the sector where it ended.
            engine.State().sectorCursor += stretch.MoveSectorsOn(*resume);
            pos = *resume % kSector;
            continue;
        }
        if (*c == kParagraph && next == 0u) {
            stretch.Flush(pos + 2);
            ++engine.State().endMarks;
            return;
        }
        if (*c == kNul) {
            // A zero unit whose high byte starts a non-zero unit one byte on
            // is a misaligned character, not the end of the text.
            const auto shifted = UnitAt(image, stretch.At(pos + 1));
            if (shifted && *shifted != 0) {
                pos += 2;
                continue;
            }
            stretch.Flush(pos);
            if (next == 0u)
                ++engine.State().endMarks;
            return;
        }
        pos += 2;
    }
    stretch.Flush(std::min(pos, limit));
}

// The per-sector judgement of the sector-by-sector strategy.
constexpr std::uint64_t kRecordWindow = 0x400;
// The work buffer holds what one round reads: a sector or a record window,
// whichever is longer, plus the 8 bytes a signature test at its last
// position looks at (the signature and the record length behind it).
constexpr std::size_t kWorkBytes = std::max(kRecordWindow, kSector) + 8;

bool IsAllocationMarker(std::uint32_t firstBytes)
{
    return firstBytes == 0xFFFFFFFFu || firstBytes == 0xFEFFFFFFu || firstBytes == 0xFDFFFFFFu;
}

std::uint32_t WorkUnit(const std::vector<std::uint8_t>& work, std::size_t at)
{
    return static_cast<std::uint32_t>(work[at] | (work[at + 1] << 8));
}

// Copies up to count bytes of the file at offset into the work buffer and
// clears the rest of it, so that nothing an earlier round left there is read.
// Only the bytes behind the copy are cleared: one sector is judged per round,
// and clearing more than the buffer a round reads cost more than the judging.
void Load(std::vector<std::uint8_t>& work, ByteImage image, std::uint64_t offset, std::uint64_t count)
{
    const std::uint64_t available = offset < image.size() ? image.size() - offset : 0;
    count = std::min({count, available, static_cast<std::uint64_t>(work.size())});
    if (count > 0)
        std::memcpy(work.data(), image.data() + offset, static_cast<std::size_t>(count));
    std::fill(work.begin() + static_cast<std::ptrdiff_t>(count), work.end(), std::uint8_t{0});
}

// True when the sector's layout rules out text: zero units at 2, 6 and 10,
// or zero bytes at two of the positions 0, 2 and 4.
bool LooksUnlikeText(const std::vector<std::uint8_t>& work)
{
    if (WorkUnit(work, 2) == 0 && WorkUnit(work, 6) == 0 && WorkUnit(work, 10) == 0)
        return true;
    const int zeros = (work[0] == 0) + (work[2] == 0) + (work[4] == 0);
    return zeros >= 2;
}

struct SectorText {
    bool plain = true;      // false: data follows the text's end; not typed
    std::size_t bytes = 0;  // the text's length
};

SectorText MeasureText(const std::vector<std::uint8_t>& work)
{
    for (std::size_t j = 0; j < kSector; j += 2) {
        if (work[j] != 0 || work[j + 1] != 0)
            continue;
        const bool dataBehind = std::any_of(work.begin() + static_cast<std::ptrdiff_t>(j + 2),
                                            work.begin() + static_cast<std::ptrdiff_t>(kSector),
                                            [](std::uint8_t b) { return b >= 0x01 && b <= 0xFE; });
        return {!dataBehind, j};
    }
    return {true, kSector};
}

// Word 97 keeps a document's text in pieces of 8-bit (code page 1252) and
// 16-bit characters, and a document of several scripts switches between
// them from sector to sector. 8-bit text of words has spaces at even and odd
// offsets alike and no zero byte; 16-bit text has a zero byte in every
// space (20 00, 00 30), whatever its script. The Unicode test alone takes
// some English sectors for ideographs.
bool IsPlainEightBit(std::span<const std::uint8_t> text)
{
    // A piece that ends inside the sector leaves zeros behind its text.
    while (!text.empty() && text.back() == 0)
        text = text.first(text.size() - 1);
    constexpr std::size_t kSpacesPerHundred = 3;
    std::size_t spaces[2] = {0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0)
            return false;
        spaces[i % 2] += text[i] == ' ' ? 1 : 0;
    }
    const std::size_t half = text.size() / 2;
    return half > 0 && spaces[0] * 100 >= kSpacesPerHundred * half && spaces[1] * 100 >= kSpacesPerHundred * half;
}

bool IsSixteenBit(const std::vector<std::uint8_t>& work, std::size_t bytes)
{
    const std::span<const std::uint8_t> text(work.data(), bytes);
    if (IsPlainEightBit(text))
        return false;
    for (const int mask : {platform::IS_TEXT_UNICODE_UNICODE_MASK, platform::IS_TEXT_UNICODE_REVERSE_MASK,
                           platform::IS_TEXT_UNICODE_NOT_UNICODE_MASK, platform::IS_TEXT_UNICODE_NOT_ASCII_MASK}) {
        int tests = mask;
        if (platform::IsTextUnicode(text, &tests))
            return true;
    }
    return false;
}

}  // namespace

void ScanTextChunk(CDocRecoveryEngine& engine, ByteImage image, bool byteMode, std::uint64_t length,
                   std::uint64_t sector)
{
    if (sector > image.size() / kSector)
        return;  // nothing of the stretch lies inside the file
    if (byteMode)
        ScanBytes(engine, image, sector * kSector, length);
    else
        ScanUnits(engine, image, sector * kSector, length);
}

bool RecoverUnicodeText(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t fileSize)
{
    fileSize = std::min<std::uint64_t>(fileSize, image.size());
    DocEngineState& state = engine.State();
    state.unicodeMode = true;
    state.sectorCursor = 3;
    state.endMarks = 0;
    std::uint64_t next = 0x600;  // the file offset behind the current sector
    const std::uint64_t totalSectors = fileSize / kSector;
    std::vector<std::uint8_t> work(kWorkBytes);

    if (fileSize < 0x600) {
        engine.FinishDocument();
        return true;
    }
    while (state.sectorCursor <= totalSectors && state.endMarks < 2) {
        if (!engine.Running()) {
            engine.FinishDocument();
            return false;
        }
        engine.HandOnTypedContent(state.sectorCursor, totalSectors);
        Load(work, image, state.sectorCursor * kSector, kSector);

        // Step over picture records (never text) and allocation sectors.
        bool plain = true;
        bool allocation = false;
        std::uint64_t limit = kSector;
        for (std::uint64_t i = 0; i <= limit;) {
            const std::uint32_t first = *ReadInt(work, i, true, true);
            if (wordfile::IsPictureRecordSignature(first)) {
                const std::uint64_t end = i + 4 + *ReadInt(work, i + 4, false, true);
                const std::uint64_t sectors = end < kSector ? 1 : end / kSector;
                state.sectorCursor += sectors;
                next += sectors * kSector;
                plain = false;
                const std::uint64_t start = state.sectorCursor * kSector;
                if (start >= fileSize)
                    break;
                limit = std::min(kRecordWindow, fileSize - start);
                Load(work, image, start, limit);
                i = 1;
                continue;
            }
            if (IsAllocationMarker(first)) {
                allocation = true;
                break;
            }
            ++i;
        }
        if (allocation || !plain || LooksUnlikeText(work)) {
            ++state.sectorCursor;
            next += kSector;
            continue;
        }

        const SectorText text = MeasureText(work);
        const bool byteMode = !IsSixteenBit(work, text.bytes);
        if (text.plain) {
            ScanTextChunk(engine, image, byteMode, kSector, state.sectorCursor);
            next = state.sectorCursor * kSector + kSector;
        }
        ++state.sectorCursor;
        if (next > fileSize)
            break;
    }
    engine.FinishDocument();
    return true;
}
