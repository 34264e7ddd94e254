// How the worker tells the two document kinds apart by content alone.
#pragma once

#include "docengine/ReadInt.h"

// The smallest file the job accepts: five 512-byte sectors.
inline constexpr std::int64_t kMinimumDocumentSize = 2560;

// True when the Word file information block identifier (the bytes EC A5)
// starts the first sector after the compound header (offset 512) or the
// third (offset 1536).
bool HasWordSignature(ByteImage image);

// True when the image starts with a ZIP local file header (50 4B 03 04).
bool StartsWithZipLocalHeader(ByteImage image);
