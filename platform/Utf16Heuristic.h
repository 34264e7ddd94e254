// Whether a buffer holds UTF-16LE text: our own heuristic, answering the same
// test masks and combining them into the same yes/no as the Windows function
// the text recovery was designed around.
//
// Tests, on the buffer read as little-endian 16-bit units (a last odd byte is
// not part of any unit):
//   ASCII16          every unit is 0x0001-0x007F
//   STATISTICS       more than three quarters of the units look like text of
//                    one alphabet: 0x0001-0x00FF, or 0x0100-0x1FFF (Latin
//                    extensions, Greek, Cyrillic, Hebrew, Arabic, Indic ...)
//   CONTROLS         some unit is CR, LF, TAB, space or the ideographic space
//   SIGNATURE        the first unit is the byte order mark 0xFEFF
//   REVERSE_*        the same four tests on byte-swapped units (big-endian)
//   ILLEGAL_CHARS    some unit is 0xFFFE or 0xFFFF, or a surrogate without
//                    its partner
//   ODD_LENGTH       the byte count is odd
//   DBCS_LEADBYTE    never: Windows-1252 has no lead bytes
//   NULL_BYTES       some byte is 0 (8-bit text has none)
//
// Only the tests asked for in *tests are run (all when tests is null); on
// return *tests holds those that passed. The answer is false when a reverse
// or not-Unicode test passed, else true when NULL_BYTES or a Unicode test
// passed, else false. Buffers under 2 bytes are never UTF-16.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

inline constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
inline constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;
inline constexpr int IS_TEXT_UNICODE_CONTROLS = 0x0004;
inline constexpr int IS_TEXT_UNICODE_SIGNATURE = 0x0008;
inline constexpr int IS_TEXT_UNICODE_REVERSE_ASCII16 = 0x0010;
inline constexpr int IS_TEXT_UNICODE_REVERSE_STATISTICS = 0x0020;
inline constexpr int IS_TEXT_UNICODE_REVERSE_CONTROLS = 0x0040;
inline constexpr int IS_TEXT_UNICODE_REVERSE_SIGNATURE = 0x0080;
inline constexpr int IS_TEXT_UNICODE_ILLEGAL_CHARS = 0x0100;
inline constexpr int IS_TEXT_UNICODE_ODD_LENGTH = 0x0200;
inline constexpr int IS_TEXT_UNICODE_DBCS_LEADBYTE = 0x0400;
inline constexpr int IS_TEXT_UNICODE_NULL_BYTES = 0x1000;

inline constexpr int IS_TEXT_UNICODE_UNICODE_MASK = 0x000F;
inline constexpr int IS_TEXT_UNICODE_REVERSE_MASK = 0x00F0;
inline constexpr int IS_TEXT_UNICODE_NOT_UNICODE_MASK = 0x0F00;
inline constexpr int IS_TEXT_UNICODE_NOT_ASCII_MASK = 0xF000;

bool IsTextUnicode(std::span<const std::uint8_t> bytes, int* tests);

}  // namespace platform
