// Salvage of a damaged Open XML package. The scan walks the raw bytes of the
// package copy for local file entries, copies every entry that lies wholly
// inside the file unchanged into a new package and gives each one a freshly
// built central directory record; nothing is ever inflated or checked
// against its CRC.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>

#include "docxengine/CentralDirectory.h"
#include "docxengine/ChunkWindow.h"
#include "docxengine/LocalHeader.h"
#include "docxengine/ScanProgress.h"
#include "docxengine/WorkFile.h"

// The copy of the damaged file the scan reads, and the package it writes,
// both in the private temp folder.
inline constexpr const char* kPackageCopyName = "tempDoc.zip";
inline constexpr const char* kRebuiltPackageName = "tempRecDoc.docx";

class CDocxRecoveryEngine {
public:
    // tempFolder holds the work files; running is the job's run flag (1 go
    // on, 0 cancelled), polled before every scan step and chunk read;
    // progress receives every progress report of the run.
    CDocxRecoveryEngine(std::filesystem::path tempFolder, const std::atomic<std::int32_t>& running,
                        docx::ProgressReport progress);

    // Rebuilds kPackageCopyName into kRebuiltPackageName. True when the new
    // package was completed, even with no entry in it; false when the copy
    // cannot be opened, the output cannot be created or written, or the job
    // was cancelled (then no output is left behind).
    bool ScanPackage();

    // The directory record of the entry just accepted.
    void AppendCentralRecord();
    // The directory and end records, after the last entry.
    void FinishPackage();

private:
    void ResetScanState();
    // Walks the package to its end or to a stored entry's directory record;
    // false when cancelled or a write failed.
    bool Walk();
    // True when the header at m_position is accepted: its record is appended
    // and the scan position is moved past the entry.
    bool ExamineLocalHeader();
    bool CopyEntry();
    bool Write(const std::uint8_t* data, std::uint64_t size);
    bool Cancelled() const { return m_running.load(std::memory_order_relaxed) == 0; }
    bool Abandon();

    std::filesystem::path m_tempFolder;
    const std::atomic<std::int32_t>& m_running;
    docx::ScanProgress m_progress;

    docx::ChunkWindow m_window;
    docx::CentralDirectory m_directory;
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

    // The entry under examination.
    docx::LocalHeaderFields m_header;
    std::uint64_t m_headerOffset = 0;
    std::uint64_t m_entrySize = 0;
    docx::EntryInForce m_entry;
};
