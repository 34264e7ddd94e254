/*
 * Prepares one office profile for each executable and copies it for every start. PreparedProfile
 * returns the cached folder when its ready marker exists. Otherwise it builds the profile in a
 * staging folder: it runs the office until it is initialised, records the version as seen through
 * a session, adds the marker and renames the folder into place. NewPrivateProfile copies that
 * folder into a fresh private one and removes the marker from the copy.
 */
#include "word/office/OfficeProfile.h"

#include "word/office/FileUrl.h"
#include "word/office/OfficeProcess.h"
#include "word/office/OfficeSession.h"
#include "word/office/OfficeTempFolder.h"

#include <functional>
#include <system_error>

namespace office {

namespace {

// The office leaves with this code after it has set up a fresh profile and
// wants to be started again.
constexpr int kRestartRequested = 81;

const char* const kReadyMarker = ".quorvel-prepared";

// The name depends on the executable's path and its modification time, so a replaced executable
// gets a new prepared profile.
std::filesystem::path TemplateFolderFor(const std::filesystem::path& executable)
{
    const auto parent = PrivateTempFolder();
    if (parent.empty())
        return {};
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(executable, ec).time_since_epoch().count();
    const auto key = std::hash<std::string>{}("seen|" + executable.string() + "|" + std::to_string(stamp));
    return parent / ("office-profile-" + std::to_string(key));
}

bool RunUntilInitialised(const std::filesystem::path& executable, const std::filesystem::path& profile,
                         std::chrono::steady_clock::time_point deadline)
{
    const OUString url = FileUrl(profile);
    if (url.isEmpty())
        return false;
    const std::vector<std::string> args{
        "--headless", "--invisible", "--norestore", "--nolockcheck", "--nologo", "--terminate_after_init",
        "-env:UserInstallation=" + ToUtf8(url),
    };
    // Up to three runs. An exit with the restart code leads to another run on the same profile,
    // exit 0 ends preparation successfully, and any other code, a timeout or a failed start gives
    // up.
    for (int run = 0; run < 3; ++run) {
        auto process = OfficeProcess::Start(executable, args);
        if (!process)
            return false;
        // Each run gets only what is left of the shared deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !process->WaitForExit(left))
            return false;  // the destructor kills it
        const auto code = process->ExitCode();
        if (code == 0)
            return true;
        if (code != kRestartRequested)
            return false;
    }
    return false;
}

bool MarkVersionSeen(const std::filesystem::path& executable, const std::filesystem::path& profile)
{
    std::shared_ptr<OfficeSession> session;
    // Started with ownsProfile false, so closing the session leaves the staging folder in place.
    if (Failed(OfficeSession::StartOn(executable, profile, false, session)))
        return false;
    // The version is written into the staging profile and committed before the office is closed.
    const bool marked = !Failed(session->MarkVersionSeen());
    session->Close();
    return marked;
}

}  // namespace

std::filesystem::path PreparedProfile(const std::filesystem::path& executable, std::chrono::milliseconds limit)
{
    const auto folder = TemplateFolderFor(executable);
    if (folder.empty())
        return {};
    std::error_code ec;
    // The marker is created last, just before the rename, so its presence means preparation
    // finished.
    if (std::filesystem::exists(folder / kReadyMarker, ec))
        return folder;

    const auto staging = MakePrivateFolder("profile-staging-");
    if (staging.empty())
        return {};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Any failure removes the staging folder and returns an empty path.
    if (!RunUntilInitialised(executable, staging, deadline) || !MarkVersionSeen(executable, staging)) {
        std::filesystem::remove_all(staging, ec);
        return {};
    }
    std::filesystem::create_directory(staging / kReadyMarker, ec);
    // Another process may have prepared one at the same time: the first
    // rename wins and the other copy is thrown away.
    std::filesystem::rename(staging, folder, ec);
    // The rename fails when the target already exists as a non-empty folder, such as one renamed
    // in by a concurrent preparer; this copy is then deleted.
    if (ec)
        std::filesystem::remove_all(staging, ec);
    // Checked again rather than trusting the rename, because the folder in place may be another
    // process's.
    return std::filesystem::exists(folder / kReadyMarker, ec) ? folder : std::filesystem::path{};
}

std::filesystem::path NewPrivateProfile(const std::filesystem::path& prepared)
{
    const auto folder = MakePrivateFolder("office-");
    // Without a prepared profile the empty private folder is returned, and the office sets itself
    // up in it.
    if (folder.empty() || prepared.empty())
        return folder;
    std::error_code ec;
    std::filesystem::copy(prepared, folder, std::filesystem::copy_options::recursive, ec);
    // Removed so that a private copy never looks like a prepared template.
    std::filesystem::remove(folder / kReadyMarker, ec);
    return folder;
}

}  // namespace office
