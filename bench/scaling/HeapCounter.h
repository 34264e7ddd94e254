// The heap held through operator new while the benchmark runs one scan: the
// process replaces the global operator new and delete with counting ones
// (not under the sanitizers, which bring their own).
#pragma once

#include <cstdint>

namespace scaling {

// Starts a new measurement: the peak is taken relative to what is live now.
void ResetHeapPeak();
// The most bytes live through operator new beyond the reset, so far; -1
// when the counting operators are not in this build.
std::int64_t HeapPeakBytes();

}  // namespace scaling
