#include "cli/CliRun.h"

#include "app/LanguageStore.h"
#include "app/SummaryText.h"
#include "cli/Cancellation.h"
#include "cli/CliOptions.h"
#include "cli/ConsolePage.h"
#include "cli/InputFiles.h"
#include "cli/ReportLine.h"
#include "job/SaveStep.h"
#include "job/SuggestedName.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <csignal>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::int64_t kRepairReserve = 104'857'600;  // 100 MB kept free beside the file

// Where the repaired copies go: a folder, or for a single file a file name.
struct OutputPlan {
    std::filesystem::path folder;
    std::filesystem::path file;  // empty: the suggested name in folder
};

std::string Lower(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::tm LocalNow()
{
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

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

class CliSession {
public:
    CliSession(const CliOptions& options, std::ostream& out, std::ostream& err, bool terminal)
        : m_options(options), m_out(out), m_err(err), m_terminal(terminal)
    {
    }

    std::optional<std::string> PlanOutput()
    {
        std::error_code ec;
        if (!m_options.output) {
            m_plan.folder = std::filesystem::current_path(ec);
            return std::nullopt;
        }
        const auto& output = *m_options.output;
        if (std::filesystem::is_directory(output, ec)) {
            m_plan.folder = output;
            return std::nullopt;
        }
        const bool folderGiven = std::any_of(m_options.files.begin(), m_options.files.end(), [](const auto& file) {
            std::error_code error;
            return std::filesystem::is_directory(file, error);
        });
        if (m_options.files.size() > 1 || folderGiven)
            return "-o must name an existing folder when several files or a folder are given";
        m_plan.file = output;
        return std::nullopt;
    }

    int Run()
    {
        // What a killed run left behind goes now; running ones keep theirs.
        platform::RemoveDeadRunFolders();
        const auto runFolder = platform::RunFolder();
        if (!runFolder) {
            m_err << "quorvel-cli: the private temporary folder " << runFolder.path << " " << runFolder.refusal
                  << "\n";
            return kExitSomeFailed;
        }
        m_workFolder = runFolder.path;
        if (!OpenReport()) {
            platform::RemoveRunFolder();
            return kExitSomeFailed;
        }
        const auto started = std::chrono::steady_clock::now();
        const InputList inputs = m_options.partOfRun ? InputList{} : ListInputFiles(m_options.files, m_options.recursive);
        m_tally.skipped = inputs.skipped;
        const int jobs = JobsFor(inputs.files.size());
        if (m_options.partOfRun)
            RunForParent();
        else if (jobs > 1)
            RunInChildren(inputs.files, jobs);
        else
            RunHere(inputs.files);
        if (CancelRequested())
            workfiles::DeleteWorkFiles(m_workFolder);
        if (inputs.files.size() + inputs.skipped > 1 && !m_options.partOfRun) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            char time[32];
            std::snprintf(time, sizeof time, "%.1f", seconds);
            m_err << "quorvel-cli: " << m_tally.repaired << " repaired, " << m_tally.failed << " failed, "
                  << m_tally.cancelled << " cancelled, " << m_tally.skipped << " skipped (no Word document), in "
                  << time << " s\n";
        }
        platform::RemoveRunFolder();
        const bool allRepaired = m_tally.failed == 0 && m_tally.cancelled == 0 && !CancelRequested();
        return allRepaired ? kExitAllRepaired : kExitSomeFailed;
    }

private:
    struct Tally {
        std::size_t repaired = 0, failed = 0, cancelled = 0, skipped = 0;
        void Count(const std::string& outcome)
        {
            (outcome == "repaired" ? repaired : outcome == "cancelled" ? cancelled : failed) += 1;
        }
    };

    // As many repairs at once as asked; without a number, one per core, as
    // far as the free memory holds an office for each.
    int JobsFor(std::size_t files) const
    {
        if (files <= 1)
            return 1;
        int jobs = m_options.jobs.value_or(0);
        if (jobs == 0) {
            jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            constexpr std::uint64_t kPerOffice = 400ull << 20;  // an office with a large document, and its run
            if (const auto available = AvailableMemory())
                jobs = static_cast<int>(std::clamp<std::uint64_t>(*available / kPerOffice, 1, static_cast<std::uint64_t>(jobs)));
        }
        return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), files));
    }

    static std::optional<std::uint64_t> AvailableMemory()
    {
        std::ifstream meminfo("/proc/meminfo");
        for (std::string key; meminfo >> key;) {
            std::uint64_t kilobytes = 0;
            meminfo >> kilobytes;
            if (key == "MemAvailable:")
                return kilobytes * 1024;
            meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return std::nullopt;
    }

    std::filesystem::path OutputFolderFor(const InputFile& input)
    {
        if (input.subfolder.empty())
            return m_plan.folder;
        const auto folder = m_plan.folder / input.subfolder;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return folder;
    }

    void RunHere(const std::vector<InputFile>& files)
    {
        // Starting the office costs more than most repairs: one serves
        // them all, and goes at the end (a cancel too).
        const bool many = files.size() > 1;
        if (many)
            KeepWordBetweenRepairs(true);
        for (const auto& input : files)
            RepairAndReport(input.path, OutputFolderFor(input));
        if (many)
            KeepWordBetweenRepairs(false);
    }

    void RepairAndReport(const std::filesystem::path& file, const std::filesystem::path& outputFolder)
    {
        FileReport report;
        report.input = file.string();
        if (CancelRequested()) {
            // Every input has its line: the ones never started too.
            report.outcome = "cancelled";
            report.message = LoadLangText("IDS_WORD8");
        } else {
            const auto started = std::chrono::steady_clock::now();
            m_outputFolder = outputFolder;
            RepairOne(file, report);
            report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        m_tally.Count(report.outcome);
        WriteReport(ReportJson(report));
    }

    // A repair process of a --jobs run: its parent hands it one file at a
    // time on standard input, each as the output folder and the file, each
    // ended by a NUL, and reads a report line for each. One office serves
    // every file; the end of the input ends the process.
    void RunForParent()
    {
        KeepWordBetweenRepairs(true);
        std::string folder, file;
        while (std::getline(std::cin, folder, '\0') && std::getline(std::cin, file, '\0'))
            RepairAndReport(file, folder);
        KeepWordBetweenRepairs(false);
    }

    // `jobs` repair processes (quorvel-cli --part-of-run), each with its
    // own office, started once, and its own run folder. Each is handed its
    // next file while it repairs the current one, so that none waits and
    // none holds more than one file the others could have taken. What each
    // prints is passed on as it comes; the paths and report lines go out in
    // the order of the files.
    void RunInChildren(const std::vector<InputFile>& files, int jobs)
    {
        // A repair process that died makes writing to it fail, not end us.
        const IgnoredSignal pipeSignal(SIGPIPE);
        std::vector<Child> running;
        std::vector<std::optional<std::string>> lines(files.size());
        std::size_t next = 0, emitted = 0, done = 0, started = 0;
        bool interrupted = false;
        const auto emitInOrder = [&] {
            for (; emitted < lines.size() && lines[emitted]; ++emitted) {
                const std::string& line = *lines[emitted];
                m_tally.Count(JsonField(line, "outcome"));
                const std::string output = JsonField(line, "output");
                if (!output.empty() && !ReportToStandardOutput())
                    m_out << output << "\n" << std::flush;
                WriteReport(line);
            }
        };
        const auto unreported = [&](std::size_t index, const std::string& message) {
            FileReport report;
            report.input = files[index].path.string();
            report.outcome = interrupted ? "cancelled" : "failed";
            report.message = message;
            lines[index] = ReportJson(report);
            ++done;
        };
        while (next < files.size() || !running.empty()) {
            bool changed = false;
            if (CancelRequested() && !interrupted) {
                interrupted = true;
                // Each repair cancels as on Ctrl-C (its result and its
                // office go) and gets no further file.
                for (Child& child : running) {
                    ::kill(child.pid, SIGINT);
                    child.input.Reset();
                }
                for (; next < files.size(); ++next) {
                    FileReport report;
                    report.input = files[next].path.string();
                    report.outcome = "cancelled";
                    report.message = LoadLangText("IDS_WORD8");
                    lines[next] = ReportJson(report);
                }
                changed = true;
            }
            if (!interrupted && next < files.size() && running.size() < static_cast<std::size_t>(std::max(jobs, 1))) {
                Child child;
                child.id = started++;
                if (StartChild(child)) {
                    running.push_back(std::move(child));
                } else {
                    unreported(next++, "quorvel-cli could not start a repair");
                    RemoveChildFiles(child);
                }
                changed = true;
            }
            for (Child& child : running) {
                const std::size_t before = child.reported;
                PassOn(child, lines);
                done += child.reported - before;
                changed = changed || child.reported != before;
                // The current file and the next one; the last file sent
                // closes the input, which ends the process after it.
                while (child.input && next < files.size() && child.assigned.size() - child.reported < 2) {
                    if (!Send(child, files[next])) {
                        child.input.Reset();
                        break;
                    }
                    child.assigned.push_back(next++);
                }
                if (next == files.size())
                    child.input.Reset();
            }
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            const auto child = std::find_if(running.begin(), running.end(), [&](const Child& c) { return c.pid == ended; });
            if (ended > 0 && child != running.end()) {
                const std::size_t before = child->reported;
                PassOn(*child, lines);
                // A last message without its line end is passed on too.
                m_err << ReadFrom(ChildFile(child->id, "err"), child->errRead) << std::flush;
                done += child->reported - before;
                for (std::size_t i = child->reported; i < child->assigned.size(); ++i)
                    unreported(child->assigned[i], "the repair ended without a report");
                RemoveChildFiles(*child);
                running.erase(child);
                changed = true;
            }
            if (changed) {
                emitInOrder();
                ShowProgress(files, running, done);
            } else if (ended <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        emitInOrder();
    }

    struct Child {
        pid_t pid = 0;
        std::size_t id = 0;                    // names its output files
        platform::UniqueFd input;              // where its files are handed to it; closed: no more
        std::vector<std::size_t> assigned;     // the files handed to it, in order
        std::size_t reported = 0;              // report lines read so far, one per assigned file
        std::size_t outRead = 0, errRead = 0;  // bytes passed on of its output files
    };

    // One file for a repair process: its output folder and the file.
    bool Send(const Child& child, const InputFile& input)
    {
        const std::string record = OutputFolderFor(input).string() + '\0' + input.path.string() + '\0';
        return platform::WriteAll(child.input.Get(), record.data(), record.size());
    }

    // New whole lines of the child's messages go to ours; new report lines
    // fill its files' places.
    void PassOn(Child& child, std::vector<std::optional<std::string>>& lines)
    {
        const std::string err = ReadFrom(ChildFile(child.id, "err"), child.errRead);
        if (const auto end = err.rfind('\n'); end != std::string::npos) {
            m_err << err.substr(0, end + 1) << std::flush;
            child.errRead += end + 1;
        }
        const std::string out = ReadFrom(ChildFile(child.id, "out"), child.outRead);
        std::size_t at = 0;
        for (auto end = out.find('\n'); end != std::string::npos && child.reported < child.assigned.size();
             end = out.find('\n', at)) {
            std::string line = out.substr(at, end - at);
            at = end + 1;
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Only report lines: a child prints nothing else there.
            if (line.empty() || line.front() != '{')
                continue;
            lines[child.assigned[child.reported++]] = std::move(line);
        }
        child.outRead += at;
    }

    static std::string ReadFrom(const std::filesystem::path& file, std::size_t offset)
    {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    }

    std::filesystem::path ChildFile(std::size_t id, const char* stream) const
    {
        return m_workFolder / ("job-" + std::to_string(id) + "." + stream);
    }

    void RemoveChildFiles(const Child& child) const
    {
        std::error_code ec;
        std::filesystem::remove(ChildFile(child.id, "err"), ec);
        std::filesystem::remove(ChildFile(child.id, "out"), ec);
    }

    // Files done of the total, and the file each repair is on.
    void ShowProgress(const std::vector<InputFile>& files, const std::vector<Child>& running, std::size_t done)
    {
        std::string now;
        for (const auto& child : running)
            if (child.reported < child.assigned.size())
                now += (now.empty() ? "" : ", ") + files[child.assigned[child.reported]].path.filename().string();
        m_err << "quorvel-cli: " << done << "/" << files.size() << " done" << (now.empty() ? "" : "; repairing " + now)
              << "\n" << std::flush;
    }

    bool StartChild(Child& child)
    {
        static constexpr const char* kCodes[] = {"en", "fr", "de", "it", "es"};
        std::vector<std::string> args = {"/proc/self/exe", "--part-of-run", "--report", "-"};
        if (m_options.language && *m_options.language >= 0 && *m_options.language < 5)
            args.insert(args.end(), {"--lang", kCodes[*m_options.language]});
        if (m_options.format)
            args.insert(args.end(), {"--format", *m_options.format});
        if (m_options.force)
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
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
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

    // A string field of one of our report lines (which escape only quotes,
    // backslashes and control characters); empty for null or a missing one.
    static std::string JsonField(const std::string& line, const std::string& key)
    {
        const std::string mark = "\"" + key + "\":\"";
        auto at = line.find(mark);
        if (at == std::string::npos)
            return {};
        std::string value;
        for (at += mark.size(); at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) {
                ++at;
                value += line[at] == 'n' ? '\n' : line[at] == 't' ? '\t' : line[at] == 'r' ? '\r' : line[at];
                continue;
            }
            value += line[at];
        }
        return value;
    }

    bool OpenReport()
    {
        if (!m_options.report || *m_options.report == "-")
            return true;
        m_reportFile.open(*m_options.report, std::ios::binary | std::ios::trunc);
        if (!m_reportFile) {
            m_err << "quorvel-cli: cannot write the report " << *m_options.report << "\n";
            return false;
        }
        return true;
    }

    bool ReportToStandardOutput() const { return m_options.report && *m_options.report == "-"; }

    void WriteReport(const std::string& line)
    {
        if (!m_options.report)
            return;
        std::ostream& out = ReportToStandardOutput() ? m_out : m_reportFile;
        out << line << "\n" << std::flush;
    }

    // The message a failure before the job started gave, for the report.
    void Refused(FileReport& report, const std::string& message)
    {
        report.message = message;
        report.outcome = "failed";
    }

    bool RepairOne(const std::filesystem::path& file, FileReport& report)
    {
        const std::string label = file.string();
        if (!CheckTargetBeforeRepair(label, report) || !CheckRoomToRepair(file, label, report))
            return false;

        auto& selection = GetSelectionValues();
        selection.Clear();
        selection.outputExtension = file.extension().string().substr(file.has_extension() ? 1 : 0);
        selection.sourceTitle = file.stem().string();
        std::error_code ec;
        GetDamagedFile().SetPath(std::filesystem::absolute(file, ec));

        ConsolePage page(m_err, m_terminal, label);
        g_repairRunning.store(1);
        if (CancelRequested())  // a Ctrl-C just before the start still counts
            g_repairRunning.store(0);
        if (!m_terminal)
            m_err << label << ": " << LoadLangText("IDS_REPAIRING") << "\n";
        auto worker = StartRepairWorker(&page, RepairSetup{m_workFolder, InstalledEngines()});
        worker.join();
        report.kind = selection.kind.empty() ? "unknown" : selection.kind;
        report.message = page.LastMessage();
        if (page.WentBackToFirstPage()) {
            report.outcome = CancelRequested() || report.message == LoadLangText("IDS_WORD8") ? "cancelled" : "failed";
            return false;
        }
        report.summary = selection.summary;
        if (const std::string line = app::SummaryLine(selection.summary); !line.empty())
            m_err << label << ": " << line << "\n";
        const bool saved = Save(label, report);
        report.outcome = saved ? "repaired" : "failed";
        return saved;
    }

    // An explicit output file is checked before the work is done.
    bool CheckTargetBeforeRepair(const std::string& label, FileReport& report)
    {
        if (m_plan.file.empty())
            return true;
        std::error_code ec;
        const auto folder = m_plan.file.parent_path().empty() ? std::filesystem::path(".") : m_plan.file.parent_path();
        if (!std::filesystem::is_directory(folder, ec)) {
            const std::string message = "the folder " + folder.string() + " does not exist";
            m_err << label << ": " << message << "\n";
            Refused(report, message);
            return false;
        }
        if (!m_options.force && std::filesystem::exists(std::filesystem::symlink_status(m_plan.file, ec))) {
            const std::string message = m_plan.file.string() + " already exists; use --force to replace it";
            m_err << label << ": " << message << "\n";
            Refused(report, message);
            return false;
        }
        return true;
    }

    // The temporary folder needs the file's size and a reserve of 100 MB.
    bool CheckRoomToRepair(const std::filesystem::path& file, const std::string& label, FileReport& report)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (ec)
            return true;  // the job itself reports a file it cannot open
        const auto free = static_cast<std::int64_t>(FreeBytesIn(m_workFolder));
        if (free - kRepairReserve >= static_cast<std::int64_t>(size))
            return true;
        const std::string message = LoadLangText("IDS_LOWDIKSPACE_TO_REPAIR") + " " + std::to_string(size / 1'048'576 + 1) + " MB";
        m_err << label << ": " << LoadLangText("IDS_INFORMATION", 200) << ": " << message << "\n";
        Refused(report, message);
        return false;
    }

    // A message for the person, which the report keeps too.
    void Tell(const std::string& label, const std::string& message, FileReport& report)
    {
        m_err << label << ": " << message << "\n";
        report.message = message;
    }

    bool Save(const std::string& label, FileReport& report)
    {
        const auto& selection = GetSelectionValues();
        const bool binaryResult = !selection.repairedPath.empty();
        auto source = binaryResult ? selection.repairedPath : m_workFolder / workfiles::kRepairedPackage;
        auto extension = Lower(selection.outputExtension);
        if (extension != "doc" && extension != "docx")
            extension = binaryResult ? "doc" : "docx";
        const std::string natural = binaryResult ? "doc" : "docx";
        if (m_options.format) {
            extension = *m_options.format;
            // The result in another format: the office writes it with its
            // own filter from the result it made.
            if (extension != natural) {
                const auto converted = Convert(source, extension);
                if (!converted) {
                    Tell(label, "the repaired document cannot be written as " + extension, report);
                    m_err << label << ": the repaired document was kept as "
                          << KeepResult(source, SuggestedName(selection.sourceTitle, LocalNow(), natural)) << "\n";
                    return false;
                }
                source = *converted;
            }
        }
        const auto name = SuggestedName(selection.sourceTitle, LocalNow(), extension);
        const auto target = m_plan.file.empty() ? m_outputFolder / name : m_plan.file;

        const auto outcome = SaveRepairedDocument({source, target, GetDamagedFile().path, m_options.force});
        const auto caption = LoadLangText("IDS_INFORMATION", 200);
        switch (outcome.status) {
        case SaveStatus::Saved:
            Tell(label, LoadLangText("IDS_SAVE_COMPLETED"), report);
            report.output = target.string();
            if (!ReportToStandardOutput())
                m_out << target.string() << "\n" << std::flush;
            return true;
        case SaveStatus::NotEnoughSpace:
            Tell(label, caption + ": " + LoadLangText("IDS_LOWDIKSPACE_TO_SAVE"), report);
            break;
        case SaveStatus::NoResult:
            Tell(label, "the repaired document cannot be read (" + outcome.reason + ")", report);
            return false;
        case SaveStatus::TargetExists:
            Tell(label, target.string() + " already exists; use --force to replace it", report);
            break;
        case SaveStatus::IsDamagedFile:
            Tell(label, "the repaired copy may not replace the damaged file itself", report);
            break;
        case SaveStatus::CopyFailed:
            Tell(label, "cannot save " + target.string() + ": " + outcome.reason, report);
            break;
        }
        m_err << label << ": the repaired document was kept as " << KeepResult(source, name) << "\n";
        return false;
    }

    // The result written anew by the office in `format`, in the work folder.
    std::optional<std::filesystem::path> Convert(const std::filesystem::path& source, const std::string& format)
    {
        const auto converted = m_workFolder / (std::string(workfiles::kConvertedResult) + "." + format);
        std::error_code ec;
        std::filesystem::remove(converted, ec);
        CEzWordAutomation* word = GetWordAutomation();
        // 1: no office to write it with.
        if (const HRESULT opened = word ? word->OpenDocument(source, false) : E_FAIL; opened < 0 || opened == 1)
            return std::nullopt;
        const HRESULT saved = word->SaveDocumentAs(converted);
        word->CloseDocument(false);
        if (saved < 0 || !std::filesystem::is_regular_file(converted, ec))
            return std::nullopt;
        return converted;
    }

    // A result that could not be saved gets a name of its own, so that the
    // next job's cleanup does not take it.
    std::filesystem::path KeepResult(const std::filesystem::path& source, const std::string& name)
    {
        // Beside the run folders, not in this run's, which goes at its end.
        const auto kept = m_workFolder.parent_path() / name;
        std::error_code ec;
        std::filesystem::rename(source, kept, ec);
        return ec ? source : kept;
    }

    const CliOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_terminal;
    OutputPlan m_plan;
    std::filesystem::path m_workFolder;
    std::filesystem::path m_outputFolder;  // where the copy of the file being repaired goes
    Tally m_tally;
    std::ofstream m_reportFile;
};

}  // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const auto parsed = ParseCliOptions(args);
    if (!parsed.options) {
        err << "quorvel-cli: " << parsed.error << "\nTry 'quorvel-cli --help' for more information.\n";
        return kExitUsage;
    }
    const auto& options = *parsed.options;
    if (options.help) {
        out << CliHelpText();
        return kExitAllRepaired;
    }
    if (options.language)
        app::UseLanguage(*options.language);

    CliSession session(options, out, err, errIsTerminal);
    if (const auto problem = session.PlanOutput()) {
        err << "quorvel-cli: " << *problem << "\nTry 'quorvel-cli --help' for more information.\n";
        return kExitUsage;
    }
    InstallCancellation([&err] { err << "\nquorvel-cli: cancelling…\n" << std::flush; });
    const int status = session.Run();
    ReleaseWordAutomation();  // while the office it may hold is still reachable
    return status;
}
