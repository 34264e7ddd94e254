// Enforces the time limit of office calls: a call that has not come back by
// its deadline gets the office killed, which makes the blocked call return.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace office {

class CallWatchdog {
public:
    explicit CallWatchdog(std::function<void()> onExpiry);
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    void Arm(std::chrono::milliseconds limit);
    void Disarm();
    // The deadline passed while armed (and the expiry action ran).
    bool Expired() const;

private:
    void Loop();

    std::function<void()> m_onExpiry;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_expired = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Arms the watchdog for one call and disarms it when the call is over.
class ArmedCall {
public:
    ArmedCall(CallWatchdog& dog, std::chrono::milliseconds limit) : m_dog(dog) { m_dog.Arm(limit); }
    ~ArmedCall() { m_dog.Disarm(); }
    ArmedCall(const ArmedCall&) = delete;
    ArmedCall& operator=(const ArmedCall&) = delete;

private:
    CallWatchdog& m_dog;
};

}  // namespace office
