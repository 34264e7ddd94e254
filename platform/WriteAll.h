// Writing a whole buffer to a descriptor: write(2) may write less than it
// was given (a signal, a pipe, a full disk on the way), and a caller that
// took one call for all would leave a file short without knowing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

// Writes all size bytes, resuming after short writes and interruptions;
// false at the first error (errno tells which).
bool WriteAll(int fd, const void* data, std::size_t size);

// Writes bytes as file, replacing an older file of that name; a symbolic
// link in its place is replaced, never followed. The file is readable by
// its owner only. False when it cannot be written completely (nothing is
// left behind then).
bool WriteWorkFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace platform
