// The progress measure of the package salvage: every byte passed over and
// every byte written counts, and after each write the repair page is told
// the percentage of the package size.
#pragma once

#include <cstdint>
#include <functional>

namespace docx {

// percent: processed bytes / (package size / 100), which can exceed 100 once
// the directory is written (the page ignores such values); sizeLow: the
// package size cut to 32 bits.
using ProgressReport = std::function<void(std::uint64_t percent, std::uint32_t sizeLow)>;

class ScanProgress {
public:
    explicit ScanProgress(ProgressReport report) : m_report(std::move(report)) {}

    // A new run: processed count 0 and the opening report (0, 0).
    void Begin();
    void SetPackageSize(std::uint64_t size) { m_packageSize = size; }
    void Skipped(std::uint64_t bytes) { m_processed += bytes; }
    // Counts written bytes and reports.
    void Written(std::uint64_t bytes);

    std::uint64_t Processed() const { return m_processed; }

private:
    void Send(std::uint64_t percent, std::uint32_t sizeLow) const;

    ProgressReport m_report;
    std::uint64_t m_packageSize = 0;
    std::uint64_t m_processed = 0;
};

}  // namespace docx
