// The damages the recovery benchmark does to every corpus document: as
// disks, downloads and mail damage files, and as the corpus showed a reader
// that trusts a file's own tables is misled. Each is reproducible (no clock,
// no random seed of its own) and false where a file's layout does not allow
// it, so that the same files are damaged the same way on every run.
#pragma once

#include "CompoundDamage.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace recoverybench {

using docrecoverytest::Bytes;

struct Damage {
    const char* name;
    std::function<bool(Bytes&)> apply;
};

// For .doc: an intact control, the compound header destroyed, the FAT or
// the directory zeroed, the table stream destroyed, cut at 90 and 70 %,
// three 4 KiB blocks zeroed inside WordDocument, a dozen flipped bytes
// behind the first sectors, one FAT entry of WordDocument's chain pointing
// to itself (its first sector; a sector in the middle), and one flipped bit
// in the live piece table's own length.
std::vector<Damage> DocDamages();

// For .docx: an intact control, cut at 95, 75 and 50 % and in the middle
// of the main part's data, the central directory lost, three 4 KiB blocks
// zeroed, 32 flipped bytes, foreign bytes in front, and three changed bytes
// inside the main part's deflated data with its CRC-32 kept.
std::vector<Damage> DocxDamages();

// The text of the main part's paragraphs in the half of its deflated data
// that a cut in the main part leaves: the most a repair can give back of
// that part. Empty when the package has no deflated main part.
std::u16string TextBeforeMainPartCut(const Bytes& package);

}  // namespace recoverybench
