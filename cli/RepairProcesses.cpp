#include "cli/RepairProcesses.h"

#include "app/LanguageStore.h"
#include "cli/Cancellation.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "word/WordProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A file handed to processes that died before they took it is given up
// after this many tries.
constexpr int kMostHandOvers = 3;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// A signal ignored for a scope, and its handling before put back.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal) : m_signal(signal)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(m_signal, &ignore, &m_before);
    }
    ~IgnoredSignal() { ::sigaction(m_signal, &m_before, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int m_signal;
    struct sigaction m_before = {};
};

struct Child {
    pid_t pid = 0;
    std::size_t id = 0;                    // names its output files
    platform::UniqueFd input;              // where its files are handed to it; closed: no more
    std::optional<std::size_t> current;    // the file handed to it and not yet reported
    bool started = false;                  // it said it took the current file
    std::size_t outRead = 0, errRead = 0;  // bytes taken of its output files
};

std::string ReadFrom(const std::filesystem::path& file, std::size_t offset)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

class Processes {
public:
    Processes(const RunSetup& setup, const std::vector<InputFile>& files, int jobs,
              const std::function<void(const std::string&)>& reported)
        : m_setup(setup), m_files(files), m_jobs(static_cast<std::size_t>(std::max(jobs, 1))),
          m_reported(reported), m_lines(files.size()), m_handOvers(files.size(), 0)
    {
        // The largest files first (they take longest): the run's end then
        // waits for no large file started last, whatever the order of the
        // names. Reports still go out in the order of the files.
        std::vector<std::pair<std::uintmax_t, std::size_t>> bySize;
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(files[i].path, ec);
            bySize.emplace_back(ec ? 0 : size, i);
        }
        std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [size, i] : bySize)
            m_queue.push_back(i);
    }

    void Run()
    {
        // A repair process that died makes writing to it fail, not end us.
        const IgnoredSignal pipeSignal(SIGPIPE);
        while (!m_queue.empty() || !m_running.empty()) {
            if (CancelRequested() && !m_interrupted)
                Interrupt();
            // As many processes as asked, from the start: each takes one
            // file, so none waits behind another that holds two.
            while (!m_interrupted && !m_queue.empty() && m_running.size() < m_jobs)
                StartOne();
            for (Child& child : m_running) {
                PassOn(child);
                HandOver(child);
            }
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            const auto child = std::find_if(m_running.begin(), m_running.end(),
                                            [&](const Child& c) { return c.pid == ended; });
            if (ended > 0 && child != m_running.end())
                Ended(child);
            EmitInOrder();
            if (ended <= 0)
                std::this_thread::sleep_for(kPollInterval);
        }
        EmitInOrder();
    }

private:
    void Interrupt()
    {
        m_interrupted = true;
        // Each repair cancels as on Ctrl-C (its result and its office go)
        // and gets no further file.
        for (Child& child : m_running) {
            ::kill(child.pid, SIGINT);
            child.input.Reset();
        }
        for (const std::size_t file : m_queue)
            Unreported(file, LoadLangText("IDS_WORD8"));
        m_queue.clear();
    }

    void StartOne()
    {
        Child child;
        child.id = m_nextId++;
        if (Start(child)) {
            m_running.push_back(std::move(child));
            return;
        }
        RemoveFiles(child);
        Unreported(m_queue.front(), "quorvel-cli could not start a repair");
        m_queue.pop_front();
    }

    // The next file for a process that has none; the input closed when no
    // file is left, which ends the process.
    void HandOver(Child& child)
    {
        if (!child.input || child.current)
            return;
        if (m_queue.empty()) {
            child.input.Reset();
            return;
        }
        const std::size_t file = m_queue.front();
        const InputFile& input = m_files[file];
        const std::string record = OutputFolderFor(m_setup, input).string() + '\0' + input.path.string() + '\0';
        if (!platform::WriteAll(child.input.Get(), record.data(), record.size())) {
            child.input.Reset();
            return;
        }
        m_queue.pop_front();
        ++m_handOvers[file];
        child.current = file;
        child.started = false;
    }

    // What the process said so far: its messages to ours, whole lines
    // only; on its standard output, "started", "progress N" and the report
    // line of its current file.
    void PassOn(Child& child)
    {
        const std::string err = ReadFrom(ChildFile(child.id, "err"), child.errRead);
        for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
            m_setup.status.Say(err.substr(at, end - at));
            child.errRead += end + 1 - at;
        }
        const std::string out = ReadFrom(ChildFile(child.id, "out"), child.outRead);
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = out.substr(at, end - at);
            child.outRead += end + 1 - at;
            if (!child.current)
                continue;
            const std::size_t file = *child.current;
            if (line == "started") {
                child.started = true;
                m_setup.status.Started(file, m_files[file].path.filename().string());
            } else if (line.starts_with("progress ")) {
                m_setup.status.Progress(file, static_cast<std::uint32_t>(std::atoi(line.c_str() + 9)));
            } else if (line.starts_with("{")) {
                m_lines[file] = line;
                m_setup.status.Finished(file);
                child.current.reset();
            }
        }
    }

    void Ended(std::vector<Child>::iterator child)
    {
        PassOn(*child);
        // A last message without its line end is passed on too.
        if (const std::string rest = ReadFrom(ChildFile(child->id, "err"), child->errRead); !rest.empty())
            m_setup.status.Say(rest);
        if (child->current) {
            const std::size_t file = *child->current;
            // A file it never took goes to another process.
            if (!child->started && !m_interrupted && m_handOvers[file] < kMostHandOvers)
                m_queue.push_front(file);
            else
                Unreported(file, "the repair ended without a report");
        }
        RemoveFiles(*child);
        m_running.erase(child);
    }

    void Unreported(std::size_t file, const std::string& message)
    {
        FileReport report;
        report.input = m_files[file].path.string();
        report.outcome = m_interrupted ? "cancelled" : "failed";
        report.message = message;
        m_lines[file] = ReportJson(report);
        m_setup.status.Finished(file);
    }

    void EmitInOrder()
    {
        for (; m_emitted < m_lines.size() && m_lines[m_emitted]; ++m_emitted)
            m_reported(*m_lines[m_emitted]);
    }

    std::filesystem::path ChildFile(std::size_t id, const char* stream) const
    {
        return m_setup.workFolder / ("job-" + std::to_string(id) + "." + stream);
    }

    void RemoveFiles(const Child& child) const
    {
        std::error_code ec;
        std::filesystem::remove(ChildFile(child.id, "err"), ec);
        std::filesystem::remove(ChildFile(child.id, "out"), ec);
    }

    bool Start(Child& child)
    {
        static constexpr const char* kCodes[] = {"en", "fr", "de", "it", "es"};
        const auto& options = m_setup.options;
        std::vector<std::string> args = {"/proc/self/exe", "--part-of-run", "--report", "-",
                                         "--run-ledger", m_setup.names.Ledger().string()};
        if (options.language && *options.language >= 0 && *options.language < 5)
            args.insert(args.end(), {"--lang", kCodes[*options.language]});
        if (options.format)
            args.insert(args.end(), {"--format", *options.format});
        if (options.force)
            args.push_back("--force");
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        const platform::UniqueFd readEnd(pipeEnds[0]);
        child.input = platform::UniqueFd(pipeEnds[1]);
        const std::string out = ChildFile(child.id, "out").string(), err = ChildFile(child.id, "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child takes signals as any program does: the parent blocked
        // them for its watcher thread, and ignores SIGPIPE while it runs
        // children.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, pipeSignal;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
        // A group of its own: a Ctrl-C at the terminal reaches this process
        // alone, which passes one cancel on to each repair (a second one
        // would end a repair without tidying up).
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            child.input.Reset();
            return false;
        }
        child.pid = pid;
        return true;
    }

    const RunSetup& m_setup;
    const std::vector<InputFile>& m_files;
    const std::size_t m_jobs;
    const std::function<void(const std::string&)>& m_reported;
    std::vector<std::optional<std::string>> m_lines;
    std::vector<int> m_handOvers;
    std::deque<std::size_t> m_queue;
    std::vector<Child> m_running;
    std::size_t m_nextId = 0, m_emitted = 0;
    bool m_interrupted = false;
};

}  // namespace

void RunInProcesses(const RunSetup& setup, const std::vector<InputFile>& files, int jobs,
                    const std::function<void(const std::string& line)>& reported)
{
    Processes(setup, files, jobs, reported).Run();
}

void ServeParent(const RunSetup& setup, ReportFile& report)
{
    // One office serves every file; the end of the input ends the process.
    KeepWordBetweenRepairs(true);
    std::string folder, file;
    for (std::size_t index = 0; std::getline(std::cin, folder, '\0') && std::getline(std::cin, file, '\0'); ++index) {
        setup.out << "started\n" << std::flush;
        report.Write(ReportJson(RepairFile(setup, index, InputFile{file, {}, 0}, folder)));
    }
    KeepWordBetweenRepairs(false);
}
