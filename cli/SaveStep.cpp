/*
 * Moves a finished repaired file from its source to the chosen target by copying it and then
 * removing the source. It first refuses a target that is the damaged file itself, a target that
 * exists when replaceExisting is off, and a folder without room for the file. The result is a
 * SaveStatus, with a reason text for a missing source or a failed copy.
 */
#include "cli/SaveStep.h"

#include "platform/FreeSpace.h"

#include <system_error>

std::uintmax_t FreeBytesIn(const std::filesystem::path& folder) { return platform::FreeBytes(folder); }

namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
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
    // equivalent reports an error when the target does not exist yet, which counts as not the same
    // file.
    if (SameFile(request.target, request.damagedFile))
        return {SaveStatus::IsDamagedFile, {}};
    // symlink_status makes a dangling symlink at the target count as existing.
    if (!request.replaceExisting && std::filesystem::exists(std::filesystem::symlink_status(request.target, ec)))
        return {SaveStatus::TargetExists, {}};
    // For example, a 100-byte file with exactly 100 free bytes is accepted.
    if (size > freeBytes(FolderOf(request.target)))  // exactly as much room is enough
        return {SaveStatus::NotEnoughSpace, {}};

    const auto options = request.replaceExisting ? std::filesystem::copy_options::overwrite_existing
                                                 : std::filesystem::copy_options::none;
    const bool existedBefore = std::filesystem::exists(request.target, ec);
    if (!std::filesystem::copy_file(request.source, request.target, options, ec) || ec) {
        const auto reason = ec ? ec.message() : std::string("the copy was not made");
        // The target is removed only if this copy created it; a file that was there before is left
        // in place.
        if (!existedBefore)
            std::filesystem::remove(request.target, ec);  // no half-written copy
        return {SaveStatus::CopyFailed, reason};
    }
    // A failure to remove the source is ignored and the save still counts.
    std::filesystem::remove(request.source, ec);
    return {SaveStatus::Saved, {}};
}
