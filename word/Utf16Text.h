// Conversions between the UTF-8 text of the core (paths, version texts) and
// the UTF-16 text that office objects take. Malformed input never stops a
// conversion: every byte or unit that does not form a character becomes
// U+FFFD, so nothing but valid text ever reaches the office.
#pragma once

#include <string>
#include <string_view>

namespace word {

std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace word
