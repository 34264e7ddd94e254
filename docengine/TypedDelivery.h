// The typed document's way to the office in a few large steps: the text
// strategies put what they recover into a model (RecoveredContent), and
// whenever its settled part makes a piece, that part is written as
// WordprocessingML and taken in by the office with one InsertFile call at
// the insertion point of the new document, then let go. The model never
// holds much more than a piece, and the pieces go while the scan goes on.
#pragma once

#include <cstdint>
#include <filesystem>

#include "docengine/RecoveredContent.h"
#include "docengine/TypedPackage.h"

class CEzWordAutomation;

namespace typed {

// The weight of a piece (RecoveredContent.h): about a quarter of a second
// of the office's work on this kind of machine, so that a cancel is heard
// between two of them well within a second.
inline constexpr std::uint64_t kPieceBudget = 1600000;

class TypedDelivery {
public:
    // pieceFile is where each piece is written before the office takes it
    // (replaced piece by piece, removed once taken).
    TypedDelivery(std::filesystem::path pieceFile, TypedLook look);

    // Whether the office takes a document file at the insertion point:
    // an empty piece is inserted, which changes nothing.
    bool OfficeTakesFiles(CEzWordAutomation& word);

    RecoveredContent& Content() { return m_content; }
    const RecoveredContent& Content() const { return m_content; }

    // Hands the office the next piece when the settled content makes one;
    // with `final`, all that is left. What was handed on is let go, also a
    // piece the office refused (the document then lacks it, as typing that
    // failed would leave it out). False when a piece was refused.
    bool HandOn(CEzWordAutomation& word, bool final);

private:
    bool Insert(CEzWordAutomation& word, const RecoveredContent& content, const Piece& piece);

    std::filesystem::path m_pieceFile;
    TypedLook m_look;
    RecoveredContent m_content;
};

}  // namespace typed
