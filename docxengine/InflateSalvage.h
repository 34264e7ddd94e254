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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docx {

class WorkBudget;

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
    // The data ended before the stream did (the entry is cut short).
    bool cut = false;
    // Damaged bytes mended before inflating (one wrong byte, found by the
    // value that makes the stream read right again).
    std::size_t mended = 0;
    // Where in the output the stream first broke (noise or a stop of
    // zlib), before any byte was mended; npos when it never broke.
    std::size_t firstBreak = std::string::npos;
    // The stretches [begin, end) of the output that rest on nothing damaged
    // or guessed, in order: what came before the first break, and the
    // blocks each resume gave that copy no lost byte, until the next break
    // or mended byte. A mended byte is a guess only the part's CRC-32 can
    // prove.
    std::vector<std::pair<std::size_t, std::size_t>> trusted;
    std::size_t TrustedBytes() const;
};

// Raw-inflates data (an XML entry's deflated bytes, perhaps cut short or
// damaged) as far as it goes. Where the stream breaks because a single
// byte is wrong, that byte is mended first. Where zlib stops at an error, inflating
// resumes at a later block whose output reads as XML. Damage that zlib
// does not notice (the decoder goes astray and falls back into step by
// itself) stays in the output: the XML repair takes it out. The output
// never exceeds outputLimit bytes.
// expectedCrc: the part's CRC-32, where the entry still tells it, by which
// a mended byte is known to be the one that was there.
// work: the mend's bounds as a whole (nullptr: none); when it says stop,
// what was inflated so far comes back.
SalvagedStream SalvageDeflated(std::span<const std::uint8_t> data, std::size_t outputLimit,
                               std::optional<std::uint32_t> expectedCrc = std::nullopt, WorkBudget* work = nullptr);

}  // namespace docx
