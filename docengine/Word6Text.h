// The text of a Word 6/95 document read from its WordDocument stream, for
// when the office cannot read the document itself. Word 6/95 keeps its text
// in 8-bit characters of the Windows code page of the document's language:
// saved whole, in one run from fcMin; fast-saved, in the pieces of a piece
// table kept in WordDocument too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docengine/ReadInt.h"

namespace wordfile {

// The 8-bit bytes of every story as WordDocument holds them (through its
// piece table where it is fast-saved), as far as the FIB counts them and
// WordDocument reaches; empty without a Word 6/95 FIB.
std::vector<std::uint8_t> Word6StoryBytes(ByteImage wordDocument);

// The Windows code page Word 6/95 wrote text in for a language id.
unsigned CodePageOfLanguage(std::uint32_t lid);

// Word's text as a person reads it: field codes are instructions, not
// text, so what lies between a field's start and its separator (or its end,
// for a field without a result) is left out and the result kept; a cell's
// end becomes a tab.
std::u16string TextAsRead(const std::u16string& raw);

// Every story's text (main text, footnotes, headers and the rest, as far as
// the FIB counts them and WordDocument holds them) as a person reads it:
// field codes left out and their results kept, a cell's end a tab. Empty
// when wordDocument does not start with a Word 6/95 FIB.
std::u16string Word6DocumentText(ByteImage wordDocument);
// The same, read in the given code page: the language id does not always
// tell the one the text was written in (a Russian text under an English
// language id, in fonts of the Cyrillic character set).
std::u16string Word6DocumentText(ByteImage wordDocument, unsigned codePage);

}  // namespace wordfile
