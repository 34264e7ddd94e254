// Runs an outside program for a test: an argument vector, no shell, its
// standard output into a file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Exit status of the program, or -1 when it could not be started or did not
// exit normally. stdoutFile empty: its output is discarded.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& stdoutFile = {});

}  // namespace testsupport
