// Text typed into a document, cut into what the office can take: it drops a
// whole string that holds certain control characters and loses its
// connection on lone UTF-16 surrogates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace office {

// Lone surrogates become U+FFFD; well-formed pairs stay.
std::u16string RepairUtf16(std::u16string text);

struct TypedPiece {
    enum Kind { Text, LineBreak, PageBreak } kind = Text;
    std::u16string text;  // for Text: may hold 0x0D (paragraphs) and 0x09 (tabs)
    bool operator==(const TypedPiece&) const = default;
};

// Word's TypeText meaning of the characters: 0x0D a paragraph, 0x0B a line
// break, 0x0C a page break, 0x09 a tab, every other control character
// (below 0x20) dropped. Neighbouring text is kept in one piece.
std::vector<TypedPiece> SplitTypedText(const std::u16string& text);

// Word colours are 0x00BBGGRR, the office's 0x00RRGGBB; Word's "automatic"
// (0xFF000000) is the office's automatic colour (-1).
std::int32_t OfficeColorFromWord(std::int32_t wordColor);

}  // namespace office
