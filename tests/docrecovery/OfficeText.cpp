#include "OfficeText.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace docrecoverytest {

std::filesystem::path OfficeProgram()
{
    std::error_code error;
    if (const char* chosen = std::getenv("QUORVEL_OFFICE"); chosen && std::filesystem::exists(chosen, error))
        return chosen;
    for (const char* candidate : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (std::filesystem::exists(candidate, error))
            return candidate;
    return {};
}

namespace {

bool ConvertOnce(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                 const std::filesystem::path& profileFolder)
{
    std::vector<std::string> args = {OfficeProgram().string(),
                                     "--headless",
                                     "--norestore",
                                     "-env:UserInstallation=file://" + profileFolder.string(),
                                     "--convert-to",
                                     "txt:Text (encoded):UTF8",
                                     "--outdir",
                                     outFolder.string()};
    for (const auto& file : files)
        args.push_back(file.string());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that a stuck office is ended with every
    // process it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    // A damaged file can keep the office busy for ever. A run that has
    // written no new text for a long while is ended: the batch then goes on
    // behind the file it was stuck on, as after a crash. Laying out some
    // damaged documents takes the office minutes; the bound leaves them
    // those.
    constexpr auto kStuck = std::chrono::seconds(600);
    auto written = [&] {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& file : files)
            count += std::filesystem::exists(outFolder / (file.stem().string() + ".txt"), error) ? 1 : 0;
        return count;
    };
    std::size_t seen = written();
    auto progressAt = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t now = written();
        if (now != seen) {
            seen = now;
            progressAt = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - progressAt > kStuck) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// One office run converts the files in order; a file that makes it die
// would cost every file behind it. The office then starts again with the
// files after the one it died on.
bool ConvertBatch(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                  const std::filesystem::path& profileFolder)
{
    std::vector<std::filesystem::path> left = files;
    int fruitless = 0;  // runs in a row that converted nothing: an office that cannot start
    for (;;) {
        if (left.empty() || ConvertOnce(left, outFolder, profileFolder))
            return true;
        auto converted = [&](const std::filesystem::path& file) {
            std::error_code error;
            return std::filesystem::exists(outFolder / (file.stem().string() + ".txt"), error);
        };
        auto dead = std::find_if(left.begin(), left.end(), [&](const auto& f) { return !converted(f); });
        if (dead == left.end())
            return false;
        fruitless = dead == left.begin() ? fruitless + 1 : 0;
        if (fruitless == 3)
            return false;
        std::vector<std::filesystem::path> rest;
        for (auto it = dead + 1; it != left.end(); ++it)
            if (!converted(*it))
                rest.push_back(*it);
        left = std::move(rest);
    }
}

bool ConvertToText(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                   const std::filesystem::path& profileFolder)
{
    // The office stops taking files from one command line after some 250
    // of them, and says nothing: the files go in batches well below that.
    constexpr std::size_t kBatch = 100;
    bool ok = true;
    for (std::size_t at = 0; at < files.size(); at += kBatch) {
        const auto end = files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), at + kBatch));
        ok = ConvertBatch({files.begin() + static_cast<std::ptrdiff_t>(at), end}, outFolder, profileFolder) && ok;
    }
    return ok;
}

}  // namespace docrecoverytest
