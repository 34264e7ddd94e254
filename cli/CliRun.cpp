/*
 * Carries a parsed command line through to an exit status. RunCli handles usage errors, --help,
 * --version and the language, then gives a CliSession the work. PlanOutput settles where copies
 * go. Run lists the inputs, checks the report path and claims the private run folder. RunIn opens
 * the report and repairs in one of three ways: as a child of a --jobs run, across several child
 * processes, or one file after another here. It then commits the report and prints the summary,
 * and the Tally of outcomes decides between exit 0 and 1.
 */
#include "cli/CliRun.h"

#include "app/LanguageStore.h"
#include "cli/Cancellation.h"
#include "cli/CliOptions.h"
#include "cli/CopyNames.h"
#include "cli/FileRepair.h"
#include "cli/InputFiles.h"
#include "cli/RepairProcesses.h"
#include "cli/ReportFile.h"
#include "cli/ReportLine.h"
#include "cli/StatusLine.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Any outcome other than "repaired" or "cancelled", an empty one included, counts as a failure and
// so makes the run exit 1.
struct Tally {
    std::size_t repaired = 0, failed = 0, cancelled = 0;
    void Count(const std::string& outcome)
    {
        (outcome == "repaired" ? repaired : outcome == "cancelled" ? cancelled : failed) += 1;
    }
};

// Reads /proc/meminfo token by token: each line's key, then its number in kilobytes, then skips
// the rest of the line. "MemAvailable: 2097152 kB" gives 2147483648 bytes. Nothing is returned
// when the file cannot be opened or has no such line, and the caller then leaves memory out of the
// count.
std::optional<std::uint64_t> AvailableMemory()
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

// As many repairs at once as asked; without a number, one per core, as far
// as the free memory holds an office for each.
int JobsFor(const CliOptions& options, std::size_t files)
{
    if (files <= 1)
        return 1;
    int jobs = options.jobs.value_or(0);
    if (jobs == 0) {
        // hardware_concurrency may report 0 when it cannot tell, hence the floor of 1. For
        // example, 8 cores and 2 GiB available give 2048 / 400 = 5, which the clamp to 1..8 leaves
        // at 5. With only 100 MB available the clamp still allows 1. An explicit --jobs skips all
        // of this and is capped only by the file count, so -j 8 with 3 files gives 3.
        jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        constexpr std::uint64_t kPerOffice = 400ull << 20;  // an office with a large document, and its run
        if (const auto available = AvailableMemory())
            jobs = static_cast<int>(std::clamp<std::uint64_t>(*available / kPerOffice, 1, static_cast<std::uint64_t>(jobs)));
    }
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), files));
}

std::string SummaryText(const Tally& tally, const SkippedFiles& skipped, double seconds)
{
    char time[32];
    // One decimal place, so 12.34 s prints as "12.3". The skipped files are broken down only when
    // there are any.
    std::snprintf(time, sizeof time, "%.1f", seconds);
    std::string text = "quorvel-cli: " + std::to_string(tally.repaired) + " repaired, " +
                       std::to_string(tally.failed) + " failed, " + std::to_string(tally.cancelled) +
                       " cancelled, " + std::to_string(skipped.Total()) + " skipped";
    if (skipped.Total() > 0)
        text += " (" + skipped.Describe() + ")";
    return text + ", in " + time + " s";
}

class CliSession {
public:
    // The status line writes to err in one of three modes: the mode for a child of a --jobs run, a
    // progress bar when err is a terminal, or plain lines otherwise. out is passed as well because
    // Reported prints copy paths through the status line. The report is built here but opened only
    // in RunIn.
    CliSession(const CliOptions& options, std::ostream& out, std::ostream& err, bool terminal)
        : m_options(options), m_out(out), m_err(err),
          m_status(err, options.partOfRun ? StatusLine::Mode::ForParent
                        : terminal        ? StatusLine::Mode::Terminal
                                          : StatusLine::Mode::Lines,
                   &out),
          m_report(options.report, out, options.force)
    {
    }

    // A usage error of -o, or nothing.
    std::optional<std::string> PlanOutput()
    {
        std::error_code ec;
        if (!m_options.output) {
            m_outputFolder = std::filesystem::current_path(ec);
            return std::nullopt;
        }
        const auto& output = *m_options.output;
        if (std::filesystem::is_directory(output, ec)) {
            m_outputFolder = output;
            return std::nullopt;
        }
        // A -o that is not an existing folder, whether a file or nothing yet, names the copy
        // itself. That works only for a single input that is not a folder. A path whose check
        // fails counts as not a folder.
        const bool folderGiven = std::any_of(m_options.files.begin(), m_options.files.end(), [](const auto& file) {
            std::error_code error;
            return std::filesystem::is_directory(file, error);
        });
        if (m_options.files.size() > 1 || folderGiven)
            return "-o must name an existing folder when several files or a folder are given";
        m_outputFile = output;
        return std::nullopt;
    }

    int Run()
    {
        // The files first: a report that names one of them is a usage
        // error, told before anything is written.
        InputList inputs;
        // A child of a --jobs run takes its files from the parent, so nothing is listed here and
        // inputs stays empty.
        if (!m_options.partOfRun) {
            inputs = ListInputFiles(m_options.files, m_options.recursive,
                                    m_outputFile ? std::nullopt : std::optional(m_outputFolder));
            if (m_options.report) {
                std::vector<std::filesystem::path> paths;
                for (const auto& file : inputs.files)
                    paths.push_back(file.path);
                // The check gets the expanded list of inputs, which includes files found inside
                // folders given on the command line. A problem ends the run with exit 2 before
                // anything is written.
                if (const auto problem = CheckReportPath(*m_options.report, paths, m_outputFile, m_options.force)) {
                    m_err << "quorvel-cli: " << *problem << "\nTry 'quorvel-cli --help' for more information.\n";
                    return kExitUsage;
                }
            }
        }
        // What a killed run left behind goes now; running ones keep theirs.
        platform::RemoveDeadRunFolders();
        const auto runFolder = platform::RunFolder();
        if (!runFolder) {
            m_err << "quorvel-cli: the private temporary folder " << runFolder.path << " " << runFolder.refusal << "\n";
            return kExitSomeFailed;
        }
        const int status = RunIn(runFolder.path, inputs);
        platform::RemoveRunFolder();
        return status;
    }

private:
    int RunIn(const std::filesystem::path& workFolder, const InputList& inputs)
    {
        if (const auto problem = m_report.Open()) {
            m_err << "quorvel-cli: " << *problem << "\n";
            return kExitSomeFailed;
        }
        // The processes of a --jobs run share the parent's ledger of names.
        const CopyNames names(m_options.runLedger.value_or(workFolder / "copies"));
        // When the report goes to a file, its path is reserved in the ledger of names before any
        // copy is named. When it goes to standard output there is no name to reserve, and copy
        // paths are then not printed there (the last field of RunSetup).
        if (m_options.report && !m_report.ToStandardOutput())
            names.Reserve(*m_options.report);
        const RunSetup setup{m_options, m_out, m_status, names, workFolder, m_outputFile, m_outputFolder,
                             !m_report.ToStandardOutput()};
        const auto started = std::chrono::steady_clock::now();
        m_status.SetTotal(inputs.files.size());
        const int jobs = JobsFor(m_options, inputs.files.size());
        // Only one of the three ways runs. RunInProcesses passes each child's report line, in file
        // order, to Reported; RunHere counts and writes its own lines.
        if (m_options.partOfRun)
            ServeParent(setup, m_report);
        else if (jobs > 1)
            RunInProcesses(setup, inputs.files, jobs, [&](const std::string& line) { Reported(line); });
        else
            RunHere(setup, inputs.files);
        // After a cancel, the work files in the run folder are deleted so no temporary result is
        // left behind.
        if (CancelRequested())
            workfiles::DeleteWorkFiles(workFolder);
        bool reportWritten = true;
        if (const auto problem = m_report.Commit()) {
            m_status.Say("quorvel-cli: " + *problem);
            reportWritten = false;
        }
        // The summary needs more than one file counted, skipped ones included: one repaired file
        // plus one skipped file gives a summary, while a single file does not. A child never
        // prints it; its parent does.
        if (inputs.files.size() + inputs.skipped.Total() > 1 && !m_options.partOfRun) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            m_status.Say(SummaryText(m_tally, inputs.skipped, seconds));
        }
        m_status.Clear();
        const bool allRepaired =
            m_tally.failed == 0 && m_tally.cancelled == 0 && !CancelRequested() && reportWritten;
        return allRepaired ? kExitAllRepaired : kExitSomeFailed;
    }

    void RunHere(const RunSetup& setup, const std::vector<InputFile>& files)
    {
        // Starting the office costs more than most repairs: one serves
        // them all, and goes at the end (a cancel too).
        const bool many = files.size() > 1;
        if (many)
            KeepWordBetweenRepairs(true);
        for (std::size_t i = 0; i < files.size(); ++i) {
            m_status.Started(i, files[i].path.filename().string());
            const FileReport report = RepairFile(setup, i, files[i], OutputFolderFor(setup, files[i]));
            m_status.Finished(i);
            m_tally.Count(report.outcome);
            m_report.Write(ReportJson(report));
        }
        if (many)
            KeepWordBetweenRepairs(false);
    }

    // A report line from a repair process, in the order of the files.
    void Reported(const std::string& line)
    {
        m_tally.Count(JsonStringField(line, "outcome"));
        const std::string output = JsonStringField(line, "output");
        if (!output.empty() && !m_report.ToStandardOutput())
            m_status.Print(m_out, output);
        m_report.Write(line);
    }

    const CliOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    StatusLine m_status;
    ReportFile m_report;
    std::filesystem::path m_outputFolder;
    std::optional<std::filesystem::path> m_outputFile;
    Tally m_tally;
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
    if (options.version) {
        out << CliVersionText();
        return kExitAllRepaired;
    }
    // The language is set before the session is built, so the messages shown during the repairs
    // use it.
    if (options.language)
        app::UseLanguage(*options.language);

    CliSession session(options, out, err, errIsTerminal);
    if (const auto problem = session.PlanOutput()) {
        err << "quorvel-cli: " << *problem << "\nTry 'quorvel-cli --help' for more information.\n";
        return kExitUsage;
    }
    // Cancellation is installed once the command line and -o are settled, and before session.Run
    // starts any thread, because the signals must already be blocked in every thread started
    // later. The notice runs on the watcher thread and writes to err.
    InstallCancellation([&err] { err << "\nquorvel-cli: cancelling…\n" << std::flush; });
    const int status = session.Run();
    ReleaseWordAutomation();  // while the office it may hold is still reachable
    return status;
}
