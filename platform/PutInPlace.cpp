#include "platform/PutInPlace.h"

#include <cerrno>
#include <cstdio>  // renameat2

#include <fcntl.h>
#include <unistd.h>

namespace platform {

int PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target, bool replace)
{
    if (replace)
        return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails just as surely on
    // a name that is taken.
    if (::link(temporary.c_str(), target.c_str()) != 0)
        return errno;
    ::unlink(temporary.c_str());
    return 0;
}

}  // namespace platform
