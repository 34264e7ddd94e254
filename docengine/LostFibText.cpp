#include "docengine/LostFibText.h"

#include "docengine/CompoundDirectory.h"
#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"
#include "docengine/Word6Text.h"

namespace wordfile {

std::u16string LostFibText(ByteImage file)
{
    const auto directory = cfbread::ReadCompoundDirectory(file);
    if (!directory)
        return {};
    const auto entry = cfbread::FindChild(*directory, 0, u"WordDocument");
    const auto wordDocument = entry ? cfbread::ReadStream(*directory, file, *entry) : std::nullopt;
    // A FIB in its place is not lost: the document is read through it.
    if (!wordDocument || FibFamilyOf(*wordDocument))
        return {};
    // Which table stream the FIB named is lost with it: a fast-saved file
    // may hold both, and the one whose piece table reaches farther into
    // WordDocument is the live one (see PiecesReach).
    std::u16string best;
    std::uint64_t bestReach = 0;
    for (const std::u16string_view name : {u"0Table", u"1Table"}) {
        const auto tableEntry = cfbread::FindChild(*directory, 0, name);
        const auto table = tableEntry ? cfbread::ReadStream(*directory, file, *tableEntry) : std::nullopt;
        if (!table)
            continue;
        if (const auto pieces = SearchPieceTable(*wordDocument, *table); pieces && PiecesReach(*pieces) > bestReach) {
            bestReach = PiecesReach(*pieces);
            best = TextAsRead(PieceText(*wordDocument, *pieces));
        }
    }
    return best;
}

}  // namespace wordfile
