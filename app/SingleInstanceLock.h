// One Quorvel per user: a lock on "Quorvel.lock" held for the life of the
// process. The lock goes with the process however it ends, so a crash never
// leaves a stale lock behind.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>

namespace app {

enum class LockOutcome {
    Acquired,
    AlreadyRunning,  // another process holds the lock
    Failed,          // the lock file cannot be made or locked
};

// "Quorvel.lock" in $XDG_RUNTIME_DIR when that names a folder, else in the
// private temporary folder; empty when neither can be used.
std::filesystem::path SingleInstanceLockFile();

class SingleInstanceLock {
public:
    // Locks lockFile without waiting. Once acquired the lock is kept until
    // this object goes.
    LockOutcome Acquire(const std::filesystem::path& lockFile);
    bool Held() const { return m_fd.IsOpen(); }

private:
    platform::UniqueFd m_fd;
};

}  // namespace app
