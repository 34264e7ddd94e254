// A second opinion on a rebuilt package from a ZIP reader we did not write
// (Python's zipfile), started without a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace docxtest {

struct ProgramResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

ProgramResult RunProgram(const std::vector<std::string>& argv);

// Damage done to an original package: the file cut to `length` bytes and
// the byte ranges [first, second) overwritten.
struct Damage {
    std::uint64_t length = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};

// Compares the rebuilt package with the intact original. Every original
// entry whose local entry (header, data and descriptor) lies before the cut
// and outside every damaged range must be in the rebuilt package with the
// same content (beside, perhaps, entries of the same name found inside
// other entries' data). With exact, the rebuilt package must also hold no other
// entry and pass zipfile's CRC test. Prints one line per problem; "OK" and
// exit code 0 when there is none.
ProgramResult CompareWithOriginal(const std::filesystem::path& original,
                                  const std::filesystem::path& rebuilt, const Damage& damage, bool exact);

// The rebuilt package's entry names and CRC test result, one per line.
ProgramResult ListPackage(const std::filesystem::path& package);

}  // namespace docxtest
