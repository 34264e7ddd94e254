// A compound file whose first sector was destroyed (zeroed, overwritten by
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

}  // namespace cfbread
