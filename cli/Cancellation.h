// Ctrl-C (and a termination request) cancel the running job the way the
// wizard's Cancel button does: the job flag is cleared and the engines stop at
// their next checkpoint. A second Ctrl-C ends the program at once.
#pragma once

#include <functional>

// Blocks SIGINT and SIGTERM in the calling thread (and the threads it starts
// later) and hands them to a watcher thread. Call before any other thread
// exists. notice runs on the watcher thread at the first signal.
void InstallCancellation(std::function<void()> notice);

// True once a cancel was asked for.
bool CancelRequested();
