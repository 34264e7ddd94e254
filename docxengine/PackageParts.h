// The parts of a package as the mending sees them: each either still the
// compressed bytes of an entry (copied as they are) or new content that
// replaces them. Reading and writing a package of such parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "docxengine/WorkFile.h"

namespace docx {

class WorkBudget;

struct PackagePart {
    std::string name;
    // The entry's bytes as found: method, CRC-32, sizes and compressed data
    // (a view into a mapped package).
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t uncompressedSize = 0;
    std::span<const std::uint8_t> compressed;
    // New content: written deflated in place of the bytes above.
    std::optional<std::string> content;
};

// A part name in lower case: part names compare without case.
std::string LowerName(std::string name);

// A read-only mapping of a whole file; empty when it cannot be mapped.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const std::uint8_t> Bytes() const { return {m_data, m_size}; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// The entries of a package with a sound directory (the rebuilt package the
// scan wrote), in directory order; nullopt when its end record or directory
// does not hold together or it needs ZIP64 (then it is left as it is).
std::optional<std::vector<PackagePart>> ReadPackageParts(std::span<const std::uint8_t> package);

// The uncompressed bytes of a part when they come out whole and match their
// CRC-32 (at most limit bytes); nullopt otherwise, and when work stops it.
std::optional<std::string> IntactContent(const PackagePart& part, std::size_t limit, WorkBudget* work = nullptr);

// True when the part inflates whole (read piece by piece, whatever its
// size) and matches its CRC-32 and size; false when work stops it.
bool PartIsIntact(const PackagePart& part, WorkBudget* work = nullptr);

struct Deflated {
    std::string bytes;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
};

// Content as a raw deflate stream, with its CRC-32 and size.
std::optional<Deflated> Deflate(const std::string& content);

// Mended parts written out as they are made: each part put here is
// deflated into a file beside the package and its content let go, so a
// mend holds one part's content at a time whatever the package holds. Once
// mapped, each part put refers to its bytes in that file, as the other
// parts refer to the scan's package; the file goes with this object.
class PartSpill {
public:
    explicit PartSpill(std::filesystem::path file);
    ~PartSpill();
    PartSpill(const PartSpill&) = delete;
    PartSpill& operator=(const PartSpill&) = delete;

    // False when the part keeps its content (it could not be written).
    bool Put(std::size_t index, PackagePart& part);
    // Maps the file and points every part put (by index) at its bytes.
    bool Map(std::vector<PackagePart>& parts);

private:
    struct Placed {
        std::size_t index, offset, size;
    };
    std::filesystem::path m_file;
    UniqueFd m_out;
    std::size_t m_size = 0;
    std::vector<Placed> m_placed;
    std::unique_ptr<MappedFile> m_mapping;
};

// Writes the parts as a new package (a file that must not exist yet).
// False when it cannot be written or would need ZIP64; then nothing is
// left behind.
bool WritePackage(const std::filesystem::path& file, const std::vector<PackagePart>& parts);

}  // namespace docx
