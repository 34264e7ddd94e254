// Mends one damaged byte in a deflate stream. A byte changed on the disk
// (a flipped bit, a bad cell) makes the Huffman decoder go astray: the
// stream yields noise from there on, or zlib stops at an impossible code.
// Everything after the damage is then lost unless a later block decodes on
// its own. But when a single byte is wrong, the one value that was there
// makes the stream decode right again, as XML that reads, for as far as the
// data goes; no other value does that for long. So around the place where
// the stream broke, every byte is tried with every other value, and the
// change that decodes farthest wins when it carries the stream well past
// the break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace docx {

class WorkBudget;

struct ByteFix {
    std::size_t offset = 0;  // in the deflate data
    std::uint8_t value = 0;  // what that byte becomes
};

// How far before the place where the damage showed the wrong byte may lie,
// in bytes of deflate data, and the widest stretch searched.
inline constexpr std::size_t kByteFixReach = 96;
inline constexpr std::size_t kByteFixStretch = 512;

// data: a raw deflate stream that decodes cleanly until its output reaches
// brokeAt, where noise starts or zlib stops; the damage showed in the
// output up to brokeEnd (a tag that does not read ends there), so the
// wrong byte lies before the data that gave brokeEnd. budget: the bytes of output the
// search may still decode; it is lowered by what the search used, so that
// one damaged part cannot make a repair last without end.
// expectedCrc: the part's CRC-32 where the entry still tells it; a change
// that makes the stream end with it is the byte that was there.
// work: the mend's bounds as a whole (nullptr: none); when it says stop,
// nothing is found.
std::optional<ByteFix> FindByteFix(std::span<const std::uint8_t> data, std::size_t brokeAt, std::size_t brokeEnd,
                                   std::optional<std::uint32_t> expectedCrc, std::uint64_t& budget,
                                   WorkBudget* work = nullptr);

}  // namespace docx
