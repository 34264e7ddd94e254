// The bundled sample documents: a small Word 97 binary document and a small
// Open XML package, both written here from our own text, and the damage
// done to each so that ordinary readers refuse them while their content is
// still in the bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace samples {

using Bytes = std::vector<std::uint8_t>;

// A Word 97 document in Word's own layout: the WordDocument stream first, so
// its file information block is at offset 512 and its 8-bit text at 0x600,
// then the 1Table stream with the piece table. Written through the project's
// compound-file writer into scratch (a folder for one temporary file).
Bytes IntactDocument(const std::filesystem::path& scratch);

// A .docx package with stored (uncompressed) entries and its central
// directory.
Bytes IntactPackage();

// The directory sector and the first FAT sector wiped, as a crash during a
// save leaves them: the streams' bytes are still in place.
Bytes DamageDocument(Bytes document);

// Cut short inside its last entry: the central directory and the end record
// are gone.
Bytes DamagePackage(Bytes package);

}  // namespace samples
