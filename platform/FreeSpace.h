// Free space for the user on the file system that holds a folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Bytes an unprivileged user may still write on the file system of folder
// (f_bavail * f_frsize). 0 when the folder cannot be queried, so a failed
// query always reads as "not enough space".
std::uint64_t FreeBytes(const std::filesystem::path& folder);

}  // namespace platform
