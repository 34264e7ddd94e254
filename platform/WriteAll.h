// Writing a whole buffer to a descriptor: write(2) may write less than it
// was given (a signal, a pipe, a full disk on the way), and a caller that
// took one call for all would leave a file short without knowing.
#pragma once

#include <cstddef>

namespace platform {

// Writes all size bytes, resuming after short writes and interruptions;
// false at the first error (errno tells which).
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform
