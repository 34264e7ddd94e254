// One child process of ours (an office), known by its pid and reaped by us.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace office {

class OfficeProcess {
public:
    static constexpr const char* kTempFolderPrefix = "office-tmp-";

    // Starts the executable with the arguments (no shell). The child gets
    // SIGKILL when this program ends, so it never outlives it; its standard
    // streams go to /dev/null, its $TMPDIR is a private folder of its own
    // (kTempFolderPrefix), removed with this object. Null when it cannot be
    // started.
    static std::unique_ptr<OfficeProcess> Start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments);

    ~OfficeProcess();  // kills and reaps a child that still runs
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running();
    // The exit code once the child has ended normally; nullopt while it runs
    // or when a signal ended it.
    std::optional<int> ExitCode();
    // Waits up to the limit for the child to end on its own.
    bool WaitForExit(std::chrono::milliseconds limit);
    void Signal(int signal);
    // SIGKILL and reap.
    void Kill();

private:
    explicit OfficeProcess(pid_t pid) : m_pid(pid) {}
    bool ReapLocked(bool block);

    std::mutex m_mutex;
    pid_t m_pid;
    bool m_reaped = false;
    int m_status = 0;
    std::filesystem::path m_tempFolder;
};

}  // namespace office
