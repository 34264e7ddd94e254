// What the repair page's bar shows. The engines report their own work on the
// damaged file's bytes; the office's loads and saves, which take most of a
// repair's time, report nothing through them. So the engines' figures fill
// the first share of the bar, each call of the office then fills half of
// the room that is left (by the office's own figure where it gives one, as
// a busy bar where it gives none), and only the job's end fills the bar: a
// full bar means done.
#pragma once

#include "word/OfficeActivity.h"

#include <cstdint>

namespace wizard {

class RepairProgress {
public:
    // The share of the bar the engines' own 0-100 fills.
    static constexpr int kEngineShare = 40;
    // The highest the bar goes before the job has ended.
    static constexpr int kBeforeTheEnd = 99;

    // before: what the office was doing when the job began (its calls are
    // not the job's).
    explicit RepairProgress(const word::OfficeActivity& before = {});

    // An engine's percentage (values above 100 are not progress).
    void EngineReport(std::uint32_t percent);
    // What the office is doing now, as seen at a tick of the page's timer.
    void Observe(const word::OfficeActivity& now);
    // The job has ended.
    void Finish();

    int Value() const { return m_value; }
    // The office is in a call and gives no figure for it.
    bool Busy() const { return m_busy; }

private:
    void Raise(int value);
    void EndCall();

    int m_value = 0;
    bool m_busy = false;
    bool m_finished = false;
    std::uint32_t m_call = 0;  // the office's call last seen
    bool m_inCall = false;
    int m_callStart = 0;
    int m_callSpan = 0;
};

}  // namespace wizard
