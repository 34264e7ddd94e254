// What a fake Word document holds: the text typed into it, its paragraphs,
// its tables with their cells, the pictures inserted and the font in effect,
// plus the insertion point that typing, moves and Tables.Add act on. Tests of
// the engines assert on this content rather than on call lists alone.
//
// Typing always appends: the body's insertion point is the end of the last
// paragraph, or a table cell. Moves follow Word where the program relies on
// them: MoveRight by a character from a cell enters the next cell, from the
// last cell of a row the row's end, and from there the next row or the
// paragraph below the table; MoveDown by a line goes to the row below or leaves
// the table. A table added in the empty paragraph right below another one
// becomes more rows of that table, as touching tables do in Word. Moves
// left and up, and extending the selection, are recorded but not modelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fakeword {

struct FakeFont {
    std::u16string name = u"Calibri";
    std::int32_t size = 11;
    std::int32_t color = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const FakeFont&) const = default;
};

struct FakeTable {
    // Rows may differ in their cell count (rows of touching tables).
    std::vector<std::vector<std::u16string>> rows;
};

// Where an inline picture landed: a body paragraph (row and column unused) or
// a cell of a table, and the text offset inside it.
struct FakePicture {
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;  // the file's content when it was inserted
    bool linkToFile = false;
    bool saveWithDocument = true;
    std::size_t block = 0;
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t offset = 0;
};

class FakeDocumentModel {
public:
    // A body block: a paragraph's text (without its mark) or a table.
    using Block = std::variant<std::u16string, FakeTable>;

    FakeDocumentModel();

    // Editing at the insertion point.
    void TypeText(const std::u16string& text);
    // false when the insertion point is in a table (nested tables are not
    // modelled) or the counts are not positive.
    bool AddTable(std::size_t rows, std::size_t columns);
    void AddPicture(FakePicture picture);
    void MoveRight(std::int64_t count);
    void MoveDown(std::int64_t count);

    // Content.
    const std::vector<Block>& Blocks() const { return m_blocks; }
    // The body paragraphs in order, tables left out.
    std::vector<std::u16string> Paragraphs() const;
    std::vector<FakeTable> Tables() const;
    const std::vector<FakePicture>& Pictures() const { return m_pictures; }
    // The whole text as Word keeps it: paragraph marks 0x0D, each cell and
    // each row ended by 0x07.
    std::u16string Text() const;
    bool InTable() const { return m_cell.has_value(); }

    FakeFont font;
    // The text of the stories beside the body (footnotes, headers, text
    // boxes, ...), by their StoryRanges number, as a test sets them.
    std::map<int, std::u16string> otherStories;
    // Floating shapes (text boxes, frames, drawings), as a test sets them.
    std::int32_t floatingShapes = 0;

private:
    struct CellPosition {
        std::size_t block = 0;
        std::size_t row = 0;
        std::size_t column = 0;
        bool rowEnd = false;  // past the row's last cell, on its end mark
    };

    FakeTable& CurrentTable();
    std::u16string& CurrentText();
    void LeaveTable();

    std::vector<Block> m_blocks;
    std::vector<FakePicture> m_pictures;
    std::optional<CellPosition> m_cell;  // none: at the end of the body
};

}  // namespace fakeword
