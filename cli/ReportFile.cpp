/*
 * Checks a report path before a run, then writes report lines either straight to the given stream
 * or to a mkstemp file beside the report. Commit puts that file in its place. The calls are
 * expected in the order Open, any number of Write, then Commit. A write error is kept and makes
 * Commit return a failure message. The destructor unlinks the temporary file whenever Commit did
 * not clear its name.
 */
#include "cli/ReportFile.h"

#include "platform/PutInPlace.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

}  // namespace

std::optional<std::string> CheckReportPath(const std::filesystem::path& report,
                                           std::span<const std::filesystem::path> inputs,
                                           const std::optional<std::filesystem::path>& outputFile, bool force)
{
    if (report == "-")
        return std::nullopt;
    const std::string named = "the report " + report.string();
    struct stat reportInfo {};
    const bool exists = ::stat(report.c_str(), &reportInfo) == 0;
    if (outputFile) {
        std::error_code ec;
        const auto a = std::filesystem::absolute(report, ec).lexically_normal();
        const auto b = std::filesystem::absolute(*outputFile, ec).lexically_normal();
        // Both paths are made absolute and normalised as written, with no symlink resolved, so the
        // same name is caught even when neither file exists yet; errors from absolute are not
        // checked.
        if (a == b)
            return named + " is the file given with -o";
    }
    if (!exists)
        return std::nullopt;
    if (S_ISDIR(reportInfo.st_mode))
        return named + " is a folder";
    // An input that cannot be stat'ed is skipped, not treated as a clash.
    for (const auto& input : inputs) {
        struct stat inputInfo {};
        if (::stat(input.c_str(), &inputInfo) == 0 && SameFile(reportInfo, inputInfo))
            return named + " is one of the files to repair (" + input.string() + ")";
    }
    if (!force)
        return report.string() + " already exists; use --force to replace it";
    return std::nullopt;
}

ReportFile::ReportFile(std::optional<std::filesystem::path> path, std::ostream& out, bool force)
    : m_path(std::move(path)), m_out(out), m_force(force)
{
}

ReportFile::~ReportFile()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

std::optional<std::string> ReportFile::Open()
{
    if (!m_path || ToStandardOutput())
        return std::nullopt;
    // For example, a report "out/r.jsonl" gives the pattern "out/.r.jsonl.XXXXXX", which lies in
    // the report's own folder, and a bare name uses ".".
    std::string pattern = (FolderOf(*m_path) / ("." + m_path->filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return "cannot write the report " + m_path->string() + ": " + std::strerror(errno);
    m_fd.Reset(fd);
    m_temporary = pattern;
    // Made the way the user's programs make files: the umask decides.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::nullopt;
}

void ReportFile::Write(const std::string& line)
{
    if (!m_path)
        return;
    if (ToStandardOutput()) {
        m_out << line << "\n" << std::flush;
        return;
    }
    const std::string text = line + "\n";
    // Once a write fails, no further line is written, so m_writeError keeps the first errno.
    if (m_fd && m_writeError == 0 && !platform::WriteAll(m_fd.Get(), text.data(), text.size()))
        m_writeError = errno;
}

std::optional<std::string> ReportFile::Commit()
{
    if (!m_path || ToStandardOutput() || m_temporary.empty())
        return std::nullopt;
    const std::string failed = "cannot write the report " + m_path->string() + ": ";
    // fsync runs only if every write succeeded, and a close failure is recorded only when nothing
    // failed before it.
    if (m_writeError == 0 && ::fsync(m_fd.Get()) != 0)
        m_writeError = errno;
    if (::close(m_fd.Release()) != 0 && m_writeError == 0)
        m_writeError = errno;
    if (m_writeError != 0)
        return failed + std::strerror(m_writeError);
    // Without --force the report never replaces a file, not even one that
    // appeared during the run.
    if (const int error = platform::PutInPlace(m_temporary, *m_path, m_force); error != 0) {
        // EEXIST comes back only without force, after CheckReportPath had found no file there at
        // the start.
        if (error == EEXIST)
            return m_path->string() + " appeared during the run; the report was not written over it";
        return failed + std::strerror(error);
    }
    // A cleared name stops the destructor from unlinking the report's old temporary name once it
    // is in place.
    m_temporary.clear();
    return std::nullopt;
}
