/*
 * Opens the salvage's work files through raw POSIX calls, each returning an invalid UniqueFd on
 * failure.
 */
#include "docxengine/WorkFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace docx {

UniqueFd OpenExistingForReading(const std::filesystem::path& file, std::uint64_t& size)
{
    // O_NONBLOCK keeps open from waiting on a FIFO at this path, which the S_ISREG test then
    // rejects. O_NOFOLLOW makes open fail when the last path component is a symbolic link.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return UniqueFd();
    size = static_cast<std::uint64_t>(info.st_size);
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

UniqueFd CreateNewFile(const std::filesystem::path& file)
{
    return UniqueFd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

UniqueFd CreateAnonymousFile(const std::filesystem::path& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Only these errno values mean the folder cannot hold an unnamed file. Any other failure is
    // returned as the invalid descriptor.
    if (fd.IsOpen() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a fresh name, removed at once.
    std::string pattern = (folder / "quorvel-work-XXXXXX").string();
    // mkostemp fills in the XXXXXX and creates the file exclusively. Unlinking it right away
    // leaves the open descriptor as the file's only reference.
    fd = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.IsOpen())
        ::unlink(pattern.c_str());
    return fd;
}

}  // namespace docx
