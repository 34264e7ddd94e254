// What the text strategies recovered, as a document: body paragraphs and
// tables in order, each table's rows with their own cells, each cell's
// paragraphs, pictures inline where their anchors stood. It is built from
// the same steps the strategies would type (ContentSink) and follows Word's
// reading of them, with one difference: rows that follow each other with
// nothing between them are rows of one table whatever their cells, where
// typed rows of different widths stay tables of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "docengine/ContentSink.h"
#include "docengine/ReadInt.h"

namespace typed {

struct Inline {
    enum class Kind : std::uint8_t { Text, LineBreak, Picture };
    Kind kind = Kind::Text;
    std::u16string text;      // Text: characters and tabs, no other control character
    std::size_t picture = 0;  // Picture: its place in Pictures()
};

struct Paragraph {
    std::vector<Inline> content;
    bool pageBreakBefore = false;
    bool Empty() const { return content.empty(); }
};

struct Cell {
    std::vector<Paragraph> paragraphs = std::vector<Paragraph>(1);
};

struct Row {
    std::vector<Cell> cells;
};

struct Table {
    std::vector<Row> rows;
};

using Block = std::variant<Paragraph, Table>;

struct Picture {
    std::u16string name;  // its number and kind, as "3.PNG"
    ByteImage bytes;      // the picture file: a view of the run's image
};

// What the content holds, counted the way the document's own structure
// counts: every paragraph (body and cells), tables, rows, cells, pictures
// and the characters of the text (tabs included, marks not).
struct ContentCounts {
    std::size_t paragraphs = 0;
    std::size_t tables = 0;
    std::size_t rows = 0;
    std::size_t cells = 0;
    std::size_t pictures = 0;
    std::uint64_t characters = 0;
    bool operator==(const ContentCounts&) const = default;
};

// What content costs the office to take in, in characters of plain text:
// a paragraph, a run of text or a line break as much as a hundred, a cell
// as much as a thousand, a picture as much as a hundred thousand (measured
// on LibreOffice 7.4: about six million characters a second, six thousand
// cells). It bounds the model's memory too: a damaged file of nothing but
// paragraph marks or cell marks makes small pieces.
inline constexpr std::uint64_t kParagraphWeight = 100;
inline constexpr std::uint64_t kInlineWeight = 100;
inline constexpr std::uint64_t kCellWeight = 1000;
inline constexpr std::uint64_t kPictureWeight = 100000;
// The most cells a row takes (Word's own limit); the text of the cells
// beyond goes into the last one.
inline constexpr std::uint32_t kMostCells = 63;
// The most rows one table takes (Word's own limit): a damaged file of
// nothing but cell marks would otherwise make one table of all of it, which
// could never be handed on before its end.
inline constexpr std::size_t kMostRows = 32767;

std::uint64_t BlockWeight(const Block& block);

class RecoveredContent final : public ContentSink {
public:
    // A new document: one empty paragraph, the insertion point in it.
    RecoveredContent();

    void Text(const std::u16string& text) override;
    void BeginRow(std::uint32_t cells) override;
    void NextCell() override;
    void EndRow() override;
    // A raster picture at the insertion point.
    void AddPicture(std::u16string name, ByteImage bytes);

    // The body in order; it always ends with a paragraph, the one the
    // insertion point is in or below the table being built.
    const std::vector<Block>& Blocks() const { return m_blocks; }
    const std::vector<Picture>& Pictures() const { return m_pictures; }
    ContentCounts Counts() const;
    // The weight of the blocks held (the sum of their BlockWeight).
    std::uint64_t Weight() const { return m_weight; }
    // The leading blocks no later step can change: all but the paragraph of
    // the insertion point, and but the table above it while rows may still
    // join that table.
    std::size_t SettledBlocks() const;
    // Lets the first `count` settled blocks go, once the office holds them;
    // the pictures stay numbered as they were.
    void DropFront(std::size_t count);

private:
    Paragraph& Current();
    Table& LastTable();
    // A new paragraph at the insertion point (in the body or in the cell).
    void BreakParagraph(bool pageBreak);
    void Append(char16_t c);

    std::vector<Block> m_blocks;
    std::vector<Picture> m_pictures;
    bool m_inRow = false;
    std::size_t m_cell = 0;   // the cell of the last table's last row
    bool m_rowEnd = false;    // past the row's last cell
    // The insertion point was left below a row and nothing came since: a
    // row begun here continues that table.
    bool m_belowTable = false;
    std::uint64_t m_characters = 0;
    std::uint64_t m_weight = 0;
};

}  // namespace typed
