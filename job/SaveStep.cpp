#include "job/SaveStep.h"

#include "docxengine/WorkFile.h"
#include "platform/FreeSpace.h"
#include "platform/PutInPlace.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::uintmax_t FreeBytesIn(const std::filesystem::path& folder) { return platform::FreeBytes(folder); }

namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Copies the bytes into a new file beside the target, made the way the
// user's programs make files (their umask decides its mode, not the
// private mode of the work file; a file it replaces keeps its own), and
// only when every byte is on the disk puts it in the target's place. A copy
// that fails (a full disk, an I/O error, a medium pulled out) leaves an
// earlier file of that name as it was. Nothing on success, else the reason.
std::optional<std::string> CopyContents(const std::filesystem::path& source, const std::filesystem::path& target,
                                        bool replace, bool& targetTaken)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return std::string("the repaired document cannot be read");
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::string(std::strerror(errno));
    const std::filesystem::path temporary = pattern;
    auto fail = [&](int error) {
        ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::string(error ? std::strerror(error) : "the file cannot be written");
    };
    struct stat existing {};
    mode_t mode = 0666;
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    std::array<char, 65536> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        if (!docx::WriteAll(fd, chunk.data(), static_cast<std::size_t>(in.gcount())))
            return fail(errno);
    }
    if (in.bad())
        return fail(EIO);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::string(std::strerror(error));
    }
    if (const int error = platform::PutInPlace(temporary, target, replace); error != 0) {
        targetTaken = error == EEXIST;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

std::filesystem::path FolderOf(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

SaveOutcome SaveRepairedDocument(const SaveRequest& request, const FreeSpaceQuery& freeBytes)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(request.source, ec);
    if (ec)
        return {SaveStatus::NoResult, ec.message()};
    if (SameFile(request.target, request.damagedFile))
        return {SaveStatus::IsDamagedFile, {}};
    if (!request.replaceExisting && std::filesystem::exists(std::filesystem::symlink_status(request.target, ec)))
        return {SaveStatus::TargetExists, {}};
    if (size > freeBytes(FolderOf(request.target)))  // exactly as much room is enough
        return {SaveStatus::NotEnoughSpace, {}};

    bool targetTaken = false;
    if (const auto reason = CopyContents(request.source, request.target, request.replaceExisting, targetTaken))
        return {targetTaken ? SaveStatus::TargetExists : SaveStatus::CopyFailed, *reason};
    std::filesystem::remove(request.source, ec);
    return {SaveStatus::Saved, {}};
}
