#include "haltkin/KillPass.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "haltkin/NameMatch.h"
#include "haltkin/ProcessNames.h"
#include "haltkin/ProcessOwner.h"

namespace haltkin {

namespace {

// Process folders are the purely numeric entries of /proc.
std::optional<pid_t> ProcessIdOf(const std::string& entryName)
{
    if (entryName.empty() || !std::all_of(entryName.begin(), entryName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    pid_t pid = 0;
    const char* end = entryName.data() + entryName.size();
    const auto [ptr, ec] = std::from_chars(entryName.data(), end, pid);
    if (ec != std::errc() || ptr != end || pid <= 0)
        return std::nullopt;
    return pid;
}

void TerminateWithRetry(ProcessHandle& process)
{
    if (!process.Terminate())
        process.Terminate();
}

void VisitProcess(const TargetList& targets, const std::filesystem::path& processDir, pid_t pid, uid_t user,
                  ProcessOpener& opener)
{
    // Held before the owner and the names are read: if the process ends and
    // its id is reused meanwhile, the signal goes nowhere instead of to the
    // newcomer.
    const std::unique_ptr<ProcessHandle> process = opener.Open(pid);
    if (!process)
        return;
    if (RealUserOf(processDir) != user)
        return;
    if (FirstMatchingTarget(ReadProcessNames(processDir), targets))
        TerminateWithRetry(*process);
}

}  // namespace

bool RunKillPass(const TargetList& targets, const std::filesystem::path& procRoot, pid_t selfPid, uid_t user,
                 ProcessOpener& opener)
{
    std::error_code ec;
    std::filesystem::directory_iterator entry(procRoot, ec);
    if (ec)
        return false;

    // A listing that breaks off midway ends the pass where it stands.
    bool sawProcess = false;
    for (const std::filesystem::directory_iterator end; entry != end && !ec; entry.increment(ec)) {
        const std::optional<pid_t> pid = ProcessIdOf(entry->path().filename().string());
        if (!pid)
            continue;
        sawProcess = true;
        if (*pid != selfPid)
            VisitProcess(targets, entry->path(), *pid, user, opener);
    }
    return sawProcess;
}

bool RunSystemKillPass(const TargetList& targets)
{
    PidfdProcessOpener opener;
    return RunKillPass(targets, "/proc", ::getpid(), ::getuid(), opener);
}

}  // namespace haltkin
