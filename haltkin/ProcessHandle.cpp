/*
 * Opens a process as a killable handle: Open tries a pidfd first, returns null when the process is
 * already gone, and otherwise falls back to a handle that sends SIGKILL by process id.
 */
#include "haltkin/ProcessHandle.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace haltkin {

namespace {

class PidfdHandle : public ProcessHandle {
public:
    explicit PidfdHandle(int pidfd) : m_pidfd(pidfd) {}
    ~PidfdHandle() override { ::close(m_pidfd); }
    PidfdHandle(const PidfdHandle&) = delete;
    PidfdHandle& operator=(const PidfdHandle&) = delete;

    bool Terminate() override
    {
        return ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0u) == 0;
    }

private:
    int m_pidfd;
};

class PidHandle : public ProcessHandle {
public:
    explicit PidHandle(pid_t pid) : m_pid(pid) {}
    bool Terminate() override { return ::kill(m_pid, SIGKILL) == 0; }

private:
    pid_t m_pid;
};

}  // namespace

// Any failure other than ESRCH leads to the process-id handle rather than null, such as a kernel
// without pidfd_open or a refusal.
std::unique_ptr<ProcessHandle> PidfdProcessOpener::Open(pid_t pid)
{
    const long fd = ::syscall(SYS_pidfd_open, pid, 0u);
    if (fd >= 0)
        return std::make_unique<PidfdHandle>(static_cast<int>(fd));
    if (errno == ESRCH)
        return nullptr;
    return std::make_unique<PidHandle>(pid);
}

}  // namespace haltkin
