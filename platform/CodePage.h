// Windows-1252, the single-byte code page in which 8-bit Word text is read,
// and the other Windows code pages older Word versions wrote their text in.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// The UTF-16 character of one Windows-1252 byte. The five positions the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code
// point, as Windows converts them.
char16_t Cp1252ToUtf16(std::uint8_t byte);

// Every byte converted; a NUL byte is converted like any other.
std::u16string Cp1252ToUtf16(std::span<const std::uint8_t> bytes);

// The bytes read in the Windows code page `codePage` (1250-1258, 874 and
// the East Asian 932, 936, 949 and 950). A byte sequence the code page does
// not define becomes U+FFFD and the reading goes on behind it; a code page
// this system cannot read is read as Windows-1252.
std::u16string WindowsCodePageToUtf16(unsigned codePage, std::span<const std::uint8_t> bytes);

}  // namespace platform
