// One walk over the process list that ends every process on the target list.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "haltkin/ProcessHandle.h"
#include "haltkin/TargetNames.h"

namespace haltkin {

// Walks `procRoot` once, in listing order. Each process is held, and when its
// real user is `user` its names are read and, at the first target it
// matches, it is ended (one retry when that fails). `selfPid` is never
// ended, nor a process of another user, whatever the caller may signal.
// Failures are silent. Returns false when the process list could not be read
// or held no process at all.
bool RunKillPass(const TargetList& targets, const std::filesystem::path& procRoot, pid_t selfPid, uid_t user,
                 ProcessOpener& opener);

// The pass over this system's /proc, sparing the calling process and the
// processes of every other user than the one who runs it.
bool RunSystemKillPass(const TargetList& targets);

}  // namespace haltkin
