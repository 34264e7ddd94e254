// Starts quorvel-cli as a separate process for the end-to-end tests, with
// its output captured in files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace clitest {

std::string ReadText(const std::filesystem::path& file);

// One run of a program: its arguments, extra environment and folder.
struct Launch {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::filesystem::path folder;  // empty: the test's own
};

struct Finished {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A started process whose standard output and error go to files in scratch;
// killed when the object goes before Wait().
class Running {
public:
    Running(const Launch& launch, const std::filesystem::path& scratch);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t Pid() const { return m_pid; }
    Finished Wait();

private:
    std::filesystem::path m_outFile, m_errFile;
    pid_t m_pid = -1;
};

}  // namespace clitest
