// Checks of the fixed structures of a binary Word document, read straight
// from the damaged image by position: the compound-file header, the File
// Information Block at file offset 512 and the region where the text lies.
// The document's own allocation tables are never consulted; every read is
// bounds-checked, and a read that falls outside the image fails the check.
#pragma once

#include <cstdint>

#include "docengine/DocEngineFlags.h"
#include "docengine/ReadInt.h"
#include "docengine/WordHeaderInfo.h"

namespace wordfile {
// Word writes its streams in 512-byte sectors; sector n starts at n * 512.
inline constexpr std::uint64_t kSectorBytes = 512;
// Where the engine expects the File Information Block.
inline constexpr std::uint64_t kFibOffset = 512;
// The FIB fields the engine passes to CheckFib.
inline constexpr std::uint64_t kCswOffset = kFibOffset + 0x20;
inline constexpr std::uint64_t kCslwOffset = kFibOffset + 0x3E;
// Sector numbers of the two places where the text can start.
inline constexpr std::uint32_t kTextSectorNear = 3;  // file offset 0x600
inline constexpr std::uint32_t kTextSectorFar = 5;   // file offset 0xA00
}  // namespace wordfile

// 1 when the image starts with a compound-file header of the kind Word
// writes (signature, minor version 0x3E or 0x3B, sector shift 9 or 6);
// then header.minorVersion and fileInfo.sectorSize are filled. 0 otherwise,
// and nothing is stored.
int CheckCompoundHeader(ByteImage image, WordHeaderInfo& header, DamagedFileInfo& fileInfo);

// 1 when the FIB has the Word 97 shape (csw 14, cslw 22) and its eight
// story counts never add up to more than the image's size; fills
// info.mainTextBytes and info.textBytes (in bytes: doubled when
// byteChars is false). Sets flags.hasHeaderPicture when the header story
// holds a drawn-object anchor (0x08): the story is read from
// TextStartSector's offset plus ccpText + ccpFtn characters, ccpHdd
// characters long, and cut at the end of the image. 0 otherwise.
int CheckFib(WordHeaderInfo& info, ByteImage image, std::uint64_t cswOffset, std::uint64_t cslwOffset,
             bool byteChars, DocEngineFlags& flags);

// The sector where the text starts: 5 when the byte at 0x600 is 0, else 3
// (also when the image is too short to hold that byte).
std::uint32_t TextStartSector(ByteImage image);

// True when the text region starting at sector textStartSector holds
// 8-bit text of info.textBytes bytes: the 4 bytes behind it are
// 0D 00 00 00 or 00 00 00 00, with at least four sectors of file behind.
bool ConfirmTextEnd(const WordHeaderInfo& info, ByteImage image, std::uint32_t textStartSector);
