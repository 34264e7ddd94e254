// The first four bytes of the OfficeArt picture records (BLIPs) in which Word
// keeps pictures: the record's version/instance word and its type word as
// they stand in the file, read as one big-endian value. The text recovery
// uses them to step over picture data, which is never text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace wordfile {

inline constexpr std::array<std::uint32_t, 16> kPictureRecordSignatures = {
    0x006E1EF0, 0x106E1EF0,  // PNG
    0x206E1DF0, 0x306E1DF0,  // JPEG
    0xA0461DF0, 0xB0461DF0,  // JPEG (CMYK)
    0x406E29F0, 0x506E29F0,  // TIFF
    0x807A1FF0, 0x907A1FF0,  // DIB
    0x403D1AF0, 0x503D1AF0,  // EMF
    0x60211BF0, 0x70211BF0,  // WMF
    0x20541CF0, 0x30541CF0,  // PICT
};

constexpr bool IsPictureRecordSignature(std::uint32_t firstBytes)
{
    return std::find(kPictureRecordSignatures.begin(), kPictureRecordSignatures.end(), firstBytes)
        != kPictureRecordSignatures.end();
}

}  // namespace wordfile
