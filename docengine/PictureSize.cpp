/*
 * Reads a PNG, JPEG or TIFF picture's pixel size and resolution from its headers, and turns them
 * into a shown size in EMUs. ReadPixelSize picks the parser by the leading signature. Each parser
 * fills a PixelSize whose dpi stays 0 when the file gives no usable resolution. SizeShown then
 * falls back to 96 dpi and scales the result down to a width limit, keeping the aspect ratio.
 */
#include "docengine/PictureSize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pictures {

namespace {

// Turns pixels per metre into dots per inch: 3780 per metre × 0.0254 = 96.012 dpi.
constexpr double kMetresPerInch = 0.0254;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kDefaultDpi = 96;
constexpr std::int64_t kEmuPerInch = 914400;

bool StartsWith(ByteImage bytes, std::initializer_list<std::uint8_t> head)
{
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

std::optional<std::uint32_t> Be16(ByteImage b, std::uint64_t at) { return ReadInt(b, at, true, false); }
std::optional<std::uint32_t> Be32(ByteImage b, std::uint64_t at) { return ReadInt(b, at, true, true); }

std::optional<PixelSize> PngSize(ByteImage png)
{
    // The header chunk comes first; a resolution chunk, if any, before the
    // image data.
    constexpr std::uint64_t kIhdr = 8;
    if (Be32(png, kIhdr + 4) != 0x49484452u)  // "IHDR"
        return std::nullopt;
    // IHDR's data follows the 8-byte signature and the chunk's 4-byte length and type, so the
    // width is at byte 16 and the height at 20.
    const auto width = Be32(png, kIhdr + 8), height = Be32(png, kIhdr + 12);
    if (!width || !height)
        return std::nullopt;
    PixelSize size{*width, *height, 0, 0};
    for (std::uint64_t at = kIhdr; at + 8 <= png.size();) {
        const auto length = Be32(png, at), type = Be32(png, at + 4);
        if (!length || !type || *type == 0x49444154u || *type == 0x49454E44u)  // "IDAT", "IEND"
            break;
        if (*type == 0x70485973u && *length >= 9) {  // "pHYs"
            const auto x = Be32(png, at + 8), y = Be32(png, at + 12);
            // The unit byte follows the two 4-byte densities. Only 1 (per metre) is used; 0 gives
            // just an aspect ratio, so dpi stays 0.
            if (x && y && at + 16 < png.size() && png[static_cast<std::size_t>(at + 16)] == 1) {  // per metre
                size.dpiX = *x * kMetresPerInch;
                size.dpiY = *y * kMetresPerInch;
            }
            break;
        }
        // Each chunk adds 12 bytes around its data. A length running past the end only ends the
        // loop at its condition.
        at += 12 + std::uint64_t{*length};  // length, type, data, CRC
    }
    return size;
}

bool IsJpegFrameHeader(std::uint32_t marker)
{
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PixelSize> JpegSize(ByteImage jpeg)
{
    PixelSize size;
    for (std::uint64_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[static_cast<std::size_t>(at)] != 0xFF)
            return std::nullopt;
        const std::uint32_t marker = jpeg[static_cast<std::size_t>(at + 1)];
        // A marker may be padded with FF bytes. Stepping one byte reads the next FF pair as the
        // marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const auto length = Be16(jpeg, at + 2);
        // The segment length counts its own two bytes, so a value under 2 cannot be a real
        // segment.
        if (!length || *length < 2)
            return std::nullopt;
        if (marker == 0xE0 && Be32(jpeg, at + 4) == 0x4A464946u) {  // APP0 "JFIF"
            // The JFIF identifier takes bytes 4 to 8 and the version bytes 9 and 10. The units
            // byte is at 11 and the 16-bit densities are at 12 and 14.
            const std::uint64_t units = at + 11;
            const auto x = Be16(jpeg, units + 1), y = Be16(jpeg, units + 3);
            if (units < jpeg.size() && x && y && *x && *y) {
                const std::uint8_t unit = jpeg[static_cast<std::size_t>(units)];
                // Unit 1 is dots per inch and unit 2 dots per centimetre (150 per cm gives 381
                // dpi). Unit 0 gives only an aspect ratio, so dpi stays 0.
                const double perInch = unit == 1 ? 1 : unit == 2 ? kCentimetresPerInch : 0;
                size.dpiX = *x * perInch;
                size.dpiY = *y * perInch;
            }
        } else if (IsJpegFrameHeader(marker)) {
            // A frame header has a precision byte at 4, then a 16-bit height and a 16-bit width.
            // The first frame header found ends the search.
            const auto height = Be16(jpeg, at + 5), width = Be16(jpeg, at + 7);
            if (!height || !width)
                return std::nullopt;
            size.width = *width;
            size.height = *height;
            return size;
        } else if (marker == 0xDA) {  // the scan starts: no frame header came
            return std::nullopt;
        }
        at += 2 + std::uint64_t{*length};
    }
    return std::nullopt;
}

std::optional<PixelSize> TiffSize(ByteImage tiff)
{
    // 'M' (from "MM") means big-endian and 'I' little-endian. ReadPixelSize has already matched
    // the signature, so byte 0 exists.
    const bool big = tiff[0] == 'M';
    const auto u16 = [&](std::uint64_t at) { return ReadInt(tiff, at, big, false); };
    const auto u32 = [&](std::uint64_t at) { return ReadInt(tiff, at, big, true); };
    const auto ifd = u32(4);
    const auto entries = ifd ? u16(*ifd) : std::nullopt;
    if (!entries)
        return std::nullopt;
    PixelSize size;
    std::uint32_t unit = 2;  // inches unless the file says otherwise
    double resolution[2] = {0, 0};
    constexpr std::uint32_t kShort = 3, kLong = 4, kRational = 5;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        // The IFD is a 16-bit entry count followed by 12-byte entries: tag, type, a 4-byte count
        // and a 4-byte value field.
        const std::uint64_t entry = *ifd + 2 + 12 * std::uint64_t{i};
        const auto tag = u16(entry), type = u16(entry + 2);
        if (!tag || !type)
            return std::nullopt;
        std::uint32_t number = 0;
        // A SHORT value sits in the first two bytes of the value field, in the file's byte order.
        if (*type == kShort)
            number = u16(entry + 8).value_or(0);
        else if (*type == kLong)
            number = u32(entry + 8).value_or(0);
        switch (*tag) {
        case 256: size.width = number; break;   // ImageWidth
        case 257: size.height = number; break;  // ImageLength
        case 282:                                           // XResolution
        case 283:                                           // YResolution
            // A RATIONAL does not fit the value field, which holds the offset of its numerator and
            // denominator. Tag 282 fills resolution[0] and tag 283 fills resolution[1].
            if (*type == kRational)
                if (const auto at = u32(entry + 8))
                    if (const auto num = u32(*at), den = u32(*at + 4); num && den && *den)
                        resolution[*tag - 282] = static_cast<double>(*num) / *den;
            break;
        // Unit 2 is inches and 3 is centimetres. Unit 1 (no unit) gives perInch 0 below, so dpi
        // stays 0 and the default applies.
        case 296: unit = number ? number : 2; break;  // ResolutionUnit
        default: break;
        }
    }
    if (!size.width || !size.height)
        return std::nullopt;
    const double perInch = unit == 2 ? 1 : unit == 3 ? kCentimetresPerInch : 0;
    size.dpiX = resolution[0] * perInch;
    size.dpiY = resolution[1] * perInch;
    return size;
}

}  // namespace

std::optional<PixelSize> ReadPixelSize(ByteImage picture)
{
    std::optional<PixelSize> size;
    if (StartsWith(picture, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        size = PngSize(picture);
    else if (StartsWith(picture, {0xFF, 0xD8}))
        size = JpegSize(picture);
    else if (StartsWith(picture, {'I', 'I', 42, 0}) || StartsWith(picture, {'M', 'M', 0, 42}))
        size = TiffSize(picture);
    if (!size || size->width == 0 || size->height == 0)
        return std::nullopt;
    return size;
}

ShownSize SizeShown(const PixelSize& size, std::int64_t maxWidth)
{
    const double dpiX = size.dpiX > 0 ? size.dpiX : kDefaultDpi;
    const double dpiY = size.dpiY > 0 ? size.dpiY : kDefaultDpi;
    // Example: 1920 px at 96 dpi is 20 inches, or 18,288,000 EMU. With maxWidth 9,144,000 the
    // width becomes 9,144,000 and the height is halved.
    double width = size.width / dpiX * kEmuPerInch;
    double height = size.height / dpiY * kEmuPerInch;
    if (maxWidth > 0 && width > static_cast<double>(maxWidth)) {
        height = height * static_cast<double>(maxWidth) / width;
        width = static_cast<double>(maxWidth);
    }
    // Rounding never yields less than 1 EMU, so a tiny picture keeps a nonzero size.
    return {std::max<std::int64_t>(1, std::llround(width)), std::max<std::int64_t>(1, std::llround(height))};
}

}  // namespace pictures
