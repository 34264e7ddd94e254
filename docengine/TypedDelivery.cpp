/*
 * Hands recovered content to Word piece by piece. Each piece is written as a package file,
 * inserted with InsertFile and then deleted, and the handed blocks are dropped from the model
 * whether or not Word took them.
 */
#include "docengine/TypedDelivery.h"

#include <system_error>

#include "word/EzWordAutomation.h"

namespace typed {

namespace {

void RemoveQuietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

TypedDelivery::TypedDelivery(std::filesystem::path pieceFile, TypedLook look)
    : m_pieceFile(std::move(pieceFile)), m_look(std::move(look))
{
}

bool TypedDelivery::Insert(CEzWordAutomation& word, const RecoveredContent& content, const Piece& piece)
{
    // A leftover file is removed first, since the package must be written to a path that does not
    // exist yet.
    RemoveQuietly(m_pieceFile);
    if (m_pieceFile.empty() || !WritePackage(m_pieceFile, content, piece, m_look))
        return false;
    const HRESULT inserted = word.InsertFile(m_pieceFile);
    RemoveQuietly(m_pieceFile);
    return !Failed(inserted);
}

bool TypedDelivery::OfficeTakesFiles(CEzWordAutomation& word)
{
    const RecoveredContent empty;
    // Piece {0, 0} writes a lone empty paragraph.
    return Insert(word, empty, Piece{0, empty.Blocks().size(), false, false});
}

bool TypedDelivery::HandOn(CEzWordAutomation& word, bool final)
{
    bool taken = true;
    // Whole pieces first, so that even the last call hands on no more than
    // a piece and what was still open.
    while (const auto piece = NextPiece(m_content, kPieceBudget, false)) {
        // Insert comes before the && so that a refused piece does not stop the later ones.
        taken = Insert(word, m_content, *piece) && taken;
        m_content.DropFront(piece->last);
    }
    if (final) {
        const auto rest = NextPiece(m_content, kPieceBudget, true);
        taken = Insert(word, m_content, *rest) && taken;
        m_content = RecoveredContent();
    }
    return taken;
}

}  // namespace typed
