// The save step shared by the wizard's save page and quorvel-cli: room at
// the destination, copy, then the temporary result is deleted. The copy is
// written beside the target and put in its place only when complete, so a
// copy that fails leaves the temporary result where it is and an earlier
// file of the target's name as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

enum class SaveStatus {
    Saved,
    NoResult,        // the temporary result cannot be read
    NotEnoughSpace,  // the destination has less room than the result needs
    TargetExists,    // and replacing was not asked for
    IsDamagedFile,   // the destination is the damaged file itself
    CopyFailed,      // the temporary result stays in place
};

struct SaveOutcome {
    SaveStatus status = SaveStatus::CopyFailed;
    std::string reason;  // the system's words for a failed copy
};

struct SaveRequest {
    std::filesystem::path source;       // the temporary result
    std::filesystem::path target;       // where the copy goes
    std::filesystem::path damagedFile;  // never to be written
    bool replaceExisting = false;
};

// Free bytes available to the user in folder; 0 when that cannot be told.
using FreeSpaceQuery = std::function<std::uintmax_t(const std::filesystem::path& folder)>;
std::uintmax_t FreeBytesIn(const std::filesystem::path& folder);

SaveOutcome SaveRepairedDocument(const SaveRequest& request, const FreeSpaceQuery& freeBytes = FreeBytesIn);
