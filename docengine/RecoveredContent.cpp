/*
 * Builds the recovered document from the ContentSink steps. Text splits characters into
 * paragraphs, line breaks and text runs, while BeginRow, NextCell and EndRow open a row, step
 * through its cells and leave the insertion point in the paragraph below the table. Current finds
 * the receiving paragraph from m_inRow, m_cell and m_rowEnd, and m_belowTable lets the next row
 * join the last table. Every mutator keeps m_weight equal to the sum of BlockWeight over m_blocks,
 * which DropFront relies on when it subtracts.
 */
#include "docengine/RecoveredContent.h"

#include <algorithm>

namespace typed {

namespace {

constexpr char16_t kTab = 0x09;
constexpr char16_t kLineBreak = 0x0B;
constexpr char16_t kPageBreak = 0x0C;
constexpr char16_t kParagraphMark = 0x0D;

}  // namespace

namespace {

// Mirrors what the mutators add: 100 for the paragraph, 100 per run or line break plus one per
// character, 100000 per picture; a paragraph holding "ab" weighs 202.
std::uint64_t ParagraphWeight(const Paragraph& paragraph)
{
    std::uint64_t weight = kParagraphWeight;
    for (const Inline& item : paragraph.content)
        weight += item.kind == Inline::Kind::Picture ? kPictureWeight : kInlineWeight + item.text.size();
    return weight;
}

}  // namespace

// A table weighs only its cells and their paragraphs, nothing for rows or the table itself: one
// row of two cells, each with an empty paragraph, weighs 2 × (1000 + 100) = 2200.
std::uint64_t BlockWeight(const Block& block)
{
    if (const auto* paragraph = std::get_if<Paragraph>(&block))
        return ParagraphWeight(*paragraph);
    std::uint64_t weight = 0;
    for (const Row& row : std::get<Table>(block).rows)
        for (const Cell& cell : row.cells) {
            weight += kCellWeight;
            for (const Paragraph& paragraph : cell.paragraphs)
                weight += ParagraphWeight(paragraph);
        }
    return weight;
}

RecoveredContent::RecoveredContent() : m_blocks{Paragraph{}}, m_weight(kParagraphWeight) {}

Table& RecoveredContent::LastTable()
{
    // A table always has the paragraph below it behind it.
    return std::get<Table>(m_blocks[m_blocks.size() - 2]);
}

Paragraph& RecoveredContent::Current()
{
    if (!m_inRow)
        return std::get<Paragraph>(m_blocks.back());
    auto& cells = LastTable().rows.back().cells;
    // Once NextCell has passed the last cell, m_rowEnd sends text into the last cell, so no index
    // beyond the row is used.
    return cells[m_rowEnd ? cells.size() - 1 : m_cell].paragraphs.back();
}

void RecoveredContent::BreakParagraph(bool pageBreak)
{
    if (m_inRow) {
        // A page break inside a cell is a new paragraph only, as Word
        // types it.
        auto& cells = LastTable().rows.back().cells;
        cells[m_rowEnd ? cells.size() - 1 : m_cell].paragraphs.emplace_back();
        m_weight += kParagraphWeight;
        return;
    }
    Paragraph paragraph;
    paragraph.pageBreakBefore = pageBreak;
    m_blocks.emplace_back(std::move(paragraph));
    m_weight += kParagraphWeight;
}

void RecoveredContent::Append(char16_t c)
{
    auto& content = Current().content;
    // A new run opens only when the last inline is not text, so consecutive characters share one
    // run and one kInlineWeight.
    if (content.empty() || content.back().kind != Inline::Kind::Text) {
        content.push_back(Inline{});
        m_weight += kInlineWeight;
    }
    content.back().text.push_back(c);
    ++m_characters;
    ++m_weight;
}

void RecoveredContent::Text(const std::u16string& text)
{
    for (const char16_t c : text) {
        switch (c) {
        case kParagraphMark: BreakParagraph(false); break;
        case kPageBreak: BreakParagraph(true); break;
        case kLineBreak:
            Current().content.push_back(Inline{Inline::Kind::LineBreak, {}, 0});
            m_weight += kInlineWeight;
            break;
        default:
            // The continue skips the reset of m_belowTable below, so a dropped control character
            // does not stop a following row from joining the table.
            if (c < 0x20 && c != kTab)
                continue;  // dropped, as typing drops it
            Append(c);
            break;
        }
        m_belowTable = false;
    }
}

void RecoveredContent::BeginRow(std::uint32_t cells)
{
    if (m_inRow)
        EndRow();
    Row row;
    // Clamped to 1..kMostCells, so 0 gives one cell and 100 gives 63; each cell starts with one
    // empty paragraph, hence both weights per cell.
    row.cells.resize(std::clamp<std::uint32_t>(cells, 1, kMostCells));
    m_weight += row.cells.size() * (kCellWeight + kParagraphWeight);
    // A full table ends; the paragraph below it stays between it and the
    // next.
    const bool full = m_belowTable && LastTable().rows.size() >= kMostRows;
    if (m_belowTable && !full) {
        LastTable().rows.push_back(std::move(row));
    } else {
        Table table;
        table.rows.push_back(std::move(row));
        const auto& below = std::get<Paragraph>(m_blocks.back());
        // A table takes the place of the empty paragraph it is added in;
        // behind text (or a page break) it comes after that paragraph. Either
        // way a paragraph follows it.
        if (below.Empty() && !below.pageBreakBefore && !full) {
            m_blocks.back() = std::move(table);
        } else {
            m_blocks.emplace_back(std::move(table));
            m_weight += kParagraphWeight;  // the paragraph below it
        }
        m_blocks.emplace_back(Paragraph{});
    }
    m_inRow = true;
    m_cell = 0;
    m_rowEnd = false;
    m_belowTable = false;
}

void RecoveredContent::NextCell()
{
    if (!m_inRow)
        return;
    // Past the row's last cell the insertion point stays at its end: the
    // text of cells beyond Word's limit goes into the last one.
    if (m_rowEnd)
        return;
    // With three cells, two calls move to cells 1 and 2, and the third sets m_rowEnd.
    if (m_cell + 1 < LastTable().rows.back().cells.size())
        ++m_cell;
    else
        m_rowEnd = true;
}

void RecoveredContent::EndRow()
{
    if (!m_inRow)
        return;
    m_inRow = false;
    // No paragraph is added: the one BeginRow pushed behind the table becomes the insertion point.
    m_belowTable = true;
}

void RecoveredContent::AddPicture(std::u16string name, ByteImage bytes)
{
    m_pictures.push_back(Picture{std::move(name), bytes});
    Current().content.push_back(Inline{Inline::Kind::Picture, {}, m_pictures.size() - 1});
    m_weight += kPictureWeight;
    m_belowTable = false;
}

std::size_t RecoveredContent::SettledBlocks() const
{
    // Blocks [paragraph, table, paragraph] below a table give one settled block, the leading
    // paragraph.
    const std::size_t open = m_inRow || m_belowTable ? 2 : 1;
    return m_blocks.size() > open ? m_blocks.size() - open : 0;
}

void RecoveredContent::DropFront(std::size_t count)
{
    count = std::min(count, SettledBlocks());
    // Weights are subtracted before the erase, while the blocks can still be indexed; m_pictures
    // stays whole, so Inline::picture indexes remain valid.
    for (std::size_t i = 0; i < count; ++i)
        m_weight -= BlockWeight(m_blocks[i]);
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(count));
}

ContentCounts RecoveredContent::Counts() const
{
    ContentCounts counts;
    counts.pictures = m_pictures.size();
    // Characters and pictures include blocks DropFront let go; the structural counts cover only
    // blocks still held.
    counts.characters = m_characters;
    for (const Block& block : m_blocks) {
        if (std::holds_alternative<Paragraph>(block)) {
            ++counts.paragraphs;
            continue;
        }
        const auto& table = std::get<Table>(block);
        ++counts.tables;
        counts.rows += table.rows.size();
        for (const Row& row : table.rows) {
            counts.cells += row.cells.size();
            for (const Cell& cell : row.cells)
                counts.paragraphs += cell.paragraphs.size();
        }
    }
    return counts;
}

}  // namespace typed
