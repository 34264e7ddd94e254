// What the binary engine's text, table and picture steps share for the
// length of one repair run. The engine object owns one and resets it when it
// is created.
#pragma once

#include <cstdint>

#include "docengine/DocEngineFlags.h"

struct DocEngineState {
    std::uint32_t textStartSector = 0;  // 3 or 5 once known
    bool unicodeMode = false;           // the sector-by-sector strategy is running
    std::uint64_t sectorCursor = 0;     // the sector that strategy is looking at
    std::uint32_t endMarks = 0;         // end-of-text marks met
    std::int32_t anchorCount = 0;       // picture anchors met
    std::int32_t pictureCounter = 0;    // picture records found
    DocEngineFlags flags;               // hasHeaderPicture, set by CheckFib
};
