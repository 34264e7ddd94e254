// The damaged file's own compound tables and the search for the live FIB:
// the directory and FAT read as far as they check out, every stream they
// name, the document found through them or through the FAT alone, the FIB
// candidates at sector boundaries, the piece-table check, and the copy of
// the whole tree into a fresh compound file, a header or FAT written anew
// for a file that lost its own, the text of a Word 6/95 document read
// through its own piece table, and the text of a document whose FIB is
// lost, through a piece table searched for in its table stream. Every sector number, size,
// count and offset involved comes from the damaged bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "docengine/CompoundDirectory.h"
#include "docengine/CompoundFileWriter.h"
#include "docengine/DirectoryCopy.h"
#include "docengine/FibCandidates.h"
#include "docengine/HeaderRebuild.h"
#include "docengine/LiveDocument.h"
#include "docengine/FibStories.h"
#include "docengine/LostFibText.h"
#include "docengine/PieceTable.h"
#include "docengine/Word6Text.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadDirectory(ByteImage image)
{
    const auto directory = cfbread::ReadCompoundDirectory(image);
    if (!directory)
        return;
    Require(!directory->entries.empty() && directory->entries[0].type == cfbread::EntryType::Root);
    for (std::uint32_t id = 0; id < directory->entries.size(); ++id) {
        // A stream is read whole or not at all.
        if (const auto bytes = cfbread::ReadStream(*directory, image, id))
            Require(bytes->size() == directory->entries[id].size);
        for (std::uint32_t child : cfbread::Children(*directory, id))
            Require(child < directory->entries.size() && child != id);
    }
    static const auto file = fuzzing::Scratch() / "copied.doc";
    auto writer = cfb::CompoundFileWriter::Create(file);
    Require(writer != nullptr);
    (void)CopyDirectoryInto(*writer, *directory, image, {u"WordDocument"});
    (void)writer->Close();
}

void CheckLive(const std::optional<wordfile::LiveDocument>& live)
{
    if (!live)
        return;
    Require(live->layout.size() % 512 == 0 && live->layout.size() >= 512 + live->wordDocumentBytes);
    Require(live->tableOffset + live->tableBytes <= live->layout.size());
    (void)wordfile::PieceTableHolds(live->WordDocument(), live->Table());
}

void SearchFibs(ByteImage image)
{
    for (const auto& candidate : wordfile::FindFibCandidates(image)) {
        Require(candidate.offset % 512 == 0 && candidate.offset >= 512 && candidate.offset < image.size());
        Require(wordfile::ViewFrom(image, candidate).size() == image.size() - (candidate.offset - 512));
    }
    if (const auto best = wordfile::BestFibCandidate(image))
        Require(best->offset % 512 == 0 && best->offset < image.size());
    // The whole image taken as WordDocument and as the table stream, and
    // as a Word 6 WordDocument whose text is read.
    (void)wordfile::PieceTableHolds(image, image);
    if (const auto shown = wordfile::ShownMainStory(image, image))
        Require(shown->characters <= image.size() && shown->paragraphs <= shown->characters);
    (void)wordfile::Word6Pieces(image);
    if (const auto pieces = wordfile::SearchPieceTable(image, image))
        Require(!pieces->empty() && wordfile::PieceText(image, *pieces).size() <= image.size());
    // The stories a FIB counts, read through the pieces it places (which
    // may reach past the end), are never more than it counts.
    if (const auto pieces = wordfile::FibPiecesPastEnd(image, image))
        if (const auto reading = wordfile::ReadFibStories(image, *pieces)) {
            std::uint64_t read = 0;
            for (const auto& story : reading->text)
                read += story.size();
            Require(read <= reading->promised && reading->lost <= reading->promised);
        }
    (void)wordfile::PcdtLengthOff(image, image);
    if (const auto place = wordfile::SearchClx(image, image))
        Require(place->length > 0 && place->offset + place->length <= image.size());
    Require(wordfile::Word6DocumentText(image).size() <= image.size());
    for (const auto& candidate : wordfile::FindFibCandidates(image))
        if (candidate.family == wordfile::FibFamily::Word6)
            Require(wordfile::Word6DocumentText(wordfile::ViewFrom(image, candidate).subspan(512)).size() <= image.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const ByteImage image(data, size);
    ReadDirectory(image);
    CheckLive(wordfile::FindLiveDocument(image));
    CheckLive(wordfile::FindLiveDocumentThroughFat(image));
    SearchFibs(image);
    Require(wordfile::LostFibText(image).size() <= image.size());
    // A header written anew changes the first sector and nothing else, and
    // what it leads to is read as any file's own.
    if (const auto mended = cfbread::RebuildCompoundHeader(image)) {
        Require(mended->size() == image.size() && std::equal(mended->begin() + 512, mended->end(), image.begin() + 512));
        CheckLive(wordfile::FindLiveDocument(*mended));
        CheckLive(wordfile::FindLiveDocumentThroughFat(*mended));
    }
    if (const auto mended = cfbread::RebuildAllocationTable(image)) {
        Require(mended->size() == image.size());
        CheckLive(wordfile::FindLiveDocument(*mended));
    }
    // Broken chains laid anew change FAT entries only: the header and the
    // directory stay as they were.
    if (const auto mended = cfbread::RelayBrokenChains(image)) {
        Require(mended->size() == image.size() && std::equal(mended->begin(), mended->begin() + 512, image.begin()));
        CheckLive(wordfile::FindLiveDocument(*mended));
    }
    return 0;
}
