/*
 * Emulates Word's Selection in a viewless Writer document through one tracked position: a text
 * cursor and its text, plus the table index, row and column inside tables that AddTable recorded
 * in m_tables, or a row-end state with no cursor. TypeText, Move, Snapshot, AddTable, InsertFile
 * and AddPicture each place the cursor with EnsureCursor, then do their office work inside the
 * session's Call, so office errors and timeouts come back as statuses. belowTable names the table
 * a position just left downward, so Up and Left can re-enter it and AddTable can extend it.
 * ApplyFont writes m_font to the cursor before a typed piece whenever m_fontPending is set.
 */
#include "word/office/SelectionEmulation.h"

#include "word/office/DocumentFilters.h"
#include "word/office/FileUrl.h"
#include "word/office/TypedText.h"
#include "word/office/WriterDocument.h"

#include <algorithm>

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XWordCursor.hpp>

using namespace css;

namespace office {

namespace {

// The width Word gives pictures that have no size of their own.
constexpr sal_Int32 kHundredthMmPerInch = 2540;
// Pixel sizes become hundredths of a millimetre at this many pixels per inch; see NaturalSize.
constexpr sal_Int32 kScreenDpi = 96;

// The cursor object itself serves as the range, so inserts act on the cursor's current span; no
// interface query is made.
uno::Reference<text::XTextRange> AsRange(const uno::Reference<text::XTextCursor>& cursor)
{
    return uno::Reference<text::XTextRange>(cursor.get());
}

// A cell's own text and a cursor in it, kept together because the inserts go through the text that
// holds the cursor.
struct CellText {
    uno::Reference<text::XText> text;
    uno::Reference<text::XTextCursor> cursor;
};

// getCellByPosition takes the column before the row; atEnd puts the cursor after the cell's text,
// for entering a cell from its right.
CellText OpenCell(const uno::Reference<text::XTextTable>& table, int row, int column, bool atEnd)
{
    uno::Reference<table::XCellRange> cells(table, uno::UNO_QUERY_THROW);
    CellText cell;
    cell.text.set(cells->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
    cell.cursor = cell.text->createTextCursor();  // at the start of the cell's text
    if (atEnd)
        cell.cursor->gotoEnd(false);
    return cell;
}

// The width between the margins of the page style in force at the cursor, with "Standard" when the
// cursor names none or an unknown one. For example, a width of 21000 with margins of 2000 and 2000
// gives 17000; a result below 1 becomes 1, so AddPicture never scales to zero.
sal_Int32 TextWidth(const uno::Reference<text::XTextDocument>& model, const uno::Reference<text::XTextCursor>& cursor)
{
    OUString pageStyle;
    uno::Reference<beans::XPropertySet> at(cursor, uno::UNO_QUERY);
    if (at.is())
        at->getPropertyValue("PageStyleName") >>= pageStyle;
    uno::Reference<style::XStyleFamiliesSupplier> families(model, uno::UNO_QUERY_THROW);
    uno::Reference<container::XNameAccess> pages(families->getStyleFamilies()->getByName("PageStyles"),
                                                 uno::UNO_QUERY_THROW);
    if (pageStyle.isEmpty() || !pages->hasByName(pageStyle))
        pageStyle = "Standard";
    uno::Reference<beans::XPropertySet> page(pages->getByName(pageStyle), uno::UNO_QUERY_THROW);
    sal_Int32 width = 0, left = 0, right = 0;
    page->getPropertyValue("Width") >>= width;
    page->getPropertyValue("LeftMargin") >>= left;
    page->getPropertyValue("RightMargin") >>= right;
    return std::max<sal_Int32>(width - left - right, 1);
}

// Uses the graphic's own metric size; when either side is not positive it converts pixels, e.g.
// 960 pixels wide gives 960 * 2540 / 96 = 25400, that is 254 mm.
awt::Size NaturalSize(const uno::Reference<graphic::XGraphic>& graphic)
{
    uno::Reference<beans::XPropertySet> props(graphic, uno::UNO_QUERY_THROW);
    awt::Size size;
    props->getPropertyValue("Size100thMM") >>= size;
    if (size.Width <= 0 || size.Height <= 0) {
        awt::Size pixels;
        props->getPropertyValue("SizePixel") >>= pixels;
        size.Width = pixels.Width * kHundredthMmPerInch / kScreenDpi;
        size.Height = pixels.Height * kHundredthMmPerInch / kScreenDpi;
    }
    return size;
}

}  // namespace

// Only a reference is kept, so the document must outlive this object.
SelectionEmulation::SelectionEmulation(WriterDocument& document) : m_document(document) {}

// A row-end position has no cursor yet is placed, so it is not reset; otherwise the cursor is made
// once and later calls return at once.
HRESULT SelectionEmulation::EnsureCursor()
{
    if (m_position.cursor.is() || m_position.rowEnd)
        return S_OK;
    // Word's insertion point starts at the beginning of the document.
    return m_document.Session().Call([&] {
        m_position = SelectionPosition{};
        m_position.cursor = m_document.Body()->createTextCursor();
        m_position.cursor->gotoStart(false);
        return S_OK;
    });
}

void SelectionEmulation::ApplyFont()
{
    // Nothing is done unless a change of position asked for it, some font property is set, and
    // there is a cursor (a row end has none).
    if (!m_fontPending || !m_font.Any() || !m_position.cursor.is())
        return;
    std::vector<OUString> names;
    std::vector<uno::Any> values;
    auto add = [&](const char* name, const uno::Any& value) {
        names.push_back(OUString::createFromAscii(name));
        values.push_back(value);
    };
    // Western and complex-script properties are set alike so the choice shows in either kind of
    // text.
    if (m_font.name) {
        const OUString name = ToOUString(*m_font.name);
        add("CharFontName", uno::Any(name));
        add("CharFontNameComplex", uno::Any(name));
    }
    // A size that is not positive is left out rather than sent.
    if (m_font.size && *m_font.size > 0) {
        const float points = static_cast<float>(*m_font.size);
        add("CharHeight", uno::Any(points));
        add("CharHeightComplex", uno::Any(points));
    }
    if (m_font.color)
        add("CharColor", uno::Any(OfficeColorFromWord(*m_font.color)));
    if (m_font.bold)
        add("CharWeight", uno::Any(*m_font.bold ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL));
    if (m_font.italic)
        add("CharPosture", uno::Any(*m_font.italic ? awt::FontSlant_ITALIC : awt::FontSlant_NONE));
    uno::Reference<beans::XMultiPropertySet> props(m_position.cursor, uno::UNO_QUERY_THROW);
    // Cleared before the write, so a write that throws is not tried again before each later piece.
    m_fontPending = false;
    props->setPropertyValues(uno::Sequence<OUString>(names.data(), static_cast<sal_Int32>(names.size())),
                             uno::Sequence<uno::Any>(values.data(), static_cast<sal_Int32>(values.size())));
}

HRESULT SelectionEmulation::TypeText(const std::u16string& text)
{
    HRESULT hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    // Any typed piece means the position no longer sits just below a table, so a later AddTable
    // will not extend it.
    const auto pieces = SplitTypedText(RepairUtf16(text));
    if (!pieces.empty())
        m_position.belowTable = -1;
    m_document.HoldViewUpdates();
    return m_document.Session().Call([&] {
        // Typing at a row end goes to the end of that row's last cell.
        if (m_position.rowEnd)
            EnterCell(m_position.table, m_position.row, m_tables[m_position.table].columns - 1, true);
        auto& cursor = m_position.cursor;
        // The text is looked up once and cached, since insertString is called on the text that
        // holds the cursor.
        if (!m_position.text.is())
            m_position.text = cursor->getText();
        const auto& where = m_position.text;
        for (const auto& piece : pieces) {
            ApplyFont();
            switch (piece.kind) {
            case TypedPiece::Text:
                // typed text replaces what a move selected, as in Word
                where->insertString(AsRange(cursor), ToOUString(piece.text), !m_position.collapsed);
                // After the first replacing insert, the cursor sits collapsed at the end of the
                // new text, so later pieces append.
                if (!m_position.collapsed) {
                    cursor->collapseToEnd();
                    m_position.collapsed = true;
                }
                break;
            case TypedPiece::LineBreak:
                where->insertControlCharacter(AsRange(cursor), text::ControlCharacter::LINE_BREAK, false);
                break;
            // A page break is a paragraph break, after which the paragraph at the cursor gets a
            // page break before it; in a cell or outside the body, only the paragraph break is
            // made.
            case TypedPiece::PageBreak:
                where->insertControlCharacter(AsRange(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
                if (m_position.table < 0 && where == m_document.Body()) {
                    uno::Reference<beans::XPropertySet> paragraph(cursor, uno::UNO_QUERY_THROW);
                    paragraph->setPropertyValue("BreakType", uno::Any(style::BreakType_PAGE_BEFORE));
                }
                // The new paragraph gets the font again at the next piece.
                m_fontPending = true;
                break;
            }
        }
        return S_OK;
    });
}

// Puts the position at the start, or with atEnd the end, of a cell's text, collapsed; it clears
// belowTable and asks for the font again.
void SelectionEmulation::EnterCell(int table, int row, int column, bool atEnd)
{
    auto cell = OpenCell(m_tables[table].table, row, column, atEnd);
    m_position.cursor = cell.cursor;
    m_position.text = cell.text;
    m_position.collapsed = true;
    m_position.belowTable = -1;
    m_position.table = table;
    m_position.row = row;
    m_position.column = column;
    m_position.rowEnd = false;
    m_fontPending = true;
}

// Word's end-of-row mark: no cursor, and the column is one past the last cell. Typing, AddTable
// and AddPicture first go into the end of the last cell.
void SelectionEmulation::EnterRowEnd(int table, int row)
{
    m_position.cursor.clear();
    m_position.text.clear();
    m_position.collapsed = true;
    m_position.belowTable = -1;
    m_position.table = table;
    m_position.row = row;
    m_position.column = m_tables[table].columns;
    m_position.rowEnd = true;
}

// The paragraph after the table is found from made.after, the cursor AddTable kept; the position
// lands at its start, marked as just below this table, and m_justLeftTable keeps Move from
// clearing that mark in this step.
void SelectionEmulation::LeaveTable(int table)
{
    const auto& made = m_tables[table];
    auto cursor = made.after->getText()->createTextCursorByRange(made.after->getStart());
    uno::Reference<text::XParagraphCursor>(cursor, uno::UNO_QUERY_THROW)->gotoStartOfParagraph(false);
    m_position = SelectionPosition{};
    m_position.cursor = cursor;
    m_position.belowTable = table;
    m_justLeftTable = true;
    m_fontPending = true;
}

// A row end steps into the next row's first cell, or out below the table after the last row.
// Otherwise the step is one character; at the end of a cell's text it goes to the next cell, or to
// the row end after the last column. Outside tables it returns false at the end of the text.
bool SelectionEmulation::StepRight(bool extend)
{
    auto& p = m_position;
    if (p.rowEnd) {
        if (p.row + 1 < m_tables[p.table].rows)
            EnterCell(p.table, p.row + 1, 0, false);
        else
            LeaveTable(p.table);
        return true;
    }
    if (p.cursor->goRight(1, extend))
        return true;
    if (p.table < 0)
        return false;
    if (p.column + 1 < m_tables[p.table].columns)
        EnterCell(p.table, p.row, p.column + 1, false);
    else
        EnterRowEnd(p.table, p.row);
    return true;
}

// A row end goes back into the end of its last cell; a plain step left from just below a table
// goes to that table's last row end. In a cell, a step from its start goes to the previous cell's
// end, or from the first column to the previous row's end.
bool SelectionEmulation::StepLeft(bool extend)
{
    auto& p = m_position;
    if (p.rowEnd) {
        EnterCell(p.table, p.row, m_tables[p.table].columns - 1, true);
        return true;
    }
    if (p.table < 0) {
        if (!extend && p.belowTable >= 0) {
            const int above = p.belowTable;
            EnterRowEnd(above, m_tables[above].rows - 1);
            return true;
        }
        return p.cursor->goLeft(1, extend);
    }
    if (p.cursor->goLeft(1, extend))
        return true;
    if (p.column > 0)
        EnterCell(p.table, p.row, p.column - 1, true);
    else if (p.row > 0)
        EnterRowEnd(p.table, p.row - 1);
    else
        return false;  // the text above the table is not tracked
    return true;
}

// In a cell, the cell's paragraphs come first; then the same column of the next row (a row end
// stays a row end), or out below the table after the last row, which always counts as a step.
bool SelectionEmulation::StepDown(bool extend)
{
    auto& p = m_position;
    if (p.table < 0)
        return StepByLine(true, extend);
    if (!p.rowEnd && uno::Reference<text::XParagraphCursor>(p.cursor, uno::UNO_QUERY_THROW)->gotoNextParagraph(extend))
        return true;
    if (p.row + 1 < m_tables[p.table].rows) {
        if (p.rowEnd)
            EnterRowEnd(p.table, p.row + 1);
        else
            EnterCell(p.table, p.row + 1, p.column, false);
    } else {
        LeaveTable(p.table);
    }
    return true;
}

bool SelectionEmulation::StepUp(bool extend)
{
    auto& p = m_position;
    if (p.table < 0) {
        if (!extend && p.belowTable >= 0) {
            const int above = p.belowTable;
            // Up from just below a table enters its last row at the first cell.
            EnterCell(above, m_tables[above].rows - 1, 0, false);
            return true;
        }
        return StepByLine(false, extend);
    }
    if (!p.rowEnd && uno::Reference<text::XParagraphCursor>(p.cursor, uno::UNO_QUERY_THROW)->gotoPreviousParagraph(extend))
        return true;
    if (p.row == 0)
        return false;  // the text above the table is not tracked
    if (p.rowEnd)
        EnterRowEnd(p.table, p.row - 1);
    else
        EnterCell(p.table, p.row - 1, p.column, false);
    return true;
}

bool SelectionEmulation::StepByLine(bool down, bool extend)
{
    // The documents have no view, hence no lines: paragraphs stand in for
    // them, which is what Word does wherever a paragraph fits on one line
    // (and at the end of the document, where the rebuild types).
    uno::Reference<text::XParagraphCursor> paragraph(m_position.cursor, uno::UNO_QUERY_THROW);
    // gotoNextParagraph and gotoPreviousParagraph return false at the last or first paragraph,
    // which ends Move's loop.
    return down ? paragraph->gotoNextParagraph(extend) : paragraph->gotoPreviousParagraph(extend);
}

HRESULT SelectionEmulation::Move(MoveDirection direction, int unit, int count, bool extend, int& moved)
{
    moved = 0;
    const bool horizontal = direction == MoveDirection::Left || direction == MoveDirection::Right;
    // Horizontal moves take characters, words and cells, vertical ones lines and paragraphs; any
    // other pairing fails before the office is touched.
    const bool unitFits = horizontal ? (unit == wdCharacter || unit == wdWord || unit == wdCell)
                                     : (unit == wdLine || unit == wdParagraph);
    if (!unitFits)
        return E_INVALIDARG;
    // A negative count reverses the direction, e.g. Left by -3 becomes Right by 3.
    if (count < 0) {
        count = -count;
        direction = direction == MoveDirection::Left    ? MoveDirection::Right
                    : direction == MoveDirection::Right ? MoveDirection::Left
                    : direction == MoveDirection::Up    ? MoveDirection::Down
                                                        : MoveDirection::Up;
    }
    HRESULT hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    return m_document.Session().Call([&] {
        // moved counts the steps made, and the loop stops at the first step that cannot be made,
        // so a count past the end still returns S_OK with a smaller moved.
        for (; moved < count; ++moved) {
            bool stepped = false;
            m_justLeftTable = false;
            switch (direction) {
            case MoveDirection::Right:
                // Cell steps stay in the row and do not wrap; from a row end or outside a table, a
                // cell step is a StepRight or StepLeft.
                if (unit == wdCell && m_position.table >= 0 && !m_position.rowEnd) {
                    stepped = m_position.column + 1 < m_tables[m_position.table].columns;
                    if (stepped)
                        EnterCell(m_position.table, m_position.row, m_position.column + 1, false);
                } else if (unit == wdWord && m_position.cursor.is()) {
                    stepped = uno::Reference<text::XWordCursor>(m_position.cursor, uno::UNO_QUERY_THROW)
                                  ->gotoNextWord(extend);
                } else {
                    stepped = StepRight(extend);
                }
                break;
            case MoveDirection::Left:
                if (unit == wdCell && m_position.table >= 0 && !m_position.rowEnd) {
                    stepped = m_position.column > 0;
                    if (stepped)
                        EnterCell(m_position.table, m_position.row, m_position.column - 1, false);
                } else if (unit == wdWord && m_position.cursor.is()) {
                    stepped = uno::Reference<text::XWordCursor>(m_position.cursor, uno::UNO_QUERY_THROW)
                                  ->gotoPreviousWord(extend);
                } else {
                    stepped = StepLeft(extend);
                }
                break;
            // Vertical moves do not look at the unit: lines and paragraphs both step by paragraph
            // or row.
            case MoveDirection::Down: stepped = StepDown(extend); break;
            case MoveDirection::Up: stepped = StepUp(extend); break;
            }
            if (!stepped)
                break;
            if (!m_justLeftTable)
                m_position.belowTable = -1;  // moved away from the table's bottom
        }
        // Only a move that happened and left a cursor changes the selection: extending keeps it
        // open, and a plain move collapses it.
        if (moved > 0 && m_position.cursor.is())
            m_position.collapsed = !extend;
        return S_OK;
    });
}

// Copies the position and gives the copy a cursor of its own over the same range, so later moves
// do not change it; a row end is copied without a cursor.
HRESULT SelectionEmulation::Snapshot(SelectionPosition& out)
{
    HRESULT hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    out = m_position;
    if (!m_position.cursor.is())
        return S_OK;
    return m_document.Session().Call([&] {
        if (!m_position.text.is())
            m_position.text = m_position.cursor->getText();
        out.text = m_position.text;
        out.cursor = m_position.text->createTextCursorByRange(AsRange(m_position.cursor));
        return S_OK;
    });
}

HRESULT SelectionEmulation::AddTable(const SelectionPosition& at, int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return E_INVALIDARG;
    HRESULT hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    return m_document.Session().Call([&] {
        // At a row end, the table goes at the end of that row's last cell.
        SelectionPosition where = at;
        if (where.rowEnd) {
            auto cell = OpenCell(m_tables[where.table].table, where.row, m_tables[where.table].columns - 1, true);
            where.cursor = cell.cursor;
            where.text = cell.text;
        }
        if (!where.cursor.is())
            return E_INVALIDARG;
        // A collapsed position just below a table with as many columns extends that table: e.g. 3
        // rows plus 2 inserts rows at index 3, makes the count 5 and enters row 3, column 0.
        if (where.table < 0 && where.collapsed) {
            const int touching = where.belowTable;
            if (touching >= 0 && m_tables[touching].columns == columns) {
                auto& made = m_tables[touching];
                made.table->getRows()->insertByIndex(made.rows, rows);
                const int first = made.rows;
                made.rows += rows;
                EnterCell(touching, first, 0, false);
                return S_OK;
            }
        }
        uno::Reference<lang::XMultiServiceFactory> factory(m_document.Model(), uno::UNO_QUERY_THROW);
        uno::Reference<text::XTextTable> table(factory->createInstance("com.sun.star.text.TextTable"),
                                               uno::UNO_QUERY_THROW);
        table->initialize(rows, columns);
        const auto text = where.text.is() ? where.text : where.cursor->getText();
        // The new table replaces what the cursor spans when the position is not collapsed.
        text->insertTextContent(AsRange(where.cursor), uno::Reference<text::XTextContent>(table.get()),
                                !where.collapsed);
        MadeTable made;
        made.table = table;
        // made.after, taken over the insertion point after the insert, is what LeaveTable later
        // uses to find the paragraph after the table.
        made.after = text->createTextCursorByRange(AsRange(where.cursor));
        made.rows = rows;
        made.columns = columns;
        m_tables.push_back(made);
        // The new table's index is its place in m_tables; the position enters its first cell.
        EnterCell(static_cast<int>(m_tables.size()) - 1, 0, 0, false);
        return S_OK;
    });
}

namespace {

// The one character a text cursor holds after moving over a paragraph's
// end: how the office's text reads there.
bool IsParagraphEnd(const uno::Reference<text::XTextCursor>& cursor)
{
    const OUString held = cursor->getString();
    return held == "\n" || held == "\r\n" || held == "\r";
}

// The URL of a file a member is to read; E_INVALIDARG (Word's "file not
// found") when there is no such file.
HRESULT FileToRead(const std::filesystem::path& file, OUString& url)
{
    std::error_code ec;
    // A missing file, a folder or a failed check all count as absent.
    if (!std::filesystem::is_regular_file(file, ec))
        return E_INVALIDARG;
    url = FileUrl(file);
    return url.isEmpty() ? E_INVALIDARG : S_OK;
}

}  // namespace

HRESULT SelectionEmulation::InsertFile(const std::filesystem::path& file)
{
    OUString url;
    HRESULT hr = FileToRead(file, url);
    if (!Failed(hr))
        hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    // Only outside tables and row ends; the file and the cursor are checked first.
    if (m_position.table >= 0 || m_position.rowEnd)
        return E_INVALIDARG;
    m_document.HoldViewUpdates();
    return m_document.Session().Call([&] {
        auto& cursor = m_position.cursor;
        if (!m_position.text.is())
            m_position.text = cursor->getText();
        const auto& body = m_position.text;
        // Clearing the selection and collapsing put the insertion at a single point.
        if (!m_position.collapsed) {
            cursor->setString(OUString());  // what a move selected is replaced, as typing replaces it
            m_position.collapsed = true;
        }
        cursor->collapseToEnd();
        uno::Sequence<beans::PropertyValue> filter(1);
        filter.getArray()[0].Name = "FilterName";
        // The import filter is chosen from the file by LoadFilterFor.
        filter.getArray()[0].Value <<= Utf8ToOUString(LoadFilterFor(file));
        uno::Reference<document::XDocumentInsertable>(cursor, uno::UNO_QUERY_THROW)->insertDocumentFromURL(url, filter);
        // The office puts the file's paragraphs between the two halves of
        // the paragraph it was inserted in, each half a paragraph of its own,
        // and the cursor over what came in. Word joins the first and the
        // last paragraph of the file to those halves: the paragraph ends
        // around the inserted content go, where a paragraph (not a table)
        // stands on the inside.
        auto tail = body->createTextCursorByRange(cursor->getEnd());
        // One character back from the end is taken and removed only when it is a paragraph end;
        // the end is done first, so the start of the inserted range is where it was when the head
        // cursor is made.
        if (tail->goLeft(1, true) && IsParagraphEnd(tail))
            tail->setString(OUString());
        tail->collapseToEnd();
        auto head = body->createTextCursorByRange(cursor->getStart());
        if (head->goRight(1, true) && IsParagraphEnd(head))
            head->setString(OUString());
        // The position ends collapsed after the inserted content.
        m_position.cursor = tail;
        m_position.collapsed = true;
        m_position.belowTable = -1;
        m_fontPending = true;
        return S_OK;
    });
}

HRESULT SelectionEmulation::AddPicture(const std::filesystem::path& file)
{
    OUString url;
    HRESULT hr = FileToRead(file, url);
    if (!Failed(hr))
        hr = EnsureCursor();
    if (Failed(hr))
        return hr;
    return m_document.Session().Call([&] {
        // A picture at a row end goes into the end of that row's last cell.
        if (m_position.rowEnd)
            EnterCell(m_position.table, m_position.row, m_tables[m_position.table].columns - 1, true);
        auto provider = graphic::GraphicProvider::create(m_document.Session().Context());
        uno::Sequence<beans::PropertyValue> query(1);
        query.getArray()[0].Name = "URL";
        query.getArray()[0].Value <<= url;
        auto picture = provider->queryGraphic(query);
        // A file the provider cannot read as a picture, or one without a usable size, gives
        // E_FAIL.
        if (!picture.is())
            return E_FAIL;
        auto size = NaturalSize(picture);
        if (size.Width <= 0 || size.Height <= 0)
            return E_FAIL;
        const sal_Int32 width = TextWidth(m_document.Model(), m_position.cursor);
        // A picture wider than the text area is scaled down keeping its proportions, in 64-bit
        // arithmetic: e.g. 30000 by 20000 into 17000 gives 17000 by 11333.
        if (size.Width > width) {
            size.Height = static_cast<sal_Int32>(static_cast<sal_Int64>(size.Height) * width / size.Width);
            size.Width = width;
        }
        uno::Reference<lang::XMultiServiceFactory> factory(m_document.Model(), uno::UNO_QUERY_THROW);
        uno::Reference<text::XTextContent> shape(factory->createInstance("com.sun.star.text.TextGraphicObject"),
                                                 uno::UNO_QUERY_THROW);
        uno::Reference<beans::XPropertySet> props(shape, uno::UNO_QUERY_THROW);
        // Anchored as a character, so it sits in the line like a letter.
        props->setPropertyValue("AnchorType", uno::Any(text::TextContentAnchorType_AS_CHARACTER));
        props->setPropertyValue("Graphic", uno::Any(picture));
        props->setPropertyValue("Width", uno::Any(size.Width));
        props->setPropertyValue("Height", uno::Any(size.Height));
        auto& cursor = m_position.cursor;
        m_position.belowTable = -1;
        // It replaces what the cursor spans, and the cursor then moves after it.
        cursor->getText()->insertTextContent(AsRange(cursor), shape, !cursor->isCollapsed());
        cursor->collapseToEnd();
        return S_OK;
    });
}

}  // namespace office
