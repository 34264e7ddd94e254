/*
 * Tracks the highest RssAnon reading: the constructor samples once, then a thread samples every
 * period until Stop sets the flag, joins it and samples once more. The peak is raised by
 * compare-exchange, since the thread and the caller may sample at once.
 */
#include "RssAnonSampler.h"

#include <fstream>
#include <string>

RssAnonSampler::RssAnonSampler(std::chrono::microseconds period)
{
    Sample();
    m_thread = std::thread([this, period] {
        while (!m_stop.load()) {
            Sample();
            std::this_thread::sleep_for(period);
        }
    });
}

RssAnonSampler::~RssAnonSampler()
{
    Stop();
}

std::uint64_t RssAnonSampler::Stop()
{
    // The exchange lets only the first Stop join, so the destructor's call after an explicit one
    // skips it.
    if (!m_stop.exchange(true) && m_thread.joinable())
        m_thread.join();
    Sample();
    return m_peak.load();
}

void RssAnonSampler::Sample()
{
    const std::uint64_t now = CurrentKiB();
    std::uint64_t peak = m_peak.load();
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
}

std::uint64_t RssAnonSampler::CurrentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib;
        }
        // Skips the rest of a line whose first word is not the key.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}
