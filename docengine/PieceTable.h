// Whether a document's piece table still describes its text: the office
// reads the text of a Word 97 document only through it, so where it is
// destroyed the office's reading (however many characters it holds) is not
// the document's text, and the engine's own text strategies have to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docengine/ReadInt.h"

namespace wordfile {

// True when the table stream holds, where the FIB in wordDocument places
// it and exactly as long as the FIB says, a CLX whose piece table starts at
// character 0, rises, covers at least the main story, and whose every piece
// lies inside wordDocument.
bool PieceTableHolds(ByteImage wordDocument, ByteImage table);

// What a reader sees of the main story, read through the piece table where
// PieceTableHolds.
struct ShownStory {
    // Field codes (between a field's start and its separator or end) and
    // control marks (paragraph and cell ends, field and object marks) are
    // left out, as the office leaves them out when it counts a document's
    // characters.
    std::uint64_t characters = 0;
    // Paragraphs and cells that hold a shown character; empty ones are
    // left out, as the office leaves them out of its count.
    std::uint64_t paragraphs = 0;
};

// Empty when the piece table does not hold; a table that holds but for a
// few pieces whose own bounds are damaged (a tenth of them at most) is read
// without those, as the office reads it.
std::optional<ShownStory> ShownMainStory(ByteImage wordDocument, ByteImage table);

// One piece of the text: characters [from, to) lie at `offset` in
// WordDocument, one byte each when `eightBit`, two otherwise.
struct Piece {
    std::uint32_t from = 0, to = 0;
    std::uint64_t offset = 0;
    bool eightBit = true;

    std::uint64_t Bytes() const { return std::uint64_t{to - from} * (eightBit ? 1 : 2); }
};

// The pieces of the piece table the FIB places, where pieces may reach past
// the end of wordDocument (a file cut short: what lies beyond is lost, not
// misplaced); checked otherwise as FibPieces checks them.
std::optional<std::vector<Piece>> FibPiecesPastEnd(ByteImage wordDocument, ByteImage table);

// The piece table the FIB places holds but for its own length field (the
// Pcdt's lcb, a value the FIB gives as well): where in the table stream
// that field lies, and the value it must hold for the office to read the
// table. Empty when the field is right or the table does not hold.
struct PcdtLengthMend {
    std::uint64_t offset = 0;  // in the table stream
    std::uint32_t value = 0;
};
std::optional<PcdtLengthMend> PcdtLengthOff(ByteImage wordDocument, ByteImage table);

// The pieces of a complex (fast-saved) Word 6/95 document, whose CLX lies in
// WordDocument itself and whose pieces are 8-bit text, under the checks
// PieceTableHolds makes; empty when they do not hold.
std::optional<std::vector<Piece>> Word6Pieces(ByteImage wordDocument);

// The pieces of a Word 97 document's piece table where PieceTableHolds;
// empty otherwise.
std::optional<std::vector<Piece>> FibPieces(ByteImage wordDocument, ByteImage table);

// Where the FIB that places the piece table is lost (its sector zeroed or
// overwritten), the table stream still holds the table: searched for there,
// checked as PieceTableHolds checks it but for the FIB's place and length,
// and taken only when the text it leads to reads as text. Of several, the
// one the FIB's own fcClx still leads to, where it does; else the one that
// reaches farthest into WordDocument (see PiecesReach). Empty when there is
// none.
std::optional<std::vector<Piece>> SearchPieceTable(ByteImage wordDocument, ByteImage table);

// Where a CLX lies in the table stream: the FIB's fcClx and lcbClx.
struct ClxPlace {
    std::uint64_t offset = 0, length = 0;
};

// The place of the CLX whose piece table SearchPieceTable finds, with the
// property runs its pieces name in front of it, for a FIB whose own fcClx
// and lcbClx were damaged; empty when there is none, or when the runs its
// pieces name are not all there.
std::optional<ClxPlace> SearchClx(ByteImage wordDocument, ByteImage table);

// How far into WordDocument the pieces reach: the end of the piece that
// ends last. A fast save appends its new text to WordDocument, so of the
// piece tables of several saves the live one reaches farthest.
std::uint64_t PiecesReach(const std::vector<Piece>& pieces);

// The characters the pieces hold, every story in order: 8-bit pieces in
// Word's code page 1252, 16-bit ones as UTF-16; no longer in all than
// wordDocument has bytes.
std::u16string PieceText(ByteImage wordDocument, const std::vector<Piece>& pieces);

}  // namespace wordfile
