#include "cli/FileRepair.h"

#include "app/LanguageStore.h"
#include "app/SummaryText.h"
#include "cli/Cancellation.h"
#include "cli/ConsolePage.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairWorker.h"
#include "job/SaveFormats.h"
#include "job/SaveStep.h"
#include "job/SuggestedName.h"
#include "job/WorkFiles.h"
#include "platform/PutInPlace.h"
#include "platform/UniqueFd.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::int64_t kRepairReserve = 104'857'600;  // 100 MB kept free beside the file
// A name claimed for a copy may be taken by another program before the copy
// is in place; the next number is tried then, a few times.
constexpr int kSaveAttempts = 5;

std::tm LocalNow()
{
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

class OneFile {
public:
    OneFile(const RunSetup& setup, std::size_t file, const std::filesystem::path& path,
            const std::filesystem::path& outputFolder)
        : m_setup(setup), m_file(file), m_path(path), m_label(path.string()), m_outputFolder(outputFolder)
    {
        m_report.input = m_label;
    }

    FileReport Repair(int readError)
    {
        const auto started = std::chrono::steady_clock::now();
        if (CancelRequested()) {
            // Every input has its line: the ones never started too.
            m_report.outcome = "cancelled";
            m_report.message = LoadLangText("IDS_WORD8");
            return m_report;
        }
        if (readError != 0)
            SystemError(readError);
        else if (Checked())
            RunJob();
        m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return m_report;
    }

private:
    // The checks that need no repair: a file that cannot be read, an empty
    // one and one that is no document at all are told so in their own words
    // (the job has one message for all of them).
    bool Checked()
    {
        const platform::UniqueFd fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat info {};
        if (!fd || ::fstat(fd.Get(), &info) != 0)
            return SystemError(errno);
        if (S_ISDIR(info.st_mode))
            return SystemError(EISDIR);
        if (S_ISREG(info.st_mode) && info.st_size == 0)
            return Refused(LoadLangText("IDS_CLI_EMPTY"));
        m_kind = ClassifyFile(m_path);
        if (m_kind.kind == FileKind::Unreadable)
            return SystemError(m_kind.error);
        if (m_kind.kind == FileKind::Other)
            return Refused(LoadLangText("IDS_CLI_NOT_WORD"));
        return CheckTargetBeforeRepair() && CheckRoomToRepair(static_cast<std::uint64_t>(info.st_size));
    }

    // The system's own reason, as programs on this system give it.
    bool SystemError(int error)
    {
        m_report.outcome = "failed";
        m_report.message = std::strerror(error);
        m_setup.status.Say("quorvel-cli: " + m_label + ": " + m_report.message);
        return false;
    }

    // A message for the person, which the report keeps too.
    void Tell(const std::string& message)
    {
        m_setup.status.Say(m_label + ": " + message);
        m_report.message = message;
    }

    bool Refused(const std::string& message)
    {
        Tell(message);
        m_report.outcome = "failed";
        return false;
    }

    // An explicit output file is checked before the work is done.
    bool CheckTargetBeforeRepair()
    {
        if (!m_setup.outputFile)
            return true;
        const auto& target = *m_setup.outputFile;
        std::error_code ec;
        const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
        if (!std::filesystem::is_directory(folder, ec))
            return Refused("the folder " + folder.string() + " does not exist");
        if (!m_setup.options.force && std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            return Refused(target.string() + " already exists; use --force to replace it");
        return true;
    }

    // The temporary folder needs the file's size and a reserve of 100 MB.
    bool CheckRoomToRepair(std::uint64_t size)
    {
        const auto free = static_cast<std::int64_t>(FreeBytesIn(m_setup.workFolder));
        if (free - kRepairReserve >= static_cast<std::int64_t>(size))
            return true;
        return Refused(LoadLangText("IDS_INFORMATION", 200) + ": " + LoadLangText("IDS_LOWDIKSPACE_TO_REPAIR") +
                       " " + std::to_string(size / 1'048'576 + 1) + " MB");
    }

    void RunJob()
    {
        auto& selection = GetSelectionValues();
        selection.Clear();
        selection.outputExtension = m_path.extension().string().substr(m_path.has_extension() ? 1 : 0);
        selection.sourceTitle = m_path.stem().string();
        std::error_code ec;
        GetDamagedFile().SetPath(std::filesystem::absolute(m_path, ec));

        ConsolePage page(m_setup.status, m_file, m_label);
        // The job says one thing of a file it cannot repair; here it is
        // known whether that file is a Word document at all.
        page.SayInstead(LoadLangText("IDS_WORD9"), LoadLangText(m_kind.kind == FileKind::OtherOffice
                                                                    ? "IDS_CLI_NOT_WORD"
                                                                    : "IDS_CLI_TOO_DAMAGED"));
        g_repairRunning.store(1);
        if (CancelRequested())  // a Ctrl-C just before the start still counts
            g_repairRunning.store(0);
        auto worker = StartRepairWorker(&page, RepairSetup{m_setup.workFolder, InstalledEngines()});
        worker.join();
        m_report.kind = selection.kind.empty() ? "unknown" : selection.kind;
        m_report.message = page.LastMessage();
        if (page.WentBackToFirstPage()) {
            m_report.outcome =
                CancelRequested() || m_report.message == LoadLangText("IDS_WORD8") ? "cancelled" : "failed";
            return;
        }
        m_report.summary = selection.summary;
        m_report.outcome = Save() ? "repaired" : "failed";
    }

    bool Save()
    {
        const auto& selection = GetSelectionValues();
        const bool binaryResult = !selection.repairedPath.empty();
        auto source = binaryResult ? selection.repairedPath : m_setup.workFolder / workfiles::kRepairedPackage;
        auto extension = savefmt::DefaultFormat(selection.outputExtension, binaryResult);
        const std::string natural = savefmt::NaturalFormat(binaryResult);
        const std::string stem = SuggestedName(selection.sourceTitle, LocalNow(), "");
        if (m_setup.options.format) {
            extension = *m_setup.options.format;
            // The result in another format: the office writes it with its
            // own filter from the result it made.
            if (extension != natural) {
                const auto converted = Convert(source, extension);
                if (!converted) {
                    Tell("the repaired document cannot be written as " + extension);
                    KeptAs(source, stem, natural);
                    return false;
                }
                source = *converted;
            }
        }
        SaveOutcome outcome;
        std::filesystem::path target;
        for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
            bool replace = m_setup.options.force;
            if (m_setup.outputFile) {
                target = *m_setup.outputFile;
            } else {
                const auto claim = m_setup.names.Claim(m_outputFolder, stem, extension, m_setup.options.force);
                if (!claim) {
                    Tell("no free name for the copy in " + m_outputFolder.string());
                    KeptAs(source, stem, extension);
                    return false;
                }
                target = claim->path;
                replace = claim->replaces;
            }
            outcome = SaveRepairedDocument({source, target, GetDamagedFile().path, replace});
            if (outcome.status != SaveStatus::TargetExists || m_setup.outputFile)
                break;
        }
        switch (outcome.status) {
        case SaveStatus::Saved: {
            const std::string summary = app::SummaryLine(selection.summary);
            m_setup.status.Say(m_label + ": " + (summary.empty() ? "" : summary + " ") +
                               LoadLangText("IDS_SAVE_COMPLETED"));
            m_report.message = LoadLangText("IDS_SAVE_COMPLETED");
            m_report.output = target.string();
            if (m_setup.printPaths)
                m_setup.status.Print(m_setup.out, target.string());
            return true;
        }
        case SaveStatus::NotEnoughSpace:
            Tell(LoadLangText("IDS_INFORMATION", 200) + ": " + LoadLangText("IDS_LOWDIKSPACE_TO_SAVE"));
            break;
        case SaveStatus::NoResult:
            Tell("the repaired document cannot be read (" + outcome.reason + ")");
            return false;
        case SaveStatus::TargetExists:
            Tell(target.string() + " already exists; use --force to replace it");
            break;
        case SaveStatus::IsDamagedFile:
            Tell("the repaired copy may not replace the damaged file itself");
            break;
        case SaveStatus::CopyFailed:
            Tell("cannot save " + target.string() + ": " + outcome.reason);
            break;
        }
        KeptAs(source, stem, extension);
        return false;
    }

    // The result written anew by the office in format, in the work folder.
    std::optional<std::filesystem::path> Convert(const std::filesystem::path& source, const std::string& format)
    {
        return savefmt::ConvertResult(GetWordAutomation(), source, m_setup.workFolder, format);
    }

    // A result that could not be saved gets a name of its own beside the
    // run folders (not in this run's, which goes at its end), so that the
    // next job's cleanup does not take it, nor a later kept result replace it.
    void KeptAs(const std::filesystem::path& source, const std::string& stem, const std::string& extension)
    {
        std::filesystem::path kept = source;
        for (unsigned n = 1; n <= 100; ++n) {
            const auto candidate = m_setup.workFolder.parent_path() / NumberedName(stem, n, extension);
            const int error = platform::PutInPlace(source, candidate, false);
            if (error == 0) {
                kept = candidate;
                break;
            }
            if (error != EEXIST)
                break;
        }
        std::ostringstream said;
        said << m_label << ": the repaired document was kept as " << kept;  // quoted, as paths are shown
        m_setup.status.Say(said.str());
    }

    const RunSetup& m_setup;
    const std::size_t m_file;
    const std::filesystem::path m_path;
    const std::string m_label;
    const std::filesystem::path m_outputFolder;
    FileKindResult m_kind;
    FileReport m_report;
};

}  // namespace

std::filesystem::path OutputFolderFor(const RunSetup& setup, const InputFile& input)
{
    if (input.subfolder.empty())
        return setup.outputFolder;
    const auto folder = setup.outputFolder / input.subfolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

FileReport RepairFile(const RunSetup& setup, std::size_t file, const InputFile& input,
                      const std::filesystem::path& outputFolder)
{
    return OneFile(setup, file, input.path, outputFolder).Repair(input.readError);
}
