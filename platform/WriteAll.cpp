#include "platform/WriteAll.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, p, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace platform
