// The work files of the package salvage, opened without following symbolic
// links: the package copy is only read, the rebuilt package is always a new
// file, and the directory records that do not fit in memory go to a file
// without a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

namespace docx {

using UniqueFd = platform::UniqueFd;

// An existing regular file, read-only; invalid when missing, not a regular
// file, a symbolic link or unreadable. size receives its size.
UniqueFd OpenExistingForReading(const std::filesystem::path& file, std::uint64_t& size);

// A file that does not exist yet, created for reading and writing with mode
// 0600; invalid when anything (a link included) already has that name.
UniqueFd CreateNewFile(const std::filesystem::path& file);

// A file without a name in folder, for reading and writing, that goes away
// when it is closed; invalid when folder cannot hold one.
UniqueFd CreateAnonymousFile(const std::filesystem::path& folder);

using platform::WriteAll;

}  // namespace docx
