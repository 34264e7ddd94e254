/*
 * Asks statvfs about the folder's file system and multiplies available blocks by fragment size;
 * any failure yields zero.
 */
#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace platform {

std::uint64_t FreeBytes(const std::filesystem::path& folder)
{
    struct statvfs fs{};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

}  // namespace platform
