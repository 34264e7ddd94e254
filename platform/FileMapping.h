// Read-only access to a whole file as one memory image: the file is opened
// for reading only (and refused while another process writes to it, where
// Linux can tell), and mapped privately; copied only when the medium refuses
// part of it (see ReadableImage.h).
#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

enum class WriterCheck { NoWriter, HeldForWriting, CannotTell };

// Whether any process (this one included) has the file of fd open for
// writing. fd must be open read-only. Asks for a read lease, which the
// kernel grants only while nobody writes to the file, and gives it back at
// once. The lease needs the caller to own the file (or CAP_LEASE), and some
// file systems do not offer leases: then the answer is CannotTell.
WriterCheck CheckForWriters(int fd);

// Opens an existing file for reading only, with the sequential-read hint.
// Fails (invalid descriptor, errno set) when the file is missing or cannot
// be read, and with ETXTBSY when another process holds it open for writing.
// Opening never blocks, not even on a named pipe.
UniqueFd OpenForSharedRead(const std::filesystem::path& file);

// Maps length bytes of fd from offset 0, read-only and private. nullptr when
// length is 0, too large for the address space, or the mapping fails.
const std::uint8_t* MapReadOnly(int fd, std::uint64_t length);

// Unmaps what MapReadOnly returned. false when the kernel refuses.
bool UnmapReadOnly(const std::uint8_t* image, std::uint64_t length);

// The same, owned: a regular file mapped whole while the object lives.
class ReadOnlyFileMapping {
public:
    ReadOnlyFileMapping() = default;
    ~ReadOnlyFileMapping();
    ReadOnlyFileMapping(const ReadOnlyFileMapping&) = delete;
    ReadOnlyFileMapping& operator=(const ReadOnlyFileMapping&) = delete;

    // false when the file cannot be opened, is not a regular file, is empty
    // or cannot be mapped; the object is then empty. Parts the medium
    // refuses read as zero (MapReadableImage).
    bool Open(const std::filesystem::path& file);
    void Close();

    const std::uint8_t* Data() const { return m_image; }
    std::uint64_t Size() const { return m_size; }

private:
    UniqueFd m_fd;
    const std::uint8_t* m_image = nullptr;
    std::uint64_t m_size = 0;
};

}  // namespace platform
