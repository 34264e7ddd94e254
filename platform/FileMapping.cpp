/*
 * Opens a file read-only, refuses it while a writer holds it, and maps it privately.
 * ReadOnlyFileMapping keeps the descriptor, the image and the size together, so that Close unmaps
 * what Open mapped; MapReadOnly and UnmapReadOnly are the bare pair, and both reject a zero length
 * or one beyond size_t.
 */
#include "platform/FileMapping.h"

#include "platform/ReadableImage.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace platform {

WriterCheck CheckForWriters(int fd)
{
    // The lease is given back at once; only whether it was granted matters.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return WriterCheck::NoWriter;
    }
    // EAGAIN means a writer holds the file; any other error (not the owner, no lease support)
    // gives CannotTell.
    return errno == EAGAIN ? WriterCheck::HeldForWriting : WriterCheck::CannotTell;
}

UniqueFd OpenForSharedRead(const std::filesystem::path& file)
{
    // O_NONBLOCK keeps a named pipe from hanging the open; it has no effect
    // on a regular file, which is all that is ever mapped.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return fd;
    if (CheckForWriters(fd.Get()) == WriterCheck::HeldForWriting) {
        fd.Reset();
        // Set after Reset, so closing the descriptor cannot overwrite it.
        errno = ETXTBSY;
        return fd;
    }
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

const std::uint8_t* MapReadOnly(int fd, std::uint64_t length)
{
    if (length == 0 || length > std::numeric_limits<std::size_t>::max())
        return nullptr;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(view);
}

bool UnmapReadOnly(const std::uint8_t* image, std::uint64_t length)
{
    if (!image || length == 0 || length > std::numeric_limits<std::size_t>::max())
        return false;
    return ::munmap(const_cast<std::uint8_t*>(image), static_cast<std::size_t>(length)) == 0;
}

ReadOnlyFileMapping::~ReadOnlyFileMapping()
{
    Close();
}

bool ReadOnlyFileMapping::Open(const std::filesystem::path& file)
{
    Close();
    UniqueFd fd = OpenForSharedRead(file);
    struct stat st{};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint8_t* image = MapReadableImage(fd.Get(), size).data;
    if (!image)
        return false;
    // The members are set only after mapping succeeded, so a failed Open leaves the object as
    // empty as the Close above left it.
    m_fd = std::move(fd);
    m_image = image;
    m_size = size;
    return true;
}

void ReadOnlyFileMapping::Close()
{
    if (m_image)
        UnmapReadOnly(m_image, m_size);
    m_image = nullptr;
    m_size = 0;
    m_fd.Reset();
}

}  // namespace platform
