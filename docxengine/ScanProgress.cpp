/*
 * Counts processed bytes and reports a percentage only on Begin and Written; Skipped only adds to
 * the count.
 */
#include "docxengine/ScanProgress.h"

#include <algorithm>

namespace docx {

void ScanProgress::Begin()
{
    m_processed = 0;
    m_packageSize = 0;
    Send(0, 0);
}

// A 5000-byte package gives onePercent 50, so 2500 processed bytes report 50.
void ScanProgress::Written(std::uint64_t bytes)
{
    m_processed += bytes;
    // A package under 100 bytes would make the divisor 0.
    const std::uint64_t onePercent = std::max<std::uint64_t>(m_packageSize / 100, 1);
    Send(m_processed / onePercent, static_cast<std::uint32_t>(m_packageSize));
}

void ScanProgress::Send(std::uint64_t percent, std::uint32_t sizeLow) const
{
    if (m_report)
        m_report(percent, sizeLow);
}

}  // namespace docx
