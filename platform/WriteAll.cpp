/*
 * Writes a whole buffer to a descriptor by repeating write(2), and builds a fresh owner-only work
 * file on top of that. The old entry is removed first, the file is created exclusively without
 * following links, and a file that could not be fully written is deleted.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, p, size);
        if (done < 0 && errno == EINTR)
            continue;
        // A zero return with bytes still left also counts as failure, so the loop cannot spin
        // without progress.
        if (done <= 0)
            return false;
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool WriteWorkFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    std::error_code ec;
    std::filesystem::remove(file, ec);  // removes a link itself, not its target
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // close runs even after a failed write, so the descriptor is released either way, and a
    // failing close fails the whole write.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        std::filesystem::remove(file, ec);
    return ok;
}

}  // namespace platform
