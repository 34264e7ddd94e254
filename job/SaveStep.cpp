#include "job/SaveStep.h"

#include "platform/FreeSpace.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

std::uintmax_t FreeBytesIn(const std::filesystem::path& folder) { return platform::FreeBytes(folder); }

namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Copies the bytes into a file made the way the user's programs make files
// (their umask decides its mode), not with the private mode of the work
// file. Nothing on success, else the reason.
std::optional<std::string> CopyContents(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return std::string("the repaired document cannot be read");
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return std::string(errno ? std::strerror(errno) : "the file cannot be created");
    std::array<char, 65536> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        errno = 0;
        if (!out.write(chunk.data(), in.gcount()))
            return std::string(errno ? std::strerror(errno) : "the file cannot be written");
    }
    errno = 0;
    out.close();
    if (!out || in.bad())
        return std::string(errno ? std::strerror(errno) : "the file cannot be written");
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

    const bool existedBefore = std::filesystem::exists(request.target, ec);
    if (const auto reason = CopyContents(request.source, request.target)) {
        if (!existedBefore)
            std::filesystem::remove(request.target, ec);  // no half-written copy
        return {SaveStatus::CopyFailed, *reason};
    }
    std::filesystem::remove(request.source, ec);
    return {SaveStatus::Saved, {}};
}
