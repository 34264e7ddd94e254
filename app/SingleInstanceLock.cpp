#include "app/SingleInstanceLock.h"

#include "platform/TempFolder.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace app {

std::filesystem::path SingleInstanceLockFile()
{
    const platform::PrivateFolder temp = platform::PrivateTempFolder();
    if (!temp)
        return {};
    return temp.path / "Quorvel.lock";
}

LockOutcome SingleInstanceLock::Acquire(const std::filesystem::path& lockFile)
{
    m_fd.Reset();
    if (lockFile.empty())
        return LockOutcome::Failed;
    // Close-on-exec: an office we start must not inherit the lock and keep it
    // after we are gone.
    platform::UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return LockOutcome::Failed;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? LockOutcome::AlreadyRunning : LockOutcome::Failed;
    m_fd = std::move(fd);
    return LockOutcome::Acquired;
}

}  // namespace app
