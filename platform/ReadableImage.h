// The memory image of a damaged file that can be read to its last byte
// even when the medium under it cannot.
//
// A mapped page that the kernel cannot fill, because a sector of a failing
// disk or card returns an I/O error or because the file has become shorter
// than its mapping, raises SIGBUS when it is touched, and the program dies.
// Damaged documents often come from exactly such media. So the file is read
// once through ordinary reads before its mapping is handed out; should any
// part refuse, the image becomes a private anonymous copy in which every
// byte that could be read is the file's and every byte that could not is
// zero, which the recovery engines treat like any other damage.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// Reads like pread(2). A seam, so that tests can play a failing medium.
using ReadAtFunction = ssize_t (*)(int fd, void* buffer, std::size_t length, off_t offset);

struct ReadableImage {
    const std::uint8_t* data = nullptr;  // length bytes, read-only; nullptr when it could not be made
    std::uint64_t unreadableBytes = 0;   // bytes that read as zero because the file refused them
    bool copied = false;                 // an anonymous copy, not the file's own mapping
};

// Maps length bytes of fd from offset 0, read-only and private, as
// MapReadOnly does, once every byte has been read successfully; otherwise
// builds the copy described above. Release the image with UnmapReadOnly
// and the same length, whichever kind it is. data is nullptr when length is
// 0, too large for the address space, or no memory can be had.
ReadableImage MapReadableImage(int fd, std::uint64_t length, ReadAtFunction readAt = ::pread);

}  // namespace platform
