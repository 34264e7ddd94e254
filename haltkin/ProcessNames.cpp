/*
 * Reads the two names a process is matched by: the first line of comm, and the last path part of
 * the exe link with the kernel's deleted mark removed. Either part that cannot be read comes back
 * empty.
 */
#include "haltkin/ProcessNames.h"

#include <fstream>
#include <system_error>

namespace haltkin {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string ReadTaskName(const std::filesystem::path& processDir)
{
    std::ifstream in(processDir / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string ReadExeName(const std::filesystem::path& processDir)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(processDir / "exe", ec);
    return ec ? std::string() : ExeFileName(target.native());
}

}  // namespace

std::string_view StripDeletedMark(std::string_view linkText)
{
    if (linkText.ends_with(kDeletedMark))
        linkText.remove_suffix(kDeletedMark.size());
    return linkText;
}

// For "/opt/x/tool (deleted)" the mark is removed, rfind finds the last slash, and "tool" is
// returned. Text without any slash is returned whole.
std::string ExeFileName(std::string_view linkText)
{
    const std::string_view path = StripDeletedMark(linkText);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

ProcessNames ReadProcessNames(const std::filesystem::path& processDir)
{
    return ProcessNames{ReadTaskName(processDir), ReadExeName(processDir)};
}

}  // namespace haltkin
