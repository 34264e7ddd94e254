// The fixed structures of a binary Word document read straight from the
// damaged image: the compound header, the File Information Block, the text
// region, and the three streams carved out by position and signature, then
// written into a fresh compound file the way the engine rebuilds a document.
// Every count and offset involved comes from the damaged bytes.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "docengine/DocEngineFlags.h"
#include "docengine/OleFileManager.h"
#include "docengine/StreamCarver.h"
#include "docengine/WordHeaderInfo.h"
#include "docengine/WordStructure.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"
#include "job/DamagedFile.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Inside(ByteImage image, const ByteRange& range)
{
    return Fits(image, range.offset, range.length);
}

void CheckStructures(ByteImage image)
{
    WordHeaderInfo header;
    DamagedFileInfo fileInfo;
    if (CheckCompoundHeader(image, header, fileInfo) == 1)
        Require(header.minorVersion == 0x3E || header.minorVersion == 0x3B);

    const std::uint32_t start = TextStartSector(image);
    Require(start == wordfile::kTextSectorNear || start == wordfile::kTextSectorFar);

    for (const bool byteChars : {true, false}) {
        WordHeaderInfo info;
        DocEngineFlags flags;
        if (CheckFib(info, image, wordfile::kCswOffset, wordfile::kCslwOffset, byteChars, flags) == 1) {
            // Accepted counts never add up to more than the file holds.
            const std::uint64_t limit = byteChars ? image.size() : 2 * image.size();
            Require(info.mainTextBytes <= info.textBytes && info.textBytes <= limit);
        }
        for (const std::uint32_t sector : {start, wordfile::kTextSectorNear, wordfile::kTextSectorFar})
            (void)ConfirmTextEnd(info, image, sector);
    }
}

void CarveAndRewrite(ByteImage image)
{
    const std::atomic<std::int32_t> running{1};
    const auto carved = CarveStreams(image, &running);
    if (!carved)
        return;
    Require(!carved->cancelled);
    // Every range names bytes the image has, in stream order.
    Require(Inside(image, carved->wordDocument));
    const std::uint64_t afterWordDocument = carved->wordDocument.offset + carved->wordDocument.length;
    if (carved->data)
        Require(Inside(image, *carved->data) && carved->data->offset == afterWordDocument);
    if (carved->table)
        Require(Inside(image, *carved->table) && carved->table->offset >= afterWordDocument
                && carved->table->offset + carved->table->length == image.size());

    static const auto file = fuzzing::Scratch() / "carved.doc";
    COleFileManager manager;
    Require(manager.Create(file));
    auto write = [&](std::u16string_view name, const ByteRange& range) {
        const ByteImage bytes = range.In(image);
        (void)manager.WriteStream(manager.GetStorage(), name, bytes.data(), bytes.size());
    };
    write(u"WordDocument", carved->wordDocument);
    if (carved->table)
        write(u"1Table", *carved->table);
    if (carved->data)
        write(u"Data", *carved->data);
    manager.Close();

    // A stopped run stops the search at once and leaves no table behind.
    const std::atomic<std::int32_t> stopped{0};
    const auto cancelled = CarveStreams(image, &stopped);
    Require(cancelled.has_value() && cancelled->cancelled && !cancelled->table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const ByteImage image(data, size);
    CheckStructures(image);
    CarveAndRewrite(image);
    return 0;
}
