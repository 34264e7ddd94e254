// Reads a compound file back with an independent reader (Python's olefile,
// in its strict mode) so the writer is never judged by its own parser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct OleContents {
    bool opened = false;        // the reader accepted the file without a defect
    std::string treeVerdict;    // "ok", or what is wrong with the directory tree
    std::map<std::string, std::vector<std::uint8_t>> streams;  // root streams by name
};

// workDir receives the reader's output files.
OleContents ReadWithOlefile(const std::filesystem::path& file, const std::filesystem::path& workDir);

// Where a root stream of a compound file lies, as its own tables say.
struct StreamPlacement {
    bool found = false;
    std::uint64_t size = 0;
    bool inMiniStream = false;
    std::uint64_t fileOffset = 0;  // of its first sector, when not in the mini stream
    bool contiguous = false;       // its sectors follow one another in the file
};
StreamPlacement PlaceOfStream(const std::filesystem::path& file, const std::string& name,
                              const std::filesystem::path& workDir);

}  // namespace testsupport
