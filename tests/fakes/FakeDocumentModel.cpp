/*
 * Keeps a fake document body as a list of blocks, each a paragraph's text or a table, plus an
 * optional cell position that stands for the insertion point. Typing, adding tables and adding
 * pictures all act at that point: the end of the last paragraph when no cell is set, or the
 * current cell when one is. The Move methods walk the cell position through a table and clear it
 * on leaving. The query methods read the blocks back, and Text joins them with Word's paragraph
 * and cell marks.
 */
#include "fakes/FakeDocumentModel.h"

#include <algorithm>

namespace fakeword {

namespace {

constexpr char16_t kParagraphMark = u'\r';
constexpr char16_t kCellMark = u'\x07';

// True only for a paragraph block with no text; a table block always gives false.
bool IsEmptyParagraph(const FakeDocumentModel::Block& block)
{
    const auto* text = std::get_if<std::u16string>(&block);
    return text && text->empty();
}

}  // namespace

// The body starts with one empty paragraph, so m_blocks is never empty and back() and size() - 1
// below stay valid.
FakeDocumentModel::FakeDocumentModel() : m_blocks{std::u16string()} {}

FakeTable& FakeDocumentModel::CurrentTable()
{
    // Needs m_cell to be set; std::get throws bad_variant_access if that block is not a table.
    return std::get<FakeTable>(m_blocks[m_cell->block]);
}

std::u16string& FakeDocumentModel::CurrentText()
{
    if (!m_cell)
        return std::get<std::u16string>(m_blocks.back());
    auto& row = CurrentTable().rows[m_cell->row];
    // On a row's end mark, text goes into the row's last cell: with three cells and rowEnd set,
    // index 2 is used.
    return row[m_cell->rowEnd ? row.size() - 1 : m_cell->column];
}

void FakeDocumentModel::TypeText(const std::u16string& text)
{
    // Inside a cell the whole string is appended as it is, so a 0x0D there becomes cell text
    // rather than a new paragraph.
    if (m_cell) {
        CurrentText() += text;
        return;
    }
    for (char16_t c : text) {
        // Typing "ab\rc" into an empty body leaves the paragraphs "ab" and "c".
        if (c == kParagraphMark)
            m_blocks.emplace_back(std::u16string());
        else
            std::get<std::u16string>(m_blocks.back()) += c;
    }
}

bool FakeDocumentModel::AddTable(std::size_t rows, std::size_t columns)
{
    if (m_cell || rows == 0 || columns == 0)
        return false;
    const std::vector<std::u16string> emptyRow(columns);
    const std::size_t last = m_blocks.size() - 1;
    // For blocks ["x", table, ""], last is 2, that paragraph is empty and block 1 is a table, so
    // the rows are appended to block 1.
    if (IsEmptyParagraph(m_blocks[last]) && last > 0 && std::holds_alternative<FakeTable>(m_blocks[last - 1])) {
        // Right below a table: the new rows join it.
        auto& table = std::get<FakeTable>(m_blocks[last - 1]);
        // The row is the table's old row count, taken before the insert, so the cursor lands in
        // the first appended row.
        m_cell = CellPosition{last - 1, table.rows.size(), 0, false};
        table.rows.insert(table.rows.end(), rows, emptyRow);
        return true;
    }
    FakeTable table;
    table.rows.assign(rows, emptyRow);
    // An empty last paragraph becomes the table, giving [table, ""] with at 0 for an empty body;
    // after "hi" the table goes behind it, giving ["hi", table, ""] with at 1.
    std::size_t at = last;
    if (IsEmptyParagraph(m_blocks[last]))
        m_blocks[last] = std::move(table);
    else
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(++at), std::move(table));
    // A table is always followed by a paragraph.
    m_blocks.emplace_back(std::u16string());
    m_cell = CellPosition{at, 0, 0, false};
    return true;
}

void FakeDocumentModel::AddPicture(FakePicture picture)
{
    // In a cell the picture records the table's block and the cell, with the row's end mapped to
    // its last cell; in the body only the last paragraph's index matters.
    picture.block = m_cell ? m_cell->block : m_blocks.size() - 1;
    if (m_cell) {
        const auto& row = CurrentTable().rows[m_cell->row];
        picture.row = m_cell->row;
        picture.column = m_cell->rowEnd ? row.size() - 1 : m_cell->column;
    }
    // The offset is the current text length at the insertion point, so the picture sits where the
    // next typed character would go.
    picture.offset = CurrentText().size();
    m_pictures.push_back(std::move(picture));
}

void FakeDocumentModel::LeaveTable()
{
    // Tables only ever grow at the end of the body, so the paragraph below
    // the table is the last one.
    m_cell.reset();
}

void FakeDocumentModel::MoveRight(std::int64_t count)
{
    // Zero or negative counts do nothing, and once the table is left the remaining steps are
    // dropped.
    for (std::int64_t i = 0; i < count && m_cell; ++i) {
        const auto& rows = CurrentTable().rows;
        // In a 2x2 table, from (0,0) the steps go to (0,1), then row 0's end, then (1,0), then
        // (1,1), then row 1's end, and then out of the table.
        if (!m_cell->rowEnd) {
            if (m_cell->column + 1 < rows[m_cell->row].size())
                ++m_cell->column;
            else
                m_cell->rowEnd = true;
        } else if (m_cell->row + 1 < rows.size()) {
            *m_cell = CellPosition{m_cell->block, m_cell->row + 1, 0, false};
        } else {
            LeaveTable();
        }
    }
}

void FakeDocumentModel::MoveDown(std::int64_t count)
{
    for (std::int64_t i = 0; i < count && m_cell; ++i) {
        const auto& rows = CurrentTable().rows;
        if (m_cell->row + 1 < rows.size()) {
            ++m_cell->row;
            // Rows can differ in their cell count, so the column is clamped to the new row's last
            // cell; a position on a row's end stays on the end of the row below.
            const std::size_t lastColumn = rows[m_cell->row].size() - 1;
            m_cell->column = m_cell->rowEnd ? lastColumn : std::min(m_cell->column, lastColumn);
        } else {
            LeaveTable();
        }
    }
}

std::vector<std::u16string> FakeDocumentModel::Paragraphs() const
{
    std::vector<std::u16string> paragraphs;
    // This includes the empty paragraph kept after each table and the one the body starts with.
    for (const auto& block : m_blocks)
        if (const auto* text = std::get_if<std::u16string>(&block))
            paragraphs.push_back(*text);
    return paragraphs;
}

std::vector<FakeTable> FakeDocumentModel::Tables() const
{
    std::vector<FakeTable> tables;
    for (const auto& block : m_blocks)
        if (const auto* table = std::get_if<FakeTable>(&block))
            tables.push_back(*table);
    return tables;
}

std::u16string FakeDocumentModel::Text() const
{
    std::u16string text;
    for (const auto& block : m_blocks) {
        if (const auto* paragraph = std::get_if<std::u16string>(&block)) {
            text += *paragraph;
            // Every paragraph gets a mark, including the last one, so an empty body gives a single
            // 0x0D.
            text += kParagraphMark;
            continue;
        }
        // A table with one row ["a", "b"] adds "a", 0x07, "b", 0x07 and then 0x07 for the row's
        // end.
        for (const auto& row : std::get<FakeTable>(block).rows) {
            for (const auto& cell : row) {
                text += cell;
                text += kCellMark;
            }
            text += kCellMark;
        }
    }
    return text;
}

}  // namespace fakeword
