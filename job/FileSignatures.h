// How the worker tells the two document kinds apart by content alone.
#pragma once

#include "docengine/ReadInt.h"

// The smallest file the job accepts: five 512-byte sectors.
inline constexpr std::int64_t kMinimumDocumentSize = 2560;

// True when the Word file information block identifier (the bytes EC A5)
// starts the first sector after the compound header (offset 512) or the
// third (offset 1536).
bool HasWordSignature(ByteImage image);

// True when the compound file's own directory names a WordDocument stream
// under its root, wherever that stream lies and whatever state it is in:
// fast-saved files, files saved by other programs and Word 6/95 files keep
// no Word 97 FIB at 512, and a damaged one may still be read by the office.
// Other compound files (a workbook, a presentation) name no such stream.
bool DirectoryNamesWordDocument(ByteImage image);

// True when the compound header is destroyed (a first block the disk could
// not read) but the FAT and the directory it would have led to are found,
// and that directory names a WordDocument stream: a header written anew
// leads to the document even where its FIB went with the header.
bool HeaderlessDirectoryNamesWordDocument(ByteImage image);

// True when a Word 97 FIB whose counts fit the file starts one of the
// image's 512-byte sectors: a binary document whose compound header is
// destroyed still holds its FIB where WordDocument starts.
bool HoldsWordFib(ByteImage image);

// True when the image starts with a ZIP local file header (50 4B 03 04).
bool StartsWithZipLocalHeader(ByteImage image);

// How far into a file a package is looked for. Packages come with foreign
// bytes in front of them: a mail or transfer header (a few hundred bytes to
// a few KiB), the rest of a disk block when a file carver started early, a
// self-extractor stub (tens to hundreds of KiB). 1 MiB covers all of them
// and is read in well under a millisecond.
inline constexpr std::uint64_t kPackageSearchLimit = 1024 * 1024;

// The offset of the first plausible ZIP local file header (signature, a
// method a package uses, a name of printable characters inside the file)
// that starts within the first kPackageSearchLimit bytes; -1 when none does.
std::int64_t FindPackageStart(ByteImage image);
