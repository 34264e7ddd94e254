/*
 * Resolves the /proc/self/exe link to its folder, falling back to the working directory when the
 * link cannot be read.
 */
#include "platform/ProgramFolder.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace platform
