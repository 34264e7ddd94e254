/*
 * Starts the program under test as a child process and collects what it printed. The Running
 * constructor builds the child's environment and argument list and spawns it at once, with output
 * redirected into two files in the scratch folder. Wait() then reaps the child and reads those
 * files back into a Finished. If the object goes out of scope without Wait(), the destructor kills
 * and reaps the child. Two Running objects given the same scratch folder write to the same two
 * files.
 */
#include "CliLauncher.h"

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so the child starts from the test process's own environment.
extern char** environ;

namespace clitest {

// A file that cannot be opened gives an empty string, because the failed stream ends the range at
// once.
std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Running::Running(const Launch& launch, const std::filesystem::path& scratch)
    : m_outFile(scratch / "stdout.txt"), m_errFile(scratch / "stderr.txt")
{
    std::vector<std::string> envText;
    // The key is the text before the first '='. An entry whose key launch.env sets is dropped, so
    // the launch's value replaces it rather than appearing twice: TMPDIR=/tmp goes, and
    // TMPDIR=<scratch>/tmp is added below.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!launch.env.contains(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto& [key, value] : launch.env)
        envText.push_back(key + "=" + value);
    // The pointers point into envText's strings, so envText must outlive posix_spawn; the list
    // ends with a null entry.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn does no PATH search, so program must be a path to the file; it also becomes
    // argv[0].
    std::vector<std::string> argText = {launch.program.string()};
    argText.insert(argText.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With stdin on /dev/null, a child that reads input meets end of file rather than waiting.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!launch.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
    // On failure, m_pid = -1 makes Wait() report status -1 and makes the destructor do nothing.
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Running::~Running()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

Finished Running::Wait()
{
    Finished f;
    int raw = 0;
    if (m_pid > 0 && waitpid(m_pid, &raw, 0) == m_pid && WIFEXITED(raw))
        f.status = WEXITSTATUS(raw);
    // Cleared so the destructor does not signal a pid that has already been reaped and may have
    // been reused.
    m_pid = -1;
    // Read only after the child has exited, so both files hold everything it wrote.
    f.out = ReadText(m_outFile);
    f.err = ReadText(m_errFile);
    return f;
}

}  // namespace clitest
