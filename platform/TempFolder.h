// The user's private temporary folder: $TMPDIR (else /tmp) + "/quorvel-<uid>".
// Every work file of a repair lives there. Because /tmp is shared by every
// user, the folder is used only when it is a real folder (not a symbolic
// link), owned by this user and closed to everyone else (mode 0700), and
// work files are never created through a symbolic link.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>

namespace platform {

struct PrivateFolder {
    std::filesystem::path path;  // the folder; empty when refused
    std::string refusal;         // why the folder cannot be used; empty when it can
    explicit operator bool() const { return refusal.empty() && !path.empty(); }
};

// $TMPDIR when it names an absolute folder, else /tmp.
std::filesystem::path TempBase();

// "quorvel-<uid>" under TempBase(), created when missing.
PrivateFolder PrivateTempFolder();

// "quorvel-<uid>" under base, created when missing.
PrivateFolder PrivateFolderUnder(const std::filesystem::path& base);

// The folder this process repairs in: "run-<pid>" inside the private
// temporary folder, created on first use (mode 0700). Each program of the
// user that repairs (the wizard, every quorvel-cli) has its own, so that
// they run side by side without touching each other's work files.
PrivateFolder RunFolder();

// Removes this process's run folder with everything in it; the next
// RunFolder() makes a fresh one.
void RemoveRunFolder();

// Removes the run folders whose process has ended: a run killed before it
// could tidy up leaves its work files, the user's document among them.
void RemoveDeadRunFolders();

// Creates file (or empties it) for writing, mode 0600. Fails (invalid
// descriptor, errno ELOOP) when file is a symbolic link.
UniqueFd CreateWorkFile(const std::filesystem::path& file);

}  // namespace platform
