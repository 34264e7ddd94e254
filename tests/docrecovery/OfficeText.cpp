#include "OfficeText.h"

#include <cerrno>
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

bool ConvertToText(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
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
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace docrecoverytest
