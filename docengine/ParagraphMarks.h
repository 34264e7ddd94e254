// What Word's paragraph properties say of each paragraph of the text: that
// it lies in a table, that its mark ends a table row, and how many cells
// that row's table properties give. Word keeps them in 512-byte pages of
// WordDocument itself (PAPX FKPs); only the index of those pages lives in
// the table stream. With the table stream lost, the pages are found by
// their shape, each one checked against the text it describes: the runs it
// lists end at paragraph marks of the text. A row's end mark is a cell
// mark like any other in the text; these pages tell the two apart, and an
// empty cell from the end of its row.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "docengine/ReadInt.h"

namespace wordfile {

struct ParagraphMark {
    std::uint32_t start = 0;  // WordDocument offset of the paragraph's first character
    std::uint32_t end = 0;    // and of the character behind its mark
    bool inTable = false;     // sprmPFInTable
    bool rowEnd = false;      // sprmPFTtp: the mark ends a row of the outermost table
    std::uint8_t cells = 0;   // a row's end: the cells sprmTDefTable gives (0: not given)
};

// The paragraph property pages found in wordDocument, a page whose runs
// overlap those of one further on (an older save's) left out. Properties
// too long for their page are read from the Data stream (sprmPHugePapx).
// Bounded by the stream: one look at each page, one at each run's end.
// Empty when running is cleared during the search.
class ParagraphMarks {
public:
    static ParagraphMarks Find(ByteImage wordDocument, ByteImage data, const std::atomic<std::int32_t>* running);

    bool Empty() const { return m_marks.empty(); }
    // Every paragraph the pages describe, by their start.
    std::span<const ParagraphMark> All() const { return m_marks; }
    // The paragraph holding the character at offset; null where no page
    // says.
    const ParagraphMark* Holding(std::uint64_t offset) const;
    // The paragraph right after / before the given one (one of All()),
    // where a page says of the text that joins them; null otherwise.
    const ParagraphMark* Next(const ParagraphMark& mark) const;
    const ParagraphMark* Previous(const ParagraphMark& mark) const;
    // The pages that were kept, by number (offset / 512), for their tests.
    const std::vector<std::uint32_t>& Pages() const { return m_pages; }

private:
    std::vector<ParagraphMark> m_marks;
    std::vector<std::uint32_t> m_pages;
};

}  // namespace wordfile
