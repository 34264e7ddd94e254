/*
 * Makes and tidies uniquely named folders under the private temporary folder; RemoveLeftovers
 * reads back the process id that UniqueName puts after the prefix to find folders whose process is
 * gone.
 */
#include "word/office/OfficeTempFolder.h"

#include "platform/TempFolder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <random>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace office {

std::filesystem::path PrivateTempFolder()
{
    // the program's one private folder, with its rules (mode 0700, owned by
    // the user, no symbolic link)
    const auto folder = platform::PrivateTempFolder();
    return folder ? folder.path : std::filesystem::path{};
}

std::string UniqueName(const std::string& prefix)
{
    // The counter is shared across threads and the generator is per thread.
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
    // mkdir reports EEXIST on a name clash, so up to 16 names are tried; any other error gives an
    // empty path.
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
            // Only one to nine digits count as a pid, which keeps stol in range.
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t owner = static_cast<pid_t>(std::stol(digits));
            // A folder is kept while the pid is ours, alive, or not ours to signal: only ESRCH
            // from kill with signal 0 removes it.
            if (owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH) {
                std::error_code removeError;
                std::filesystem::remove_all(entry.path(), removeError);
            }
        }
    }
}

}  // namespace office
