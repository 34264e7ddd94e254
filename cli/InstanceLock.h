// One Quorvel at a time for a user: the wizard and quorvel-cli clear and
// write the same work files in the private temporary folder, so a second
// one must not start while another runs. The lock is an flock on
// "Quorvel.lock" in $XDG_RUNTIME_DIR, else in the private temporary folder,
// held until the process ends.
#pragma once

#include <filesystem>

// False when another process holds the lock (or no lock file can be made).
bool AcquireInstanceLock(const std::filesystem::path& privateFolder);
