// Child processes started by the haltkin tests. Every child is reaped before
// the owning object goes, so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace haltkintest {

struct Account {
    bool nobody = false;  // run as user and group 65534 (needs root)
};

class ChildProcesses {
public:
    ChildProcesses() = default;
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts `program` with `args` (argv[0] first) and returns once the
    // program has replaced the child, so its names are already in /proc.
    pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& args, Account account = {});

    // Waits until the child has exited without reaping it: it stays a zombie.
    void WaitUntilZombie(pid_t pid);

    // Waits for the child and returns its wait status.
    int Wait(pid_t pid);

    // Sends SIGTERM and reaps the child. Returns the signal that ended it
    // (SIGKILL when something killed it earlier, SIGTERM when it was still
    // running), 0 when it had exited by itself.
    int TerminateAndReap(pid_t pid);

private:
    void Forget(pid_t pid);
    std::vector<pid_t> m_children;
};

}  // namespace haltkintest
