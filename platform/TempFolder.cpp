#include "platform/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

PrivateFolder Refuse(const std::filesystem::path& folder, const std::string& why)
{
    return PrivateFolder{{}, "the temporary folder " + folder.string() + " " + why};
}

std::string OctalMode(mode_t mode)
{
    std::ostringstream text;
    text << std::oct << (mode & 07777);
    return text.str();
}

}  // namespace

std::filesystem::path TempBase()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir && std::filesystem::path(tmpdir).is_absolute())
        return tmpdir;
    return "/tmp";
}

PrivateFolder PrivateTempFolder()
{
    return PrivateFolderUnder(TempBase());
}

PrivateFolder PrivateFolderUnder(const std::filesystem::path& base)
{
    const uid_t uid = ::geteuid();
    const std::filesystem::path folder = base / ("quorvel-" + std::to_string(uid));

    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the sticky shared folder keeps
        // anyone else from putting something in its place meanwhile.
        ::chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        return Refuse(folder, std::string("cannot be created: ") + std::strerror(errno));
    }

    // Checked through a descriptor of the folder itself, so what is checked
    // is what is used: O_NOFOLLOW refuses a symbolic link put in its place.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int openError = errno;
        struct stat link{};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Refuse(folder, "is a symbolic link");
        if (openError == ENOTDIR)
            return Refuse(folder, "is not a folder");
        return Refuse(folder, std::string("cannot be opened: ") + std::strerror(openError));
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0)
        return Refuse(folder, std::string("cannot be examined: ") + std::strerror(errno));
    if (st.st_uid != uid)
        return Refuse(folder, "belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(uid));
    if ((st.st_mode & 077) != 0)
        return Refuse(folder, "is open to other users (mode " + OctalMode(st.st_mode) + ", 700 needed)");
    if ((st.st_mode & 0700) != 0700)
        return Refuse(folder, "is not fully usable by its owner (mode " + OctalMode(st.st_mode) + ", 700 needed)");
    return PrivateFolder{folder, {}};
}

UniqueFd CreateWorkFile(const std::filesystem::path& file)
{
    return UniqueFd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace platform
