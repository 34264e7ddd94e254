// Salvage of a damaged Open XML package. The scan walks the raw bytes of the
// package copy for local file entries, copies every entry that lies wholly
// inside the file unchanged into a new package and gives each one a freshly
// built central directory record; the scan itself inflates nothing and
// checks no CRC. What it meets goes into the model of the package that the
// mending (which does both) completes.
#pragma once

#include <array>
#include <optional>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_map>
#include <vector>

#include "docxengine/CentralDirectory.h"
#include "docxengine/ChunkWindow.h"
#include "docxengine/LocalHeader.h"
#include "docxengine/PackageMend.h"
#include "docxengine/PackageModel.h"
#include "docxengine/PackageYardstick.h"
#include "docxengine/ScanProgress.h"
#include "docxengine/WorkFile.h"
#include "repair/EngineHost.h"
#include "repair/ResultJudge.h"
#include "repair/Yardstick.h"
#include "word/Dispatch.h"
#include "word/ResultSummary.h"

class CEzWordAutomation;

// The copy of the damaged file the scan reads, and the package it writes,
// both in the private temp folder; and a work file of older versions that
// the engine still clears away.
inline constexpr const char* kPackageCopyName = "tempDoc.zip";
inline constexpr const char* kRebuiltPackageName = "tempRecDoc.docx";
inline constexpr const char* kStaleWorkFileName = "rdtstf.bin";
// The plain document made from the salvaged text when the office will not
// open the rebuilt package.
inline constexpr const char* kMinimalDocumentName = "tempTextDoc.docx";
// The damaged package as the office reads it by itself, when that is read.
inline constexpr const char* kOfficeAloneName = "tempOfficeDoc.docx";

class CDocxRecoveryEngine {
public:
    // tempFolder holds the work files (an empty path makes every run fail);
    // running is the job's run flag (1 go on, 0 cancelled), polled before
    // every scan step and chunk read; progress receives every progress
    // report of the scan; host is told when Word is missing (may be null).
    CDocxRecoveryEngine(std::filesystem::path tempFolder, const std::atomic<std::int32_t>& running,
                        docx::ProgressReport progress, repair::EngineHost* host = nullptr);

    // Rebuilds the package, mends it (damaged parts salvaged, the package's
    // description made to agree with what is left) and has Word open it.
    // When every part is whole, the package Word opened is the result;
    // when parts were salvaged, Word saves its own reading over it. When
    // Word cannot open it, or opens it without any of the main part's
    // text, the salvaged text alone goes into a new document that Word
    // saves. When anything was lost, Word also reads the damaged package
    // by itself. The judge (repair/ResultJudge) chooses among these by the
    // words of the package's own text each holds (the yardstick), and the
    // summary says what came back and what was lost by the same measure.
    // True when tempRecDoc.docx is such a result; false when the rebuild
    // failed or was cancelled, Word opened nothing or its save failed, or
    // Word is not installed (then the host was told, which tells the user
    // and closes the repair page).
    bool Repair();

    // What the mending of the last Repair found and did.
    const docx::MendOutcome& Mend() const { return m_mend; }
    // True when the last result holds the salvaged text alone, without
    // the document's formatting.
    bool TextAlone() const { return m_textAlone; }
    // What the last Repair gave back.
    const ResultSummary& Summary() const { return m_summary; }
    // True when the last result is the office's own reading of the
    // damaged package, which held more than anything rebuilt here.
    bool OfficeAlone() const { return m_officeAlone; }
    // Offsets of the local headers the scan had to leave (cut short, sizes
    // lost), kept for the mending.
    const std::vector<std::uint64_t>& SalvageHeaders() const { return m_salvageHeaders; }

    // Rebuilds kPackageCopyName into kRebuiltPackageName. True when the new
    // package was completed, even with no entry in it; false when the copy
    // cannot be opened, the output cannot be created or written, or the job
    // was cancelled (then no output is left behind).
    bool ScanPackage();

    // The process-wide Word automation object, set before Repair; not owned.
    CEzWordAutomation* m_pWord = nullptr;

    // The directory record of the entry just accepted.
    void AppendCentralRecord();
    // The directory records held in memory at most: beyond that they go to
    // a work file, so that a package of many tiny entries cannot make the
    // directory grow in memory with the package.
    static constexpr std::size_t kDirectoryInMemory = docx::CentralDirectory::kInitialCapacity;
    // The entries the model keeps at most (a package without ZIP64 records
    // holds fewer), and the longest name it keeps of each.
    static constexpr std::size_t kMostModelEntries = 0xFFFF;
    static constexpr std::size_t kLongestModelName = 1024;
    // The directory and end records, after the last entry.
    void FinishPackage();

    // What the last Repair learnt of the damaged package.
    const docx::PackageModel& Model() const { return m_model; }

private:
    // A result the office has loaded (and, where it must, saved), with
    // what it holds and how much of the yardstick that is.
    struct Candidate {
        judge::Candidate verdict;
        std::filesystem::path file;
        DocumentContent content;
        RecoveryMethod method = RecoveryMethod::None;
        judge::Measure measure;
    };

    void TellWordMissing();
    judge::Promise PromiseOf(const docx::PackageYardstick& yardstick) const;
    // The open document, read and measured.
    Candidate ReadCandidate(judge::Source source, RecoveryMethod method, std::filesystem::path file,
                            const docx::PackageYardstick& yardstick);
    // The candidates, measured against the yardstick, and the judge's
    // choice put in place as kRebuiltPackageName: the rebuilt package
    // (when the office opened it: rebuiltStatus), the text of the main part
    // alone where that holds less than the yardstick promises, and the
    // office's own reading of the damaged package where anything was lost.
    // False when none is a result.
    bool Conclude(const docx::PackageYardstick& yardstick, HRESULT rebuiltStatus);
    // True when the reading holds some of the main part's text, or there
    // is none to hold.
    static bool MainTextShown(const judge::Measure& measure);
    // The salvaged text of the main part in a new document the office has
    // saved; empty when there is no text or the office refused it.
    std::optional<Candidate> TextAlone(const docx::PackageYardstick& yardstick);
    // Has the office load the damaged package itself; it is left open.
    bool OpenOfficeAlone();
    // The chosen candidate saved where that is still to do, and moved to
    // rebuilt; false when that fails.
    bool PutInPlace(const Candidate& chosen, const std::filesystem::path& rebuilt);
    void Describe(const docx::PackageYardstick& yardstick, const Candidate& result);
    void NoteSalvageHeader();
    // The accepted entry into the model, with what its local header and
    // data descriptor say.
    void NoteEntry(const docx::LocalHeaderFields& local, const std::optional<docx::LocalHeaderFields>& described,
                   bool liesWhole);
    void RemoveWorkFile(const char* name) const;
    void ResetScanState();
    // Walks the package to its end or to a stored entry's directory record;
    // false when cancelled or a write failed.
    bool Walk();
    // True when the header at m_position is accepted: its record is appended
    // and the scan position is moved past the entry.
    bool ExamineLocalHeader();
    // The data descriptor (signature, CRC-32, sizes) whose compressed size
    // places the data start of its entry at dataStart, in the current chunk
    // or anywhere after it; empty when there is none.
    std::optional<std::array<std::uint8_t, 16>> DescriptorFor(std::uint64_t dataStart);
    // Indexes the descriptors found from m_farScanEnd on, a block at a time,
    // until one places its data at dataStart or the file ends.
    void ScanAheadForDescriptor(std::uint64_t dataStart);
    bool CopyEntry();
    // Moves the records in memory to the directory's work file.
    void SpillDirectory();
    // The whole directory into the output, the records in the work file
    // first, reported as one write.
    bool WriteDirectory();
    bool Write(const std::uint8_t* data, std::uint64_t size);
    bool Cancelled() const { return !repair::StillRunning(m_running); }
    bool Abandon();

    std::filesystem::path m_tempFolder;
    const std::atomic<std::int32_t>& m_running;
    docx::ScanProgress m_progress;
    repair::EngineHost* m_host = nullptr;

    docx::ChunkWindow m_window;
    docx::CentralDirectory m_directory;
    // The records moved out of memory: a file without a name in the
    // private temp folder, its size and the number of records in it.
    docx::UniqueFd m_directorySpill;
    std::uint64_t m_spilledBytes = 0;
    std::uint64_t m_spilledEntries = 0;
    docx::UniqueFd m_input;
    docx::UniqueFd m_output;
    std::filesystem::path m_outputPath;
    bool m_writeFailed = false;

    std::uint64_t m_packageSize = 0;
    bool m_largePackage = false;
    std::uint64_t m_position = 0;
    std::uint64_t m_outputOffset = 0;
    std::uint64_t m_entryCount = 0;
    std::array<std::uint8_t, 2> m_versionBytes{};

    // The current chunk's data descriptors by the data start they imply,
    // and those found past the chunks read so far (an entry whose data
    // crosses into later chunks); the file after m_farScanEnd is not
    // searched yet, so that no byte is searched twice.
    using Descriptor = std::array<std::uint8_t, 16>;
    std::uint64_t m_descriptorChunk = UINT64_MAX;
    std::unordered_map<std::uint64_t, Descriptor> m_descriptorsByDataStart;
    std::unordered_map<std::uint64_t, Descriptor> m_descriptorsAhead;
    std::uint64_t m_farScanEnd = 0;

    std::vector<std::uint64_t> m_salvageHeaders;
    docx::PackageModel m_model;
    docx::MendOutcome m_mend;
    ResultSummary m_summary;
    bool m_textAlone = false;
    bool m_officeAlone = false;

    // The entry under examination.
    docx::LocalHeaderFields m_header;
    std::uint64_t m_headerOffset = 0;
    std::uint64_t m_entrySize = 0;
    docx::EntryInForce m_entry;
};
