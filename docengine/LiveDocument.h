// Where the document Word last saved lies, according to the file's own
// compound directory. Fast-saved files and files re-saved by other programs
// keep WordDocument elsewhere than at offset 512, and a stale copy of the
// FIB can still sit there in a free sector; the directory, where it checks
// out against the file, tells which copy is live.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docengine/CompoundDirectory.h"
#include "docengine/ReadInt.h"

namespace wordfile {

// Which FIB heads WordDocument: Word 97 and later (EC A5) or Word 6/95
// (DC A5, no table stream).
enum class FibFamily { Word97, Word6 };

// The FIB family whose magic and nFib start `fib`; empty for anything else.
std::optional<FibFamily> FibFamilyOf(ByteImage fib);

struct LiveDocument {
    cfbread::CompoundDirectory directory;
    std::uint32_t wordDocumentEntry = 0;
    FibFamily family = FibFamily::Word97;
    // The image's first sector, then WordDocument, Data and the table stream
    // the FIB names, each padded to whole sectors: the layout the
    // position-based readers expect, with the live streams in it.
    std::vector<std::uint8_t> layout;
    bool tableFound = false;
    // Where WordDocument and the table stream lie in the layout.
    std::size_t wordDocumentBytes = 0;
    std::size_t tableOffset = 0, tableBytes = 0;
    std::size_t dataOffset = 0, dataBytes = 0;  // the Data stream; none where the directory names none

    ByteImage WordDocument() const { return ByteImage(layout).subspan(512, wordDocumentBytes); }
    ByteImage Data() const { return ByteImage(layout).subspan(dataOffset, dataBytes); }
    ByteImage Table() const { return ByteImage(layout).subspan(tableOffset, tableBytes); }
};

// The live document when the directory names a WordDocument stream whose
// whole chain lies in the file and which starts with a FIB; empty otherwise.
std::optional<LiveDocument> FindLiveDocument(ByteImage image);

// For a file whose directory is gone but whose header and FAT remain: the
// live FIB found by the sector search, WordDocument followed from it through
// the FAT (a fast-saved WordDocument lies in pieces all over the file), and
// the table stream whose chain holds a piece table for that WordDocument.
// The result has no directory entries. Empty when any of these is missing.
std::optional<LiveDocument> FindLiveDocumentThroughFat(ByteImage image);

}  // namespace wordfile
