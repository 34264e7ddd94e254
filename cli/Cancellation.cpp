#include "cli/Cancellation.h"

#include "job/JobState.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <signal.h>

namespace {
std::atomic<bool> g_cancelRequested{false};
}

bool CancelRequested() { return g_cancelRequested.load(); }

void InstallCancellation(std::function<void()> notice)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A thread of its own takes the signals, so the cancel is ordinary code
    // rather than a signal handler, and no system call of the job is
    // interrupted.
    std::thread([signals, notice = std::move(notice)] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0)
                continue;
            if (g_cancelRequested.exchange(true))
                std::_Exit(1);  // asked twice: stop now
            g_repairRunning.exchange(0);
            if (notice)
                notice();
        }
    }).detach();
}
