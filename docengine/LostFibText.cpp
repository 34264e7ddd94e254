#include "docengine/LostFibText.h"

#include <optional>

#include "docengine/CompoundDirectory.h"
#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"
#include "docengine/Word6Text.h"

namespace wordfile {
namespace {

struct DirectoryStreams {
    std::vector<std::uint8_t> wordDocument;
    std::vector<std::vector<std::uint8_t>> tables;
};

std::optional<DirectoryStreams> ReadDirectoryStreams(ByteImage file)
{
    const auto directory = cfbread::ReadCompoundDirectory(file);
    if (!directory)
        return std::nullopt;
    const auto entry = cfbread::FindChild(*directory, 0, u"WordDocument");
    auto wordDocument = entry ? cfbread::ReadStream(*directory, file, *entry) : std::nullopt;
    if (!wordDocument)
        return std::nullopt;
    DirectoryStreams streams{std::move(*wordDocument), {}};
    // Which table stream holds the live piece table is the FIB's to say,
    // and a fast-saved file may hold both: each is searched.
    for (const std::u16string_view name : {u"0Table", u"1Table"}) {
        const auto tableEntry = cfbread::FindChild(*directory, 0, name);
        if (auto table = tableEntry ? cfbread::ReadStream(*directory, file, *tableEntry) : std::nullopt)
            streams.tables.push_back(std::move(*table));
    }
    return streams;
}

}  // namespace

std::u16string FoundPieceTableText(ByteImage wordDocument, const std::vector<ByteImage>& tables)
{
    std::optional<std::vector<Piece>> best;
    for (const ByteImage table : tables)
        if (auto pieces = SearchPieceTable(wordDocument, table))
            if (!best || PiecesReach(*pieces) > PiecesReach(*best))
                best = std::move(pieces);
    return best ? TextAsRead(PieceText(wordDocument, *best)) : std::u16string();
}

std::u16string LostFibText(ByteImage file)
{
    const auto streams = ReadDirectoryStreams(file);
    // A FIB in its place is not lost: the document is read through it.
    if (!streams || FibFamilyOf(streams->wordDocument))
        return {};
    return FoundPieceTableText(streams->wordDocument,
                               std::vector<ByteImage>(streams->tables.begin(), streams->tables.end()));
}

}  // namespace wordfile
