#include "docengine/Word6Text.h"

#include <algorithm>
#include <vector>

#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"
#include "platform/CodePage.h"

namespace wordfile {
namespace {

constexpr std::uint64_t kLid = 0x06, kFlags = 0x0A, kFcMin = 0x18, kFcMac = 0x1C, kFirstCount = 0x34;
constexpr std::uint64_t kStoryCounts = 8;
constexpr std::uint32_t kComplex = 0x0004;

constexpr char16_t kCellEnd = 0x07, kFieldBegin = 0x13, kFieldSeparator = 0x14, kFieldEnd = 0x15;
// Fields nest a few levels in real documents; deeper is damage, and the
// text is then kept rather than taken for a code.
constexpr std::size_t kMaxFieldDepth = 64;

// The 8-bit text bytes of every story, in order.
std::vector<std::uint8_t> StoryBytes(ByteImage wordDocument)
{
    std::uint64_t chars = 0;
    for (std::uint64_t i = 0; i < kStoryCounts; ++i)
        chars += ReadInt(wordDocument, kFirstCount + 4 * i, false, true).value_or(0);
    std::vector<std::uint8_t> bytes;
    auto append = [&](std::uint64_t offset, std::uint64_t count) {
        if (offset >= wordDocument.size() || bytes.size() >= wordDocument.size())
            return;
        count = std::min<std::uint64_t>({count, wordDocument.size() - offset, wordDocument.size() - bytes.size()});
        bytes.insert(bytes.end(), wordDocument.begin() + static_cast<std::ptrdiff_t>(offset),
                     wordDocument.begin() + static_cast<std::ptrdiff_t>(offset + count));
    };
    const std::uint32_t flags = ReadInt(wordDocument, kFlags, false, false).value_or(0);
    if (flags & kComplex) {
        if (const auto pieces = Word6Pieces(wordDocument)) {
            // Pieces of a damaged table may name the same bytes again and
            // again; a text longer than the stream that holds it is not one.
            for (const Piece& piece : *pieces) {
                if (piece.from >= chars || bytes.size() >= wordDocument.size())
                    break;
                append(piece.offset, std::min<std::uint64_t>(piece.to, chars) - piece.from);
            }
            return bytes;
        }
    }
    // Saved whole (or a piece table that no longer holds): one run from
    // fcMin, no longer than fcMac allows.
    const std::uint64_t fcMin = ReadInt(wordDocument, kFcMin, false, true).value_or(0);
    const std::uint64_t fcMac = ReadInt(wordDocument, kFcMac, false, true).value_or(0);
    if (fcMin < fcMac)
        append(fcMin, std::min(chars, fcMac - fcMin));
    return bytes;
}

}  // namespace

std::u16string TextAsRead(const std::u16string& raw)
{
    std::u16string text;
    text.reserve(raw.size());
    std::vector<bool> inCode;  // per open field: still in its code
    for (const char16_t c : raw) {
        if (c == kFieldBegin && inCode.size() < kMaxFieldDepth) {
            inCode.push_back(true);
            continue;
        }
        if (c == kFieldSeparator && !inCode.empty()) {
            inCode.back() = false;
            continue;
        }
        if (c == kFieldEnd && !inCode.empty()) {
            inCode.pop_back();
            continue;
        }
        if (std::find(inCode.begin(), inCode.end(), true) != inCode.end())
            continue;
        text.push_back(c == kCellEnd ? u'\t' : c);
    }
    return text;
}

std::vector<std::uint8_t> Word6StoryBytes(ByteImage wordDocument)
{
    if (FibFamilyOf(wordDocument) != FibFamily::Word6)
        return {};
    return StoryBytes(wordDocument);
}

unsigned CodePageOfLanguage(std::uint32_t lid)
{
    switch (lid & 0x3FF) {
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
        return 1251;  // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian, Kazakh, Kyrgyz, Tatar, Mongolian
    case 0x1A:
        // Serbian in Cyrillic; Croatian and Serbian in Latin script.
        return (lid == 0x0C1A || lid == 0x1C1A) ? 1251 : 1250;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24:
        return 1250;  // Czech, Hungarian, Polish, Romanian, Slovak, Albanian, Slovenian
    case 0x08: return 1253;                         // Greek
    case 0x1F: case 0x2C: case 0x43: return 1254;   // Turkish, Azeri, Uzbek (Latin)
    case 0x0D: return 1255;                         // Hebrew
    case 0x01: case 0x20: case 0x29: return 1256;   // Arabic, Urdu, Farsi
    case 0x25: case 0x26: case 0x27: return 1257;   // Estonian, Latvian, Lithuanian
    case 0x2A: return 1258;                         // Vietnamese
    case 0x1E: return 874;                          // Thai
    case 0x11: return 932;                          // Japanese
    case 0x12: return 949;                          // Korean
    case 0x04:
        // Chinese: simplified for the PRC and Singapore, traditional else.
        return (lid == 0x0804 || lid == 0x1004) ? 936 : 950;
    default: return 1252;
    }
}

std::u16string Word6DocumentText(ByteImage wordDocument)
{
    return Word6DocumentText(wordDocument, CodePageOfLanguage(ReadInt(wordDocument, kLid, false, false).value_or(0)));
}

std::u16string Word6DocumentText(ByteImage wordDocument, unsigned codePage)
{
    if (FibFamilyOf(wordDocument) != FibFamily::Word6)
        return {};
    return TextAsRead(platform::WindowsCodePageToUtf16(codePage, Word6StoryBytes(wordDocument)));
}

}  // namespace wordfile
