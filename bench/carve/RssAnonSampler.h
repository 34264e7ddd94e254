// Samples the process's private anonymous memory (RssAnon in
// /proc/self/status) on a thread of its own and keeps the highest value.
// VmHWM cannot be used: it counts the pages of the mapped input file too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class RssAnonSampler {
public:
    explicit RssAnonSampler(std::chrono::microseconds period = std::chrono::milliseconds(2));
    ~RssAnonSampler();
    RssAnonSampler(const RssAnonSampler&) = delete;
    RssAnonSampler& operator=(const RssAnonSampler&) = delete;

    // Takes a last sample and stops; returns the peak in KiB.
    std::uint64_t Stop();
    std::uint64_t PeakKiB() const { return m_peak.load(); }

    // One reading of RssAnon in KiB (0 when it cannot be read).
    static std::uint64_t CurrentKiB();

private:
    void Sample();

    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_peak{0};
    std::thread m_thread;
};
