#include "cli/CliRun.h"

#include "app/LanguageStore.h"
#include "app/SummaryText.h"
#include "cli/Cancellation.h"
#include "cli/CliOptions.h"
#include "cli/ConsolePage.h"
#include "cli/ReportLine.h"
#include "app/SingleInstanceLock.h"
#include "job/SaveStep.h"
#include "job/SuggestedName.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairWorker.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "word/EzWordAutomation.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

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
        if (m_options.files.size() > 1)
            return "-o must name an existing folder when several files are given";
        m_plan.file = output;
        return std::nullopt;
    }

    int Run()
    {
        const auto privateFolder = platform::PrivateTempFolder();
        if (!privateFolder) {
            m_err << "quorvel-cli: the private temporary folder " << privateFolder.path << " "
                  << privateFolder.refusal << "\n";
            return kExitSomeFailed;
        }
        m_workFolder = privateFolder.path;
        // Beside the work files, as the wizard's: one lock for both.
        if (m_instanceLock.Acquire(m_workFolder / "Quorvel.lock") != app::LockOutcome::Acquired) {
            m_err << "quorvel-cli: " << LoadLangText("IDS_RUNNING1", 200) << "\n";
            return kExitSomeFailed;
        }
        if (!OpenReport())
            return kExitSomeFailed;
        bool allRepaired = true;
        for (const auto& file : m_options.files) {
            if (CancelRequested()) {
                allRepaired = false;
                // Every input has its line: the ones never started too.
                FileReport skipped;
                skipped.input = file.string();
                skipped.outcome = "cancelled";
                skipped.message = LoadLangText("IDS_WORD8");
                WriteReport(skipped);
                continue;
            }
            const auto started = std::chrono::steady_clock::now();
            FileReport report;
            report.input = file.string();
            allRepaired = RepairOne(file, report) && allRepaired;
            report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            WriteReport(report);
        }
        if (CancelRequested()) {
            workfiles::DeleteWorkFiles(m_workFolder);
            allRepaired = false;
        }
        return allRepaired ? kExitAllRepaired : kExitSomeFailed;
    }

private:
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

    void WriteReport(const FileReport& report)
    {
        if (!m_options.report)
            return;
        std::ostream& out = ReportToStandardOutput() ? m_out : m_reportFile;
        out << ReportJson(report) << "\n" << std::flush;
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
        const auto target = m_plan.file.empty() ? m_plan.folder / name : m_plan.file;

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
        const auto kept = m_workFolder / name;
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
    app::SingleInstanceLock m_instanceLock;  // held from the start of the run to its end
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
