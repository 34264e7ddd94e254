// One Quorvel per user, the wizard or quorvel-cli: they clear and write the
// same work files in the private temporary folder, so the lock, an flock on
// "Quorvel.lock", lives beside those files, whatever else the session has
// (a run from cron or ssh has no runtime folder; the desktop's has). It is
// held for the life of the process and goes with the process however it
// ends, so a crash never leaves a stale lock behind.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>

namespace app {

enum class LockOutcome {
    Acquired,
    AlreadyRunning,  // another process holds the lock
    Failed,          // the lock file cannot be made or locked
};

// "Quorvel.lock" in the private temporary folder; empty when that cannot be
// used.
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
