/*
 * Turns a clamped stretch of a byte image into UTF-16 text, read as Windows-1252 bytes or as
 * little-endian 16-bit units, and hands it to a ContentSink in one Text call. The Word overload
 * wraps Word in a WordTyping sink first.
 */
#include "docengine/TextSegment.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "docengine/ContentSink.h"

TextSegmentTyper::TextSegmentTyper()
{
    // Reserved once, so later segments never reallocate: a segment yields at most this many
    // characters.
    m_text.reserve(textrecovery::kMaxSegmentBytes);
}

bool TextSegmentTyper::Type(CEzWordAutomation* word, ByteImage image, std::uint64_t offset, std::uint64_t length,
                            bool byteMode)
{
    CEzWordAutomation* office = word;
    WordTyping typing(office);
    return Type(typing, image, offset, length, byteMode);
}

bool TextSegmentTyper::Type(ContentSink& sink, ByteImage image, std::uint64_t offset, std::uint64_t length,
                            bool byteMode)
{
    if (offset > image.size())
        return false;
    // Offset 90 and length 50 in a 100-byte image give 10 bytes. An offset equal to the size gives
    // none, yet still returns true.
    length = std::min({length, static_cast<std::uint64_t>(image.size()) - offset, textrecovery::kMaxSegmentBytes});
    const ByteImage bytes = image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));

    m_text.clear();
    if (byteMode) {
        for (const std::uint8_t byte : bytes) {
            if (byte == 0)
                break;
            m_text.push_back(platform::Cp1252ToUtf16(byte));
        }
    } else {
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const auto unit = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
            if (unit == 0)
                break;
            m_text.push_back(unit);
        }
    }
    if (!m_text.empty())
        sink.Text(m_text);
    return true;
}
