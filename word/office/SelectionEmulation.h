// Word's insertion point, emulated on a Writer document. The office's own
// cursors differ from Word's around tables (a new table leaves them below it,
// moving right out of the last cell leaves the table), and documents are kept
// without a view (typing is several times faster), so the position is kept
// here: a text cursor in the body or in a cell, and which cell of which table
// it is in.
#pragma once

#include "word/Dispatch.h"
#include "word/office/FontState.h"

#include <filesystem>
#include <string>
#include <vector>

#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextTable.hpp>

namespace office {

class WriterDocument;

struct SelectionPosition {
    css::uno::Reference<css::text::XTextCursor> cursor;  // null only at a row end
    css::uno::Reference<css::text::XText> text;          // the cursor's text, kept to save a round trip
    bool collapsed = true;                                // nothing selected (no extending move since)
    int table = -1;  // one of the tables made through this selection, -1 outside them
    int row = 0;
    int column = 0;
    bool rowEnd = false;  // on the end-of-row mark after the row's last cell
    // The table whose bottom the insertion point was moved out of, while it
    // still sits there untouched (nothing typed, no other move): a new table
    // here touches that one. -1 otherwise.
    int belowTable = -1;
};

enum class MoveDirection { Left, Right, Up, Down };

// Word's unit numbers as far as moves use them.
enum WordUnit : int { wdCharacter = 1, wdWord = 2, wdParagraph = 4, wdLine = 5, wdCell = 12 };

class SelectionEmulation {
public:
    explicit SelectionEmulation(WriterDocument& document);

    HRESULT TypeText(const std::u16string& text);
    // moved receives the number of units actually moved, as Word reports it.
    HRESULT Move(MoveDirection direction, int unit, int count, bool extend, int& moved);
    // Inserts a table of rows x columns at the position (a Range taken from
    // this selection) and puts the insertion point into its first cell. A
    // table that would touch one made before with as many columns continues
    // it, as Word joins touching tables.
    HRESULT AddTable(const SelectionPosition& at, int rows, int columns);
    // Embeds the picture inline at the insertion point at its natural size,
    // scaled down to the text width; the insertion point ends behind it.
    HRESULT AddPicture(const std::filesystem::path& file);
    // Inserts the content of a WordprocessingML file at the insertion point
    // in the body, as Word's InsertFile does: its first paragraph joins the
    // text in front of the insertion point, its last one the text behind
    // it, and the insertion point ends behind the inserted content. Not in
    // a table's cell (E_INVALIDARG).
    HRESULT InsertFile(const std::filesystem::path& file);

    // A copy of the insertion point (Selection.Range).
    HRESULT Snapshot(SelectionPosition& out);
    FontState& Font() { return m_font; }
    void FontChanged() { m_fontPending = true; }

private:
    struct MadeTable {
        css::uno::Reference<css::text::XTextTable> table;
        css::uno::Reference<css::text::XTextCursor> after;  // in the text right below the table, as made
        int rows = 0;
        int columns = 0;
    };

    HRESULT EnsureCursor();
    void ApplyFont();
    void EnterCell(int table, int row, int column, bool atEnd);
    void EnterRowEnd(int table, int row);
    void LeaveTable(int table);
    bool StepRight(bool extend);
    bool StepLeft(bool extend);
    bool StepDown(bool extend);
    bool StepUp(bool extend);
    bool StepByLine(bool down, bool extend);

    WriterDocument& m_document;
    SelectionPosition m_position;
    std::vector<MadeTable> m_tables;
    FontState m_font;
    bool m_fontPending = false;
    bool m_justLeftTable = false;  // the last step moved out below a table
};

}  // namespace office
