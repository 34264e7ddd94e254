// The first four bytes of the OfficeArt picture records (BLIPs) in which Word
// keeps pictures: the record's version/instance word and its type word as
// they stand in the file, read as one big-endian value. The text recovery
// uses them to step over picture data, which is never text; the picture
// recovery uses them to find the pictures, with the extension each kind is
// written under and the bytes between the 8-byte record header and the
// picture data (one or two 16-byte ids and a 1-byte tag for raster pictures;
// the ids and a 34-byte metafile header for metafiles).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wordfile {

struct PictureRecordKind {
    std::uint32_t signature;
    std::string_view extension;  // upper case, without the dot
    std::uint32_t headerBytes;   // between the record header and the picture data
    // Metafiles and device-independent bitmaps: their record data is not a
    // file a word processor loads as it stands, so they are never placed.
    bool metafileGroup;
};

inline constexpr std::array<PictureRecordKind, 16> kPictureRecordKinds = {{
    {0x006E1EF0, "PNG", 17, false}, {0x106E1EF0, "PNG", 33, false},
    {0x206E1DF0, "JPG", 17, false}, {0x306E1DF0, "JPG", 33, false},
    {0xA0461DF0, "JPG", 17, false}, {0xB0461DF0, "JPG", 33, false},  // CMYK
    {0x406E29F0, "TIF", 17, false}, {0x506E29F0, "TIF", 33, false},
    {0x807A1FF0, "DIB", 17, true},  {0x907A1FF0, "DIB", 33, true},
    {0x403D1AF0, "EMF", 50, true},  {0x503D1AF0, "EMF", 66, true},
    {0x60211BF0, "WMF", 50, true},  {0x70211BF0, "WMF", 66, true},
    {0x20541CF0, "PIC", 50, true},  {0x30541CF0, "PIC", 66, true},
}};

static_assert(std::all_of(kPictureRecordKinds.begin(), kPictureRecordKinds.end(),
                             [](const PictureRecordKind& kind) { return (kind.signature & 0xFF) == 0xF0; }),
              "every picture record type is 0xF0xx");

inline constexpr std::array<std::uint32_t, 16> kPictureRecordSignatures = [] {
    std::array<std::uint32_t, 16> signatures{};
    for (std::size_t i = 0; i < kPictureRecordKinds.size(); ++i)
        signatures[i] = kPictureRecordKinds[i].signature;
    return signatures;
}();

// Tested at every position of a sector by the text recovery: the low byte
// (the record type's F0, asserted above) rules most positions out at once.
constexpr bool IsPictureRecordSignature(std::uint32_t firstBytes)
{
    return (firstBytes & 0xFF) == 0xF0
        && std::find(kPictureRecordSignatures.begin(), kPictureRecordSignatures.end(), firstBytes)
        != kPictureRecordSignatures.end();
}

constexpr std::optional<PictureRecordKind> PictureRecordKindOf(std::uint32_t firstBytes)
{
    for (const PictureRecordKind& kind : kPictureRecordKinds)
        if (kind.signature == firstBytes)
            return kind;
    return std::nullopt;
}

}  // namespace wordfile
