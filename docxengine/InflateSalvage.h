// What can still be inflated from a damaged deflate stream. zlib stops at
// the first error; everything it produced before that is kept. Where the
// damage is in the middle, inflating resumes at a later deflate block that
// decodes on its own, as gzip recovery tools do. Such a block may copy
// bytes from the 32 KiB that came before it, which were lost with the
// damage: those bytes come out as kLostByte, and so does one byte at every
// place where a stretch of the stream was skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace docx {

// A byte no XML part may hold (XML 1.0 forbids U+0001), so that a lost byte
// can never be mistaken for content.
inline constexpr char kLostByte = '\x01';

struct SalvagedStream {
    std::string bytes;
    // The stream reached its final block without an error or a skip.
    bool complete = false;
    // Places where the stream broke and inflating resumed later.
    std::size_t resumed = 0;
    // The output reached the limit and was cut there.
    bool limited = false;
};

// Decides whether the first block inflated at a resume point reads like the
// part it belongs to; a chance position that happens to decode yields
// noise, which must not be taken for text.
using PlausibleOutput = std::function<bool(std::string_view firstBlock)>;

// Raw-inflates data (a ZIP entry's deflated bytes, perhaps cut short or
// damaged) as far as it goes, resuming after damage at later blocks that
// plausible accepts. The output never exceeds outputLimit bytes.
SalvagedStream SalvageDeflated(std::span<const std::uint8_t> data, std::size_t outputLimit,
                               const PlausibleOutput& plausible);

// The plausibility test for text parts (XML): mostly printable ASCII or
// UTF-8 lead and continuation bytes, and some markup.
bool LooksLikeMarkup(std::string_view block);

}  // namespace docx
