// Where a Word document's FIB (Word 97 and later, or Word 6/95) may lie when the compound directory can no
// longer say: every sector boundary is a candidate whose magic, version,
// shape and counts fit the file. A fast-saved file keeps stale copies of
// its FIB in free sectors (sector 0 among them), so the candidates are
// ranked by what they yield, not by where they lie.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docengine/LiveDocument.h"
#include "docengine/ReadInt.h"

namespace wordfile {

struct FibCandidate {
    std::uint64_t offset = 0;       // of the FIB in the file, a multiple of 512
    std::uint32_t mainChars = 0;    // ccpText
    // Word 97: the table stream carved behind it describes its text. Word
    // 6/95: its text is one run from fcMin, or its own piece table holds.
    bool pieceTableHolds = false;
    // How late this copy was saved: each fast save counts up (cQuickSaves,
    // which stops at 15) and marks the FIB complex; a full save starts again
    // from zero in a new file.
    std::uint32_t saveGeneration = 0;
    FibFamily family = FibFamily::Word97;
};

// Every sector boundary from 512 on that holds a FIB whose story counts and
// WordDocument length fit the file, in file order.
std::vector<FibCandidate> FindFibCandidates(ByteImage image);

// The live candidate: a Word 97 FIB before a Word 6/95 one (an older
// document embedded as an object); then the copy saved last; among copies of the same save,
// the one at 512 (where Word writes a document it saves whole), then one
// whose piece table holds, then the one promising more text, then the later
// one (Word appends what a fast save changes). A stale FIB left in a free
// sector 0 by the full save before a fast save loses to the fast-saved one.
// Empty without any candidate.
std::optional<FibCandidate> BestFibCandidate(ByteImage image);

// The image seen from 512 bytes before the candidate's FIB, so that the
// position-based readers find that FIB at 512 and its streams behind it.
ByteImage ViewFrom(ByteImage image, const FibCandidate& candidate);

}  // namespace wordfile
