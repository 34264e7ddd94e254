// Chains laid anew where a compound file's FAT was destroyed but its header
// and directory remain. The directory still says where every stream starts
// and how long it is; the chains between are guessed the way Word leaves
// them. A document saved whole lies in consecutive sectors. A fast-saved
// one does not: Word writes its new FIB pages wherever the file has room
// (usually at its end) and keeps the pages it did not change where the
// first save put them, right after the header, so page k of WordDocument
// mostly lies in sector k. Where the consecutive reading runs into another
// chain and sector k starts a longer run of unclaimed sectors, the chain
// goes on from sector k. Every sector goes to one chain
// at most, so a guess never makes two streams share bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "docengine/CompoundDirectory.h"
#include "docengine/ReadInt.h"

namespace cfbread {

class ChainLayer {
public:
    enum class Kind {
        Plain,        // consecutive sectors, then the next unclaimed one
        WordDocument  // also tries the page-k-in-sector-k layout of fast saves
    };

    // `sectors`: how many sectors of the image a chain may use.
    ChainLayer(ByteImage image, std::uint64_t sectors);

    // A FAT sector is in no chain.
    void MarkFat(std::uint32_t sector);
    // Takes a sector for a chain's start; false when it lies outside or is
    // taken already.
    bool Claim(std::uint32_t sector);

    // The directory's chain from its first sector: consecutive sectors that
    // read as directory entries, stepping over FAT sectors (a fast save
    // writes the directory around them), until every entry the others name
    // is read. The entries read, by index.
    std::vector<DirectoryEntry> LayDirectory(std::uint32_t start);

    // A chain of `count` sectors from `start` (claimed already or free).
    // Ends early when no unclaimed sector is left.
    void Lay(std::uint32_t start, std::uint64_t count, Kind kind);

    // The FAT as laid: unclaimed sectors free, FAT sectors marked.
    const std::vector<std::uint32_t>& Fat() const { return m_fat; }

private:
    bool IsFree(std::uint64_t sector) const;
    void Take(std::uint32_t sector);
    // How many unclaimed sectors follow one another from `from`, at most `limit`.
    std::uint64_t FreeRun(std::uint64_t from, std::uint64_t limit) const;
    // The first unclaimed sector after `after`, else the first one at all.
    std::optional<std::uint32_t> NextFree(std::uint32_t after) const;
    // How many pages at WordDocument's start its FIB and the bytes before
    // the text take (they are rewritten by every save); 1 when unknown.
    std::uint64_t FibPages(std::uint32_t start, std::uint64_t count) const;

    ByteImage m_image;
    std::uint64_t m_sectors;
    std::vector<std::uint32_t> m_fat;
    std::set<std::uint32_t> m_free;
};

}  // namespace cfbread
