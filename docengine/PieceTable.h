// Whether a document's piece table still describes its text: the office
// reads the text of a Word 97 document only through it, so where it is
// destroyed the office's reading (however many characters it holds) is not
// the document's text, and the engine's own text strategies have to run.
#pragma once

#include "docengine/ReadInt.h"

namespace wordfile {

// True when the table stream holds, where the FIB in wordDocument places
// it and exactly as long as the FIB says, a CLX whose piece table starts at
// character 0, rises, covers at least the main story, and whose every piece
// lies inside wordDocument.
bool PieceTableHolds(ByteImage wordDocument, ByteImage table);

}  // namespace wordfile
