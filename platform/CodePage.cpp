/*
 * Turns Windows code-page bytes into UTF-16. Windows-1252 is converted in-process: a byte outside
 * 0x80-0x9F is its own code point, and one inside is looked up in the table. Every other code page
 * goes through iconv into UTF-16LE, whose byte pairs are put together here, with Windows-1252 as
 * the fallback when iconv lacks the page.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include <iconv.h>

namespace platform {
namespace {

// 0x80-0x9F: the only range where Windows-1252 differs from ISO-8859-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

char16_t Cp1252ToUtf16(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return static_cast<char16_t>(byte);
}

std::u16string Cp1252ToUtf16(std::span<const std::uint8_t> bytes)
{
    // One output unit per byte, because each Windows-1252 byte is a single character.
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](std::uint8_t b) { return Cp1252ToUtf16(b); });
    return text;
}

std::u16string WindowsCodePageToUtf16(unsigned codePage, std::span<const std::uint8_t> bytes)
{
    if (codePage == 1252)
        return Cp1252ToUtf16(bytes);
    // iconv is asked for the page by "CP" and its number, so 1250 asks for "CP1250".
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-16LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return Cp1252ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size());
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    std::array<char, 4096> buffer;
    // The output goes through a fixed buffer; after E2BIG the loop calls again, since iconv has
    // already moved in and inLeft past what fitted.
    while (inLeft > 0) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        const std::size_t produced = buffer.size() - outLeft;
        // Only whole two-byte units are taken, low byte first.
        for (std::size_t at = 0; at + 1 < produced; at += 2)
            text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(buffer[at]) |
                                                 (static_cast<std::uint8_t>(buffer[at + 1]) << 8)));
        if (done != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An undefined byte, or a lead byte the text ends on: one byte is
        // lost, not the rest of the text.
        text.push_back(u'\uFFFD');
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return text;
}

}  // namespace platform
