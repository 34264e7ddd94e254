#include "word/office/OfficeTempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace office {

namespace {

bool IsPrivateFolder(const std::filesystem::path& folder)
{
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::filesystem::path PrivateTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp && *tmp) ? tmp : "/tmp";
    std::filesystem::path folder = base / ("quorvel-" + std::to_string(getuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? folder : std::filesystem::path{};
}

std::string UniqueName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return prefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random() & 0xFFFFFFFFu);
}

std::filesystem::path MakePrivateFolder(const std::string& prefix)
{
    const auto parent = PrivateTempFolder();
    if (parent.empty())
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto folder = parent / UniqueName(prefix);
        if (mkdir(folder.c_str(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

}  // namespace office
