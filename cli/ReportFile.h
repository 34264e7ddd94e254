// Where the --report lines go: standard output, or a file that appears
// whole at the end of the run. The file is written beside its place under
// a temporary name and renamed there when the run ends, so a report that
// replaces an earlier one (only with --force) never leaves half of either.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>

class ReportFile {
public:
    // path: the report file, "-" for out, or nothing for no report.
    ReportFile(std::optional<std::filesystem::path> path, std::ostream& out, bool force);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens the temporary file; the reason when it cannot be.
    std::optional<std::string> Open();
    void Write(const std::string& line);
    // Puts the report in its place; the reason when it cannot be.
    std::optional<std::string> Commit();

    bool ToStandardOutput() const { return m_path && *m_path == "-"; }

private:
    std::optional<std::filesystem::path> m_path;
    std::ostream& m_out;
    const bool m_force;
    std::filesystem::path m_temporary;
    platform::UniqueFd m_fd;
    int m_writeError = 0;
};

// A usage error of the report's path, or nothing: the report may not be one
// of the files to repair (the same file, by device and inode) nor the -o
// file, and an existing file is replaced only with force.
std::optional<std::string> CheckReportPath(const std::filesystem::path& report,
                                           std::span<const std::filesystem::path> inputs,
                                           const std::optional<std::filesystem::path>& outputFile, bool force);
