// PROVISIONAL until platform/TempFolder lands: the private per-user folder
// ($TMPDIR, else /tmp, + /quorvel-<uid>), created with mode 0700 and refused
// unless it is a real folder owned by the user.
#include "job/WorkFiles.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace workfiles {

std::filesystem::path WorkFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = (tmp && *tmp) ? tmp : "/tmp";
    const auto folder = base / ("quorvel-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0077) != 0)
        return {};
    return folder;
}

}  // namespace workfiles
