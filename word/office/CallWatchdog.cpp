#include "word/office/CallWatchdog.h"

namespace office {

CallWatchdog::CallWatchdog(std::function<void()> onExpiry)
    : m_onExpiry(std::move(onExpiry)), m_thread([this] { Loop(); })
{
}

CallWatchdog::~CallWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CallWatchdog::Arm(std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_armed = true;
    }
    m_changed.notify_all();
}

void CallWatchdog::Disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    m_changed.notify_all();
}

bool CallWatchdog::Expired() const
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}

void CallWatchdog::Loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const auto deadline = m_deadline;
        // The deadline is compared again so that a re-Arm during the wait replaces the old
        // deadline instead of firing it; spurious wakeups simply loop.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_armed && m_deadline == deadline) {
            m_expired = true;
            m_armed = false;
            // The callback runs unlocked, so it may call Expired, Arm or Disarm without
            // deadlocking; m_expired then stays true.
            lock.unlock();
            m_onExpiry();
            lock.lock();
        }
    }
}

}  // namespace office
