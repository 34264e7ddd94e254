/*
 * Starts, waits for and reaps child processes for the tests, keeping each started pid in
 * m_children until a wait reaps it. Start forks; the child drops to user and group 65534 if asked
 * and runs the program, while the parent learns through a close-on-exec pipe whether exec
 * succeeded. Wait and TerminateAndReap reap a child and drop it from the list, WaitUntilZombie
 * leaves it listed, and the destructor kills and reaps whatever is still listed.
 */
#include "ChildProcesses.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace haltkintest {

namespace {

constexpr uid_t kNobody = 65534;

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void RunChild(const char* program, char* const* argv, Account account, int reportFd)
{
    if (account.nobody) {
        // Groups are cleared and the group set before setuid, since once the user id leaves root
        // the group calls would fail; any failure sends errno to the parent and exits 127 without
        // running the program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            const int error = errno;
            (void)!::write(reportFd, &error, sizeof error);
            ::_exit(127);
        }
    }
    ::execv(program, argv);
    // execv returns only on failure, so reaching here always reports errno as a failed start.
    const int error = errno;
    (void)!::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

int WaitStatus(pid_t pid, int flags)
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, flags);
    } while (r < 0 && errno == EINTR);
    // Interrupted waits are retried; any other result than the pid itself throws.
    if (r != pid)
        throw std::runtime_error("waitpid failed: " + std::string(std::strerror(errno)));
    return status;
}

}  // namespace

ChildProcesses::~ChildProcesses()
{
    for (const pid_t pid : m_children) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

pid_t ChildProcesses::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                            Account account)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The write end closes on a successful exec; anything read from it is the
    // errno of a failed start.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(program.c_str(), argv.data(), account, report[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw std::runtime_error("fork failed");
    }
    m_children.push_back(pid);

    // The parent has closed its copy of the write end, so read sees end of file (0) once exec
    // closes the child's copy, and a positive count only when the child wrote its errno.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        // The failed child is reaped and forgotten before throwing, so the destructor never
        // signals a pid already reaped.
        Wait(pid);
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    }
    return pid;
}

void ChildProcesses::WaitUntilZombie(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the exited child waitable, so a later Wait or TerminateAndReap still reaps
    // it.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitid failed");
    }
}

int ChildProcesses::Wait(pid_t pid)
{
    const int status = WaitStatus(pid, 0);
    Forget(pid);
    return status;
}

int ChildProcesses::TerminateAndReap(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const int status = Wait(pid);
    // A child that exited by itself gives 0 whatever its exit code was.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void ChildProcesses::Forget(pid_t pid)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), pid), m_children.end());
}

}  // namespace haltkintest
