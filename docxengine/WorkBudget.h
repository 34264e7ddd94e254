// The bounds of one package's mend as a whole: one time budget for the
// package and the cancel flag, both polled as the work goes on. Every loop
// of the mend that reads damaged bytes counts its work here, and stops when
// told to; polling every kPollBytes of work keeps the cancel within a few
// milliseconds at the speed that work goes (well under 100 ms).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace docx {

class WorkBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kPollBytes = 64 * 1024;

    enum class Stop { None, Cancelled, OutOfTime };

    // keepGoing: false once the job is cancelled (empty: never).
    WorkBudget(Clock::duration time, std::function<bool()> keepGoing);

    // Counts bytes of work (read, decoded or written); false once the work
    // is to stop, and from then on.
    bool Spend(std::size_t bytes);
    // Polls now: false once the work is to stop.
    bool Check();

    Stop Stopped() const { return m_stop; }
    std::size_t Polls() const { return m_polls; }

private:
    const Clock::time_point m_deadline;
    const std::function<bool()> m_keepGoing;
    std::size_t m_sincePoll = 0;
    std::size_t m_polls = 0;
    Stop m_stop = Stop::None;
};

// Spends on budget where there is one; true without one.
inline bool Spend(WorkBudget* budget, std::size_t bytes) { return !budget || budget->Spend(bytes); }

}  // namespace docx
