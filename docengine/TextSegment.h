// Types one segment of recovered text into the Word document: a stretch of
// the damaged image between two control characters that need handling. The
// segment goes to Word in one TypeText call (or to the model of the typed
// document, as one piece of text); the text buffer is allocated
// once per run, never per segment.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/ReadInt.h"

class CEzWordAutomation;
class ContentSink;

namespace textrecovery {
// The longest segment typed in one call, in bytes of the image.
inline constexpr std::uint64_t kMaxSegmentBytes = 0x7E00;
}  // namespace textrecovery

class TextSegmentTyper {
public:
    TextSegmentTyper();

    // Types the length bytes at offset: one byte per character in
    // Windows-1252 when byteMode, else UTF-16LE. The text ends at the first
    // NUL character; a segment is cut to the file's end and to
    // kMaxSegmentBytes. False (nothing typed) when the segment starts beyond
    // the end of the image: the caller's scan ends there. An empty segment
    // costs no call. Word's answer is not looked at.
    bool Type(CEzWordAutomation* word, ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode);
    // The same, into whatever receives the recovered content.
    bool Type(ContentSink& sink, ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode);

    // The text of the last typed segment (for the scanners' tests).
    const std::u16string& LastText() const { return m_text; }

private:
    std::u16string m_text;
};
