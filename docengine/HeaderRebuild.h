// A compound file whose first sector or FAT was destroyed (zeroed, overwritten by
// a boot sector or a mail header) still holds everything its header
// pointed to: the FAT sectors, which mark themselves, the directory, which
// starts with the root entry, and the mini FAT, which the small streams'
// chains check. The header is written anew from what those say, so that the
// directory leads to the live streams again, a fast-saved WordDocument in
// pieces included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docengine/ReadInt.h"

namespace cfbread {

// The image with a header rebuilt in its first sector, for an image whose
// header is not a compound-file header but whose FAT and directory are
// found (512-byte sectors, as Word writes them); empty otherwise.
std::optional<std::vector<std::uint8_t>> RebuildCompoundHeader(ByteImage image);

// The image with its FAT written anew, for an image whose header reads but
// whose FAT sectors were destroyed while the directory remains: the chains
// are laid from where the directory says each stream starts, consecutive
// where the sectors are free and the way a fast save leaves WordDocument
// where they are not (docengine/LostChains.h). Only the FAT sectors the
// header lists are written. Empty when the header does not read or no root
// entry stands where it says the directory starts.
std::optional<std::vector<std::uint8_t>> RebuildAllocationTable(ByteImage image);

// The image with the chains that no longer check out laid anew, for an image
// whose header, FAT and directory stand but where a stream's chain loops
// (an entry pointing back into its own chain) or leaves the file: the
// broken chain is laid from where the directory says it starts and how long
// it is, through the sectors no intact chain holds, as lost chains are laid
// (docengine/LostChains.h); every other FAT entry stays as it was. Empty
// when every chain checks out, or the header, FAT or directory does not
// read.
std::optional<std::vector<std::uint8_t>> RelayBrokenChains(ByteImage image);

// True when the header's FAT reads and leads to sectors past the end of the
// image: the file was cut short, its FAT is no damage to lay anew, and the
// sectors left are no place to lay chains through.
bool FatReachesPastEnd(ByteImage image);

// True when the header's FAT reads and marks the sector at `offset` in the
// image free: nothing of the file's live streams lies there (a page a fast
// save replaced, say).
bool SectorIsFree(ByteImage image, std::uint64_t offset);

}  // namespace cfbread
