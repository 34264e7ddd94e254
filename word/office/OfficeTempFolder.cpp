#include "word/office/OfficeTempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <random>
#include <system_error>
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

void RemoveLeftovers(const std::vector<std::string>& prefixes)
{
    const auto parent = PrivateTempFolder();
    if (parent.empty())
        return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
        const auto name = entry.path().filename().string();
        for (const auto& prefix : prefixes) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            // <prefix><pid>-<counter>-<random>
            const auto digits = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t owner = static_cast<pid_t>(std::stol(digits));
            if (owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH) {
                std::error_code removeError;
                std::filesystem::remove_all(entry.path(), removeError);
            }
        }
    }
}

}  // namespace office
