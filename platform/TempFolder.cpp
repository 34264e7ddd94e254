#include "platform/TempFolder.h"

#include <cerrno>
#include <csignal>
#include <mutex>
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

namespace {

constexpr const char* kRunPrefix = "run-";

std::mutex& RunFolderLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

PrivateFolder RunFolder()
{
    const PrivateFolder parent = PrivateTempFolder();
    if (!parent)
        return parent;
    const std::filesystem::path folder = parent.path / (kRunPrefix + std::to_string(::getpid()));
    std::lock_guard guard(RunFolderLock());
    // Inside the private folder nobody else can put anything, so a plain
    // mkdir is enough; an existing one is this process's own.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Refuse(folder, std::string("cannot be created: ") + std::strerror(errno));
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Refuse(folder, "is not a folder");
    return PrivateFolder{folder, {}};
}

void RemoveRunFolder()
{
    const PrivateFolder parent = PrivateTempFolder();
    if (!parent)
        return;
    std::lock_guard guard(RunFolderLock());
    std::error_code ignored;
    std::filesystem::remove_all(parent.path / (kRunPrefix + std::to_string(::getpid())), ignored);
}

void RemoveDeadRunFolders()
{
    const PrivateFolder parent = PrivateTempFolder();
    if (!parent)
        return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent.path, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kRunPrefix))
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + std::strlen(kRunPrefix), &end, 10);
        if (!end || *end != '\0' || pid <= 0)
            continue;
        // A process of another user with the same number answers EPERM:
        // alive, and left alone.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

UniqueFd CreateWorkFile(const std::filesystem::path& file)
{
    return UniqueFd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace platform
