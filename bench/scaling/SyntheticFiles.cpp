#include "bench/scaling/SyntheticFiles.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace scaling {
namespace {

void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Append16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Append32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Text(std::string_view text)
{
    return {text.begin(), text.end()};
}

Bytes Utf16(std::string_view text)
{
    Bytes b;
    for (const char c : text)
        Append16(b, static_cast<std::uint8_t>(c));
    return b;
}

// A local header with its name; the sizes say dataBytes bytes follow.
Bytes LocalHeader(std::uint16_t flags, std::string_view name, std::uint32_t dataBytes)
{
    Bytes b;
    Append32(b, 0x04034B50);
    Append16(b, 20);     // version needed
    Append16(b, flags);  // general purpose flags
    Append16(b, 0);      // stored
    Append32(b, 0);      // time and date
    Append32(b, 0);      // CRC-32
    Append32(b, dataBytes);
    Append32(b, dataBytes);
    Append16(b, static_cast<std::uint16_t>(name.size()));
    Append16(b, 0);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

}  // namespace

std::vector<Shape> DocShapes()
{
    constexpr std::string_view kSentence = "Sed ut perspiciatis unde omnis iste natus error sit voluptatem.\r";
    // A picture record of the PNG kind whose length keeps the next one in
    // the same sector: every 8 bytes a record to step over.
    Bytes signatures;
    signatures.insert(signatures.end(), {0x00, 0x6E, 0x1E, 0xF0});
    Append32(signatures, 8);
    return {
        {"text", Text(kSentence)},
        {"utf16 text", Utf16(kSentence)},
        {"all cell marks", Bytes{0x07}},
        {"cells of one char", Text("x\x07")},
        {"rows of one cell", Text("x\x07\x07")},
        {"all anchors", Bytes{0x01}},
        {"all signatures", signatures},
    };
}

std::vector<Shape> PackageShapes()
{
    Bytes entry = LocalHeader(0, "word/document.xml", 16);
    entry.resize(entry.size() + 16, 'd');
    Bytes tiny = LocalHeader(0, "a", 1);
    tiny.push_back('d');
    return {
        {"entries", entry},
        {"tiny entries", tiny},
        {"descriptor headers", LocalHeader(0x0008, "a", 0)},
        {"all PK", Text("PK")},
        {"all local signatures", Text("PK\x03\x04")},
        {"all directory signatures", Text("PK\x01\x02")},
    };
}

Bytes Repeat(const Bytes& pattern, std::size_t size)
{
    Bytes out(size);
    for (std::size_t at = 0; at < size; at += pattern.size())
        std::copy_n(pattern.begin(), std::min(pattern.size(), size - at), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

Bytes DocImage(const Bytes& body, bool byteText)
{
    constexpr std::size_t kTextStart = 0x600;
    // Behind the text: its end mark's zeros and the sectors Word keeps
    // after it.
    constexpr std::size_t kBehind = 5 * 512;
    Bytes image(kTextStart + body.size() + kBehind, 0);
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), image.begin());
    Put16(image, 24, 0x3E);  // minor version
    Put16(image, 26, 3);     // major version
    Put16(image, 28, 0xFFFE);
    Put16(image, 30, 9);  // 512-byte sectors
    Put16(image, 512, 0xA5EC);        // the FIB's magic
    Put16(image, 512 + 0x20, 14);     // csw
    Put16(image, 512 + 0x3E, 22);     // cslw
    Put32(image, 512 + 0x4C, byteText ? static_cast<std::uint32_t>(body.size()) : 0);  // ccpText
    std::copy(body.begin(), body.end(), image.begin() + kTextStart);
    return image;
}

}  // namespace scaling
