// Whose a process is: the real user of /proc/<pid>/status, so that haltkin
// ends the processes of the user who runs it and no one else's, even when
// that user is root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace haltkin {

// The first of the four ids of a "Uid:" line ("Uid:\t1000\t1000\t1000\t1000").
std::optional<uid_t> RealUserOfStatusLine(std::string_view line);

// The real user of the process in processDir; none when its status cannot
// be read (the process is gone) or names none.
std::optional<uid_t> RealUserOf(const std::filesystem::path& processDir);

}  // namespace haltkin
