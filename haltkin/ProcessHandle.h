// Holding and ending one process.
#pragma once

#include <sys/types.h>

#include <memory>

namespace haltkin {

// A process held from before its names are read until it is ended, so that a
// process id reused in between is never hit.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    // Sends SIGKILL; false when the signal could not be sent.
    virtual bool Terminate() = 0;
};

class ProcessOpener {
public:
    virtual ~ProcessOpener() = default;
    // Null when the process no longer exists.
    virtual std::unique_ptr<ProcessHandle> Open(pid_t pid) = 0;
};

// Holds processes through pidfds. Where the kernel offers none (too old, or
// refused by a sandbox) it falls back to the process id.
class PidfdProcessOpener : public ProcessOpener {
public:
    std::unique_ptr<ProcessHandle> Open(pid_t pid) override;
};

}  // namespace haltkin
