/*
 * Three helpers that turn Word-side input into what the office accepts, without calling the
 * office. RepairUtf16 replaces unpaired surrogates. SplitTypedText cuts typed text into text runs
 * and break pieces. OfficeColorFromWord reorders colour bytes.
 */
#include "word/office/TypedText.h"

namespace office {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string RepairUtf16(std::u16string text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: {D800, DC00} is kept and i skips the low half. In {D800, 0041} the D800 becomes
        // FFFD. A lone DC00 becomes FFFD as well.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            text[i] = 0xFFFD;
    }
    return text;
}

std::vector<TypedPiece> SplitTypedText(const std::u16string& text)
{
    std::vector<TypedPiece> pieces;
    // A character extends the last piece if it is text, or else starts a new one. So "a\vb" gives
    // Text "a", LineBreak, Text "b".
    auto appendText = [&pieces](char16_t c) {
        if (pieces.empty() || pieces.back().kind != TypedPiece::Text)
            pieces.push_back({TypedPiece::Text, {}});
        pieces.back().text.push_back(c);
    };
    for (char16_t c : text) {
        switch (c) {
        case 0x0B: pieces.push_back({TypedPiece::LineBreak, {}}); break;
        case 0x0C: pieces.push_back({TypedPiece::PageBreak, {}}); break;
        case 0x0D:
        case 0x09: appendText(c); break;
        default:
            // Other control characters are dropped without closing the current piece: "a\x01b"
            // gives one piece, "ab".
            if (c >= 0x20)
                appendText(c);
            break;
        }
    }
    return pieces;
}

std::int32_t OfficeColorFromWord(std::int32_t wordColor)
{
    const auto bits = static_cast<std::uint32_t>(wordColor);
    // A value with any bit of its top byte set, 0xFF000000 among them and any negative int, maps
    // to automatic.
    if (bits & 0xFF000000u)
        return -1;
    // Example: Word red 0x000000FF gives red = FF and returns 0x00FF0000.
    const std::uint32_t red = bits & 0xFF, green = (bits >> 8) & 0xFF, blue = (bits >> 16) & 0xFF;
    return static_cast<std::int32_t>((red << 16) | (green << 8) | blue);
}

}  // namespace office
