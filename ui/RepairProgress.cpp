/*
 * Keeps one bar value that never falls. Engine percentages fill 0 to 40, each office call takes
 * half of what is left below 99, and only Finish reaches 100.
 */
#include "ui/RepairProgress.h"

#include <algorithm>

namespace wizard {

RepairProgress::RepairProgress(const word::OfficeActivity& before) : m_call(before.call) {}

void RepairProgress::Raise(int value)
{
    // Before Finish the value is capped at 99, so Raise(120) leaves 99; a lower value never
    // replaces a higher one.
    m_value = std::max(m_value, std::min(value, m_finished ? 100 : kBeforeTheEnd));
}

void RepairProgress::EngineReport(std::uint32_t percent)
{
    if (percent <= 100)
        Raise(static_cast<int>(percent) * kEngineShare / 100);
}

void RepairProgress::EndCall()
{
    if (m_inCall)
        Raise(m_callStart + m_callSpan);
    m_inCall = false;
    m_busy = false;
}

void RepairProgress::Observe(const word::OfficeActivity& now)
{
    if (now.call != m_call) {
        EndCall();
        // Calls that began and ended between two looks: one share for them.
        const std::uint32_t unseen = now.call - m_call - (now.work != word::OfficeWork::None ? 1u : 0u);
        if (unseen > 0)
            Raise(m_value + (kBeforeTheEnd - m_value) / 2);
        m_call = now.call;
        if (now.work != word::OfficeWork::None) {
            m_inCall = true;
            m_callStart = m_value;
            // A new call starting at 69 gets a span of (99-69)/2 = 15, so the office reporting 50%
            // puts the bar at 76.
            m_callSpan = (kBeforeTheEnd - m_value) / 2;
        }
    }
    if (now.work == word::OfficeWork::None) {
        EndCall();
        return;
    }
    m_busy = now.percent < 0;
    if (!m_busy)
        Raise(m_callStart + m_callSpan * now.percent / 100);
}

void RepairProgress::Finish()
{
    m_finished = true;
    m_busy = false;
    Raise(100);
}

}  // namespace wizard
