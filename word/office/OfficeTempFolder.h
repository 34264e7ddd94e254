// The private per-user temporary folder where the office profiles and the
// private copies of opened documents live.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace office {

// The program's private temporary folder ($TMPDIR, else /tmp, +
// "/quorvel-<uid>", mode 0700, owned by the user, never a symbolic link).
// Empty when it cannot be had.
std::filesystem::path PrivateTempFolder();

// A new, empty folder with mode 0700 inside the private temporary folder,
// named after the prefix and a unique suffix. Empty on failure.
std::filesystem::path MakePrivateFolder(const std::string& prefix);

// A name that no other office of ours uses at the same time: the process id,
// a counter and random bits.
std::string UniqueName(const std::string& prefix);

// Removes what ended programs left behind in the private temporary folder:
// folders made by MakePrivateFolder with one of the prefixes whose process
// is gone (a program killed before it could tidy up).
void RemoveLeftovers(const std::vector<std::string>& prefixes);

}  // namespace office
