/*
 * Counts work in bytes and polls the cancel callback and the clock only once per kPollBytes,
 * latching the first reason to stop.
 */
#include "docxengine/WorkBudget.h"

namespace docx {

WorkBudget::WorkBudget(Clock::duration time, std::function<bool()> keepGoing)
    : m_deadline(Clock::now() + time), m_keepGoing(std::move(keepGoing))
{
}

bool WorkBudget::Spend(std::size_t bytes)
{
    if (m_stop != Stop::None)
        return false;
    m_sincePoll += bytes;
    if (m_sincePoll < kPollBytes)
        return true;
    return Check();
}

// Cancel is tested first, so it wins when the deadline has also passed. Every Check, explicit or
// reached through Spend, resets the byte count.
bool WorkBudget::Check()
{
    if (m_stop != Stop::None)
        return false;
    m_sincePoll = 0;
    ++m_polls;
    if (m_keepGoing && !m_keepGoing())
        m_stop = Stop::Cancelled;
    else if (Clock::now() >= m_deadline)
        m_stop = Stop::OutOfTime;
    return m_stop == Stop::None;
}

}  // namespace docx
