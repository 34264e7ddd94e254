/*
 * Takes an exclusive, non-blocking flock on a lock file. It tries the runtime folder first and
 * uses the private folder only when that file cannot be opened. On success the descriptor is never
 * closed, so the lock lasts until the process exits.
 */
#include "cli/InstanceLock.h"

#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The descriptor stays open, and so locked, for the life of the process.
std::optional<bool> TryLock(const std::filesystem::path& folder)
{
    const auto file = folder / "Quorvel.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(fd);
    return false;
}

}  // namespace

bool AcquireInstanceLock(const std::filesystem::path& privateFolder)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        // A file that opened but is locked by another process ends the search with false; only a
        // failed open falls through to the private folder.
        if (const auto locked = TryLock(runtime))
            return *locked;
    }
    return TryLock(privateFolder).value_or(false);
}
