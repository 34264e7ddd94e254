// What the binary engine's text, table and picture steps share for the
// length of one repair run. The engine object owns one and resets it when it
// is created.
#pragma once

#include <cstdint>
#include <memory>

#include "docengine/DocEngineFlags.h"
#include "docengine/ParagraphMarks.h"
#include "docengine/PictureTree.h"

struct DocEngineState {
    std::uint32_t textStartSector = 0;   // 3 or 5 once known
    bool unicodeMode = false;            // the sector-by-sector strategy is running
    std::uint64_t sectorCursor = 0;      // the sector that strategy is looking at
    std::uint32_t endMarks = 0;          // end-of-text marks met
    // The file offset the 8-bit scan goes on from at the earliest: a table
    // the paragraph marks describe may end beyond the stretch it began in.
    std::uint64_t resumeAt = 0;
    // The paragraph properties found in WordDocument, for the tables.
    wordfile::ParagraphMarks paragraphMarks;
    std::int32_t anchorCount = 0;        // picture anchors met
    std::int32_t pictureCounter = 0;     // picture records found; numbers the picture files
    std::unique_ptr<CNode> pictureRoot;  // the picture tree, while a document is being made
    CNode* firstPicture = nullptr;       // the first picture node of the run
    CNode* pictureCursor = nullptr;      // the next picture to place
    DocEngineFlags flags;                // hasHeaderPicture, set by CheckFib
};
