// What the structure checks learn about a binary Word document: the text
// lengths from the File Information Block and the compound-file version.
// The repair page owns one record per job; the engine fills it.
#pragma once

#include <cstdint>

struct WordHeaderInfo {
    std::uint32_t textBytes = 0;      // all text stories, in bytes
    std::uint32_t mainTextBytes = 0;  // the main story (ccpText), in bytes
    std::uint16_t minorVersion = 0;   // compound-file minor version
};

// The storage layout the compound-file header states. The file selection
// keeps one per chosen file; the header check fills it.
struct DamagedFileInfo {
    std::uint16_t sectorSize = 0;
};
