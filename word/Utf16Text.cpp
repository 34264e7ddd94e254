/*
 * DecodeOne reads UTF-8 one code point at a time, and Utf16FromUtf8 writes each point as one unit,
 * or as a surrogate pair above U+FFFF. Utf8FromUtf16 does the reverse: it pairs surrogates and
 * encodes each point with AppendUtf8. Every malformed sequence becomes U+FFFD.
 */
#include "word/Utf16Text.h"

#include <cstdint>

namespace word {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one character starting at pos and advances pos past it. A malformed
// sequence yields U+FFFD and consumes only its first byte, so the next
// character is found again wherever it starts.
char32_t DecodeOne(std::string_view text, std::size_t& pos)
{
    // Needs pos < text.size(), which the caller's loop ensures.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    // The least value each length may encode; anything smaller is an overlong form. For example,
    // C0 80 decodes to 0, which is below 0x80, so it gives U+FFFD, and the stray 0x80 then gives a
    // second one.
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2; value = lead & 0x1F; smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3; value = lead & 0x0F; smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4; value = lead & 0x07; smallest = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut short by the end of the text consumes only its lead, so each trailing
    // continuation byte then yields its own U+FFFD.
    if (text.size() - pos < length) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) {
            ++pos;
            return kReplacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // This rejects values past U+10FFFF, such as F4 90 80 80 (0x110000), and surrogates written in
    // UTF-8.
    if (value < smallest || value > 0x10FFFF || IsSurrogate(value)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    // Each byte yields at most one unit, and four bytes yield only two, so the output never
    // outgrows this reservation.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = DecodeOne(utf8, pos);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // For U+1F600, v is 0xF600, which gives the high unit 0xD83D (0xD800 + 0x3D) and the
            // low unit 0xDE00 (0xDC00 + 0x200).
            const char32_t v = c - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        char32_t c = unit;
        // A high surrogate not followed by a low one becomes U+FFFD without consuming the next
        // unit, so that unit is still decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool paired = i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
            if (paired) {
                c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace word
