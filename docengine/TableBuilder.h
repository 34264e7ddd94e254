// Tables of the text strategies. Word keeps a table in its text as the
// cells in reading order, each ended by the cell mark 0x07, and each row
// ended by one more 0x07 (the row mark) behind its last cell. When the text
// scanner meets a cell mark it asks FindTableStart where the table's first
// cell begins, types the text in front of it, and hands the rest to
// BuildTable, which hands the engine's content one row at a time (Word gets
// a one-row table per row, the model a row of its table), each cell's text
// in its cell, and tells the scanner where the text behind the table
// resumes.
//
// Positions are byte offsets inside a stretch that starts at a sector of the
// file; in 16-bit text every character is two bytes, little-endian. Every
// read stays inside the image: a table running into the end of the file or
// of the copied stretch ends there.
//
// Where the paragraph properties of the text are still found (ParagraphMarks),
// they say which marks end rows and where the table starts and ends: the
// builder then takes its rows from them (FindMarkedTable, BuildMarkedTable),
// and a row's empty cells, a first cell of several paragraphs and a table
// longer than a stretch come out as the document had them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docengine/ReadInt.h"

class CDocRecoveryEngine;

namespace wordfile {
class ParagraphMarks;
}

namespace tables {
// The most the builder copies from the stretch's first sector on.
inline constexpr std::uint64_t kCopyBytes = 0x7E00;
// The most it copies of a table the paragraph marks describe: longer
// tables end with the last row that fits.
inline constexpr std::uint64_t kMarkedCopyBytes = 8 << 20;
// Characters a row's search reads before it gives up: cell marks spread
// wider apart are not a table row.
inline constexpr std::uint64_t kRowSearchChars = 512;
// Paragraph marks the look-back lets the first cell hold. A table always
// follows a paragraph mark, and first cells of one paragraph are far more
// common than the paragraph in front of a table is missing: the first mark
// met is taken for the end of the text in front.
inline constexpr int kParagraphsInFirstCell = 0;
}  // namespace tables

// Where the look-back from a cell mark stopped, and why.
struct TableStart {
    enum Code : int {
        AfterAnchor = 1,     // a picture anchor stands in front of the first cell
        AfterParagraph = 2,  // a paragraph mark, a NUL or the earliest position the look may reach
        AfterCellMark = 3,   // the mark ending an earlier cell or row
    };
    std::uint64_t start = 0;  // where the first cell's text begins
    Code code = AfterParagraph;
    std::uint64_t d = 0;  // characters stepped back from the cell mark, the stopping one included
};

// Looks back from the cell mark at pos of the stretch at file offset
// stretch, never before floor (the text in front of floor is typed already)
// nor further than a row's search could reach from the start it answers.
// The walk stops at the first 0x07, picture anchor (not one of a field
// result, followed by 0x14) or NUL, at the first paragraph mark beyond the
// tables::kParagraphsInFirstCell the first cell may hold, or at floor.
TableStart FindTableStart(ByteImage image, std::uint64_t stretch, std::uint64_t floor, std::uint64_t pos,
                          bool byteMode);

// Builds the table whose first cell starts at start, counted from the
// beginning of the given sector; the builder reads a copy of at most
// tables::kCopyBytes from that sector on (cut at the end of the file). Returns
// how many bytes from start it consumed: the scanner resumes at start plus
// that, behind the last row mark of the table. 0 when the job was cancelled
// or the sector lies beyond the file.
//
// A row is found by reading on until a cell mark is followed by the row mark
// (a third mark directly after that pair means the middle one ended an
// empty cell); it goes to the content as a row of its cells (Tables.Add(1,
// cells) at the insertion point, each cell's text typed with the field and
// anchor characters turned into spaces and a MoveRight behind it, then
// MoveRight and MoveDown leave the row). The
// table ends where a row mark is followed by a paragraph mark, a NUL or the
// end of the copy. A first row whose marks are spread over more than
// tables::kRowSearchChars characters is typed as plain text, cell marks and
// all; a later one ends the table in front of it, and so does the end of
// the copy inside a row, leaving that text to the scanner.
std::uint64_t BuildTable(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t sector, std::uint64_t start,
                         bool byteMode);

// A table as the paragraph marks describe it, in positions of the stretch:
// where its first cell starts, each row's start, its end mark and the cell
// marks in front of that, and where the table ends (behind its last row's
// mark).
struct MarkedRow {
    std::uint64_t start = 0;
    std::uint64_t mark = 0;
    std::uint32_t cells = 0;
};
struct MarkedTable {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::vector<MarkedRow> rows;
};

// The table whose cell (or row) mark stands at pos of the stretch at file
// offset stretch, where WordDocument's first byte is at textBase of the
// image: the paragraphs around the mark that the marks put in a table, from
// the first one (never before floor, the text in front of it being typed
// already) to the last row's end. Nothing when the marks do not cover the
// mark at pos, do not put it in a table, or give no whole row.
std::optional<MarkedTable> FindMarkedTable(const wordfile::ParagraphMarks& marks, std::uint64_t textBase,
                                           ByteImage image, std::uint64_t stretch, std::uint64_t floor,
                                           std::uint64_t pos, bool byteMode);

// Builds a table FindMarkedTable found in the stretch starting at sector,
// row by row as BuildTable builds them; answers the bytes it consumed from
// the table's start (0 when cancelled).
std::uint64_t BuildMarkedTable(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t sector,
                               const MarkedTable& table, bool byteMode);
