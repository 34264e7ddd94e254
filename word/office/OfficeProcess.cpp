/*
 * Starts office child processes and tracks each one by its pid. Start makes a private temporary
 * folder, then has the single long-lived SpawnThread run ForkAndExec, so that every child's death
 * signal is tied to that thread. The OfficeProcess it returns owns both the pid and the folder.
 * Running, ExitCode, Signal and Kill all go through ReapLocked under the object's mutex, which
 * collects the exit status once and latches m_reaped, so a reaped pid is never signalled again.
 * The destructor kills, reaps and removes the folder.
 */
#include "word/office/OfficeProcess.h"

#include "word/office/OfficeTempFolder.h"

#include <string_view>
#include <system_error>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace office {

namespace {

// PR_SET_PDEATHSIG fires when the thread that forked the child ends, not the
// process. Every office is therefore forked from one thread that lives as
// long as the program, whichever thread asks for the start.
class SpawnThread {
public:
    static SpawnThread& Instance()
    {
        static SpawnThread* instance = new SpawnThread;  // never destroyed: the thread must outlive every child
        return *instance;
    }

    // Hands one job at a time to the spawn thread and blocks until it has run: a second caller
    // waits on m_idle until m_job is cleared, so jobs never overlap. Because Run returns only
    // after the job has run, the caller's lambda may capture its locals by reference.
    pid_t Run(std::function<pid_t()> spawn)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_job; });
        m_job = std::move(spawn);
        // Cleared before waking the thread, so Loop's predicate sees a new job and not the last
        // finished one.
        m_done = false;
        m_wake.notify_all();
        m_finished.wait(lock, [this] { return m_done; });
        m_job = nullptr;
        m_idle.notify_all();
        return m_result;
    }

private:
    SpawnThread()
    {
        std::thread([this] { Loop(); }).detach();
    }

    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_job && !m_done; });
            m_result = m_job();
            m_done = true;
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished, m_idle;
    std::function<pid_t()> m_job;
    bool m_done = true;
    pid_t m_result = -1;
};

pid_t ForkAndExec(const std::vector<std::string>& argv, const std::filesystem::path& tempFolder)
{
    // Everything the child needs is prepared before fork: only
    // async-signal-safe calls happen between fork and exec.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The office makes a folder of its own in $TMPDIR ("lu…tmp") and leaves
    // it there when it is killed: it gets a temporary folder that goes with it.
    std::vector<std::string> environment;
    // Every inherited variable is copied, except an existing TMPDIR when a private folder is
    // given; that one is replaced by the entry added next.
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).substr(0, 7) != "TMPDIR=" || tempFolder.empty())
            environment.emplace_back(*entry);
    if (!tempFolder.empty())
        environment.push_back("TMPDIR=" + tempFolder.string());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Opened before fork, because open is prepared work. O_CLOEXEC keeps this descriptor out of
    // the executed office; the dup2 copies on the standard streams do not carry the flag.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Remembered so the child can tell whether its parent changed before the death signal was
    // armed.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);  // we died before the death signal was armed
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        sigset_t none;
        sigemptyset(&none);
        // The child inherits the forking thread's signal mask; it is emptied so the office starts
        // with no signals blocked.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(args[0], args.data(), envp.data());
        // Reached only when execve fails.
        _exit(127);
    }
    if (devNull >= 0)
        close(devNull);
    return pid;
}

}  // namespace

std::unique_ptr<OfficeProcess> OfficeProcess::Start(const std::filesystem::path& executable,
                                                    const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto tempFolder = MakePrivateFolder(kTempFolderPrefix);
    const pid_t pid = SpawnThread::Instance().Run([&] { return ForkAndExec(argv, tempFolder); });
    // No child was made: the folder made for it is removed here, since no object will own it.
    if (pid <= 0) {
        std::error_code ec;
        if (!tempFolder.empty())
            std::filesystem::remove_all(tempFolder, ec);
        return nullptr;
    }
    auto process = std::unique_ptr<OfficeProcess>(new OfficeProcess(pid));
    process->m_tempFolder = std::move(tempFolder);
    return process;
}

OfficeProcess::~OfficeProcess()
{
    Kill();
    std::error_code ec;
    if (!m_tempFolder.empty())
        std::filesystem::remove_all(m_tempFolder, ec);
}

bool OfficeProcess::ReapLocked(bool block)
{
    if (m_reaped)
        return true;
    int status = 0;
    pid_t r;
    do {
        // Retried when a signal interrupts the wait.
        r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means there is no such child left to wait for, so the child is treated as ended with
    // status 0, which ExitCode then reports as exit code 0.
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        m_reaped = true;
        m_status = r == m_pid ? status : 0;
    }
    return m_reaped;
}

bool OfficeProcess::Running()
{
    std::lock_guard lock(m_mutex);
    return !ReapLocked(false);
}

std::optional<int> OfficeProcess::ExitCode()
{
    std::lock_guard lock(m_mutex);
    if (!ReapLocked(false) || !WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}

bool OfficeProcess::WaitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!Running())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polls every 20 ms, so the wait can overrun the limit by up to one poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void OfficeProcess::Signal(int signal)
{
    std::lock_guard lock(m_mutex);
    if (!ReapLocked(false))
        kill(m_pid, signal);
}

void OfficeProcess::Kill()
{
    std::lock_guard lock(m_mutex);
    if (ReapLocked(false))
        return;
    kill(m_pid, SIGKILL);
    // A blocking wait after SIGKILL, so the child has been reaped and its pid freed by the time
    // Kill returns.
    ReapLocked(true);
}

}  // namespace office
