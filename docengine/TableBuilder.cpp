#include "docengine/TableBuilder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "docengine/DocRecoveryEngine.h"
#include "docengine/ContentSink.h"
#include "docengine/ParagraphMarks.h"

namespace {

constexpr std::uint64_t kSector = 512;

constexpr std::uint32_t kNul = 0x00;
constexpr std::uint32_t kPicture = 0x01;
constexpr std::uint32_t kFootnoteSeparator = 0x03;
constexpr std::uint32_t kFootnoteContinuation = 0x04;
constexpr std::uint32_t kCellMark = 0x07;
constexpr std::uint32_t kDrawnObject = 0x08;
constexpr std::uint32_t kParagraph = 0x0D;
constexpr std::uint32_t kFieldBegin = 0x13;
constexpr std::uint32_t kFieldSeparator = 0x14;
constexpr std::uint32_t kFieldEnd = 0x15;
constexpr std::uint8_t kSpace = 0x20;

std::uint64_t CharBytes(bool byteMode) { return byteMode ? 1 : 2; }

std::uint64_t RowSearchBytes(bool byteMode) { return tables::kRowSearchChars * CharBytes(byteMode); }

bool IsAnchor(std::uint32_t c) { return c == kPicture || c == kDrawnObject; }

// Characters Word keeps in cell text that would reach the cell as marks or
// be dropped: they are typed as spaces.
bool IsBlankedInCell(std::uint32_t c)
{
    return c == kFootnoteSeparator || c == kFootnoteContinuation || c == kFieldBegin || c == kFieldSeparator
           || c == kFieldEnd;
}

std::optional<std::uint32_t> CharIn(ByteImage bytes, std::uint64_t at, bool byteMode)
{
    if (byteMode) {
        if (at >= bytes.size())
            return std::nullopt;
        return bytes[static_cast<std::size_t>(at)];
    }
    return ReadInt(bytes, at, false, false);
}

// The builder's own copy of (at most length bytes of) the stretch,
// zero-filled behind what the file gave; characters in cells are blanked in
// it before they are typed. The buffer is kept for the worker thread's
// later tables.
class TableCopy {
public:
    TableCopy(ByteImage image, std::uint64_t offset, bool byteMode, std::uint64_t length = tables::kCopyBytes)
        : m_byteMode(byteMode)
    {
        static thread_local std::vector<std::uint8_t> buffer;
        if (buffer.size() < length + 1)
            buffer.resize(static_cast<std::size_t>(length + 1));
        std::uint64_t count = 0;
        if (offset < image.size())
            count = std::min<std::uint64_t>(length, image.size() - offset);
        if (!byteMode)
            count &= ~std::uint64_t{1};  // a lone last byte is no character
        if (count)
            std::memcpy(buffer.data(), image.data() + offset, static_cast<std::size_t>(count));
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.begin() + static_cast<std::ptrdiff_t>(length + 1),
                  std::uint8_t{0});
        m_bytes = std::span<std::uint8_t>(buffer.data(), static_cast<std::size_t>(count));
    }

    // The character at, or nothing at and behind the end of the copy.
    std::optional<std::uint32_t> At(std::uint64_t at) const { return CharIn(m_bytes, at, m_byteMode); }
    bool Is(std::uint64_t at, std::uint32_t c) const { return At(at) == c; }
    void Blank(std::uint64_t at)
    {
        if (at + CharBytes(m_byteMode) > m_bytes.size())
            return;
        m_bytes[static_cast<std::size_t>(at)] = kSpace;
        if (!m_byteMode)
            m_bytes[static_cast<std::size_t>(at) + 1] = 0;
    }
    ByteImage Bytes() const { return m_bytes; }

private:
    std::span<std::uint8_t> m_bytes;
    bool m_byteMode;
};

struct RowSearch {
    enum Outcome { Row, NotARow, CopyEnds };
    Outcome outcome = NotARow;
    std::uint64_t stop = 0;     // Row: the row mark; otherwise where the search stopped
    std::uint32_t cells = 0;    // cell marks in front of the row mark
};

// Reads from rowStart until a cell mark is followed by the row mark. The
// text ends at a NUL, which a row never holds.
RowSearch FindRow(const TableCopy& copy, std::uint64_t rowStart, bool byteMode)
{
    const std::uint64_t step = CharBytes(byteMode);
    RowSearch row;
    for (std::uint64_t at = rowStart;; at += step) {
        if (at - rowStart >= RowSearchBytes(byteMode))
            return {RowSearch::NotARow, at, row.cells};
        const auto c = copy.At(at);
        if (!c || *c == kNul)
            return {RowSearch::CopyEnds, at, row.cells};
        if (*c != kCellMark)
            continue;
        ++row.cells;
        if (!copy.Is(at + step, kCellMark))
            continue;
        // A cell mark and the row mark; each further mark in the run means
        // the one before it ended an empty cell.
        std::uint64_t mark = at + step;
        while (copy.Is(mark + step, kCellMark)) {
            ++row.cells;
            mark += step;
        }
        return {RowSearch::Row, mark, row.cells};
    }
}

class RowWriter {
public:
    RowWriter(CDocRecoveryEngine& engine, TableCopy& copy, bool byteMode)
        : m_engine(engine), m_copy(copy), m_byteMode(byteMode)
    {
    }

    // Types the cells of [rowStart, rowMark) into a new one-row table and
    // leaves the insertion point below it. False when cancelled.
    bool Write(std::uint64_t rowStart, const RowSearch& row)
    {
        ContentSink& content = m_engine.Content();
        content.BeginRow(row.cells);
        const std::uint64_t step = CharBytes(m_byteMode);
        std::uint64_t cellStart = rowStart;
        std::uint32_t cellsLeft = row.cells;
        for (std::uint64_t at = rowStart; at < row.stop && cellsLeft > 0; at += step) {
            const std::uint32_t c = *m_copy.At(at);
            if (IsBlankedInCell(c)) {
                m_copy.Blank(at);
            } else if (IsAnchor(c)) {
                m_copy.Blank(at);
                if (m_copy.Is(at + step, kFieldSeparator)) {  // part of a field result
                    m_copy.Blank(at + step);
                    at += step;
                    continue;
                }
                Type(cellStart, at);
                m_engine.PlaceAtAnchor(m_byteMode, true);
                cellStart = at + step;
            } else if (c == kCellMark) {
                if (!m_engine.Running())
                    return false;
                m_copy.Blank(at);
                Type(cellStart, at);
                content.NextCell();
                --cellsLeft;
                cellStart = at + step;
            }
        }
        content.EndRow();
        return true;
    }

private:
    void Type(std::uint64_t from, std::uint64_t to)
    {
        m_engine.TypeSegment(m_copy.Bytes(), from, to > from ? to - from : 0, m_byteMode);
    }

    CDocRecoveryEngine& m_engine;
    TableCopy& m_copy;
    bool m_byteMode;
};

}  // namespace

TableStart FindTableStart(ByteImage image, std::uint64_t stretch, std::uint64_t floor, std::uint64_t pos,
                          bool byteMode)
{
    const std::uint64_t step = CharBytes(byteMode);
    // The row search from the answer must still reach the mark at pos.
    const std::uint64_t reach = RowSearchBytes(byteMode) - step;
    if (pos > floor + reach)
        floor = pos - reach;
    int paragraphs = 0;
    for (std::uint64_t at = pos; at >= floor + step;) {
        at -= step;
        const std::uint64_t d = (pos - at) / step;
        const auto c = CharIn(image, stretch + at, byteMode);
        if (!c || *c == kNul)
            return {at + step, TableStart::AfterParagraph, d};
        if (*c == kCellMark)
            return {at + step, TableStart::AfterCellMark, d};
        if (IsAnchor(*c) && CharIn(image, stretch + at + step, byteMode) != kFieldSeparator)
            return {at + step, TableStart::AfterAnchor, d};
        if (*c == kParagraph && ++paragraphs > tables::kParagraphsInFirstCell)
            return {at + step, TableStart::AfterParagraph, d};
    }
    return {floor, TableStart::AfterParagraph, (pos - floor) / step};
}

std::uint64_t BuildTable(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t sector, std::uint64_t start,
                         bool byteMode)
{
    if (sector > image.size() / kSector || sector * kSector >= image.size())
        return 0;
    TableCopy copy(image, sector * kSector, byteMode);
    RowWriter writer(engine, copy, byteMode);
    const std::uint64_t step = CharBytes(byteMode);

    std::uint64_t rowStart = start;
    bool builtRow = false;
    while (rowStart <= tables::kCopyBytes) {
        if (!engine.Running())
            return 0;
        const RowSearch row = FindRow(copy, rowStart, byteMode);
        if (row.outcome != RowSearch::Row) {
            if (builtRow)
                break;  // the text from here on goes back to the scanner
            // Not a table: the text up to where the search stopped, cell
            // marks and all.
            engine.TypeSegment(copy.Bytes(), start, row.stop - start, byteMode);
            return row.stop - start;
        }
        if (!writer.Write(rowStart, row))
            return 0;
        builtRow = true;
        rowStart = row.stop + step;
        const auto next = copy.At(rowStart);
        if (!next || *next == kParagraph || *next == kNul)
            break;
    }
    return rowStart - start;
}

std::optional<MarkedTable> FindMarkedTable(const wordfile::ParagraphMarks& marks, std::uint64_t textBase,
                                           ByteImage image, std::uint64_t stretch, std::uint64_t floor,
                                           std::uint64_t pos, bool byteMode)
{
    const std::uint64_t step = CharBytes(byteMode);
    if (marks.Empty() || stretch + pos < textBase)
        return std::nullopt;
    // The marks count in WordDocument; the stretch in the image.
    const std::uint64_t text = stretch + pos - textBase;
    const wordfile::ParagraphMark* mark = marks.Holding(text);
    if (!mark || !mark->inTable || mark->end != text + step)
        return std::nullopt;
    const auto inStretch = [&](std::uint64_t offset) { return offset + textBase - stretch; };
    const wordfile::ParagraphMark* first = mark;
    while (const auto* before = marks.Previous(*first)) {
        if (!before->inTable || inStretch(before->start) < floor || before->start + textBase < stretch)
            break;
        first = before;
    }
    MarkedTable table;
    table.start = first->start + textBase < stretch ? floor : std::max(floor, inStretch(first->start));
    std::uint64_t rowStart = table.start;
    for (const auto* row = first; row && row->inTable; row = marks.Next(*row)) {
        if (!row->rowEnd)
            continue;
        const std::uint64_t end = inStretch(row->end);
        // A row's mark is a cell mark in the stretch's own width: where the
        // text changes from 8-bit to 16-bit pieces the table ends, and the
        // scanner reads on in the width of what follows.
        if (end > tables::kMarkedCopyBytes || stretch + end > image.size() || end < rowStart + step ||
            CharIn(image, stretch + end - step, byteMode) != kCellMark)
            break;
        MarkedRow marked{rowStart, end - step, 0};
        for (std::uint64_t at = rowStart; at < marked.mark; at += step)
            marked.cells += CharIn(image, stretch + at, byteMode) == kCellMark ? 1 : 0;
        table.rows.push_back(marked);
        rowStart = end;
    }
    // A row that began in front of the cell mark at pos was typed as text
    // already: the table must reach past that mark.
    if (table.rows.empty() || rowStart <= pos)
        return std::nullopt;
    table.end = rowStart;
    return table;
}

std::uint64_t BuildMarkedTable(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t sector,
                               const MarkedTable& table, bool byteMode)
{
    if (sector > image.size() / kSector || sector * kSector >= image.size())
        return 0;
    TableCopy copy(image, sector * kSector, byteMode, table.end);
    RowWriter writer(engine, copy, byteMode);
    for (const MarkedRow& row : table.rows) {
        if (!engine.Running() || !writer.Write(row.start, {RowSearch::Row, row.mark, row.cells}))
            return 0;
    }
    return table.end - table.start;
}
