// Cuts the three streams of a binary Word document out of the damaged image
// by position and signature, for a fresh compound file. Only byte ranges are
// returned: the bytes stay in the image until they are written out.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "docengine/ReadInt.h"

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
    ByteImage In(ByteImage image) const { return image.subspan(offset, length); }
};

struct CarvedStreams {
    ByteRange wordDocument;
    std::optional<ByteRange> data;   // absent: no Data stream at all
    std::optional<ByteRange> table;  // absent: no table-stream signature found
    bool cancelled = false;          // the table-stream search was stopped
};

namespace wordfile {
// Style-sheet header signatures at byte 4 of the table stream's first
// sector (cbSTDBaseInFile, fStdStylenamesWritten), as big-endian values.
inline constexpr std::uint32_t kTableSignatureWord97 = 0x0A000100;
inline constexpr std::uint32_t kTableSignatureLater = 0x12000100;
}  // namespace wordfile

// The WordDocument, Data and 1Table ranges of the image; empty when the
// FIB's cbMac gives a WordDocument that does not fit before the file's end.
// The table stream starts at the first sector behind WordDocument with a
// table-stream signature, searched near WordDocument first; further away a
// sector is taken only when the FIB's CLX lies inside the stream it starts.
// `running`, when given, is polled before every read of the table-stream
// search; the search stops when it reads 0.
std::optional<CarvedStreams> CarveStreams(ByteImage image, const std::atomic<std::int32_t>* running = nullptr);
