/*
 * Decides whether bytes look like UTF-16LE by reading them as 16-bit units in both byte orders and
 * running the same four tests on each. Little-endian results fill the low nibble and swapped ones
 * the next, beside illegal-unit, odd-length and zero-byte checks; only the requested bits survive,
 * and the answer is formed from them.
 */
#include "platform/Utf16Heuristic.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// A trailing odd byte is dropped by size / 2; bytes 41 00 give 0x0041 unswapped and 0x4100
// swapped.
std::vector<char16_t> Units(std::span<const std::uint8_t> bytes, bool swapped)
{
    std::vector<char16_t> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint8_t lo = bytes[2 * i + (swapped ? 1 : 0)];
        const std::uint8_t hi = bytes[2 * i + (swapped ? 0 : 1)];
        units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return units;
}

bool AllAscii(const std::vector<char16_t>& units)
{
    return !units.empty() && std::all_of(units.begin(), units.end(), [](char16_t u) { return u >= 0x01 && u <= 0x7F; });
}

bool LooksLikeAlphabeticText(const std::vector<char16_t>& units)
{
    const auto textLike = std::count_if(units.begin(), units.end(), [](char16_t u) { return u >= 0x0001 && u <= 0x1FFF; });
    // Strictly more than three quarters: 7 text-like units of 8 gives 28 > 24, but 6 of 8 gives 24
    // > 24, which is false.
    return !units.empty() && static_cast<std::size_t>(textLike) * 4 > units.size() * 3;
}

bool HasSpacing(const std::vector<char16_t>& units)
{
    return std::any_of(units.begin(), units.end(),
                       [](char16_t u) { return u == u'\r' || u == u'\n' || u == u'\t' || u == u' ' || u == 0x3000; });
}

bool HasIllegalUnits(const std::vector<char16_t>& units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == 0xFFFE || u == 0xFFFF)
            return true;
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        const bool lowFollows = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        const bool highPrecedes = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
        // A low unit counts as paired whenever a high unit precedes it.
        if ((high && !lowFollows) || (low && !highPrecedes))
            return true;
    }
    return false;
}

// The four tests of one byte order, as bits of the first nibble.
int OrderTests(const std::vector<char16_t>& units)
{
    int found = 0;
    if (AllAscii(units))
        found |= IS_TEXT_UNICODE_ASCII16;
    if (LooksLikeAlphabeticText(units))
        found |= IS_TEXT_UNICODE_STATISTICS;
    if (HasSpacing(units))
        found |= IS_TEXT_UNICODE_CONTROLS;
    if (!units.empty() && units.front() == 0xFEFF)
        found |= IS_TEXT_UNICODE_SIGNATURE;
    return found;
}

}  // namespace

bool IsTextUnicode(std::span<const std::uint8_t> bytes, int* tests)
{
    // A null tests pointer asks for every test.
    const int wanted = tests ? *tests : ~0;
    if (bytes.size() < 2) {
        if (tests)
            *tests = 0;
        return false;
    }

    int found = 0;
    if (wanted & (IS_TEXT_UNICODE_UNICODE_MASK | IS_TEXT_UNICODE_ILLEGAL_CHARS)) {
        const auto units = Units(bytes, false);
        found |= OrderTests(units);
        if (HasIllegalUnits(units))
            found |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
    }
    // Shifting by four moves each result into its REVERSE bit, so ASCII16 0x1 becomes 0x10.
    if (wanted & IS_TEXT_UNICODE_REVERSE_MASK)
        found |= OrderTests(Units(bytes, true)) << 4;
    if (bytes.size() % 2 != 0)
        found |= IS_TEXT_UNICODE_ODD_LENGTH;
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end())
        found |= IS_TEXT_UNICODE_NULL_BYTES;

    // ODD_LENGTH and NULL_BYTES were computed unconditionally; this drops them unless they were
    // asked for.
    found &= wanted;
    if (tests)
        *tests = found;
    // Bytes 41 00 42 pass ASCII16 but also set ODD_LENGTH, a not-Unicode bit, so the answer is
    // false.
    if (found & (IS_TEXT_UNICODE_REVERSE_MASK | IS_TEXT_UNICODE_NOT_UNICODE_MASK))
        return false;
    return (found & (IS_TEXT_UNICODE_NOT_ASCII_MASK | IS_TEXT_UNICODE_UNICODE_MASK)) != 0;
}

}  // namespace platform
