// The private per-user temporary folder where the office profiles and the
// private copies of opened documents live.
#pragma once

#include <filesystem>
#include <string>

namespace office {

// $TMPDIR (else /tmp) + "/quorvel-<uid>", created with mode 0700 and refused
// unless it is a real folder owned by the user. Empty when it cannot be had.
std::filesystem::path PrivateTempFolder();

// A new, empty folder with mode 0700 inside the private temporary folder,
// named after the prefix and a unique suffix. Empty on failure.
std::filesystem::path MakePrivateFolder(const std::string& prefix);

// A name that no other office of ours uses at the same time: the process id,
// a counter and random bits.
std::string UniqueName(const std::string& prefix);

}  // namespace office
