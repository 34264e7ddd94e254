// The heap an engine may hold on top of the file it reads. The engines work
// on a mapped image of the damaged file, so what they allocate themselves
// must stay bounded whatever the bytes say: no count or length read from a
// damaged file may make them reserve memory in proportion to it, let alone
// beyond it. Every fuzz target runs each input inside a HeapBudgetScope;
// when the bytes allocated during the input and still live exceed the
// budget, the scope prints a stack and aborts, which libFuzzer keeps as a
// finding like any crash.
//
// libFuzzer's -malloc_limit_mb catches a single oversized allocation and
// -rss_limit_mb a bloated process; neither sees many moderate allocations
// that are kept, which is what this budget is for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// 64 MiB of live heap beyond what was live when the input started (the
// input itself and everything libFuzzer holds, its corpus included).
inline constexpr std::int64_t kHeapBudgetBytes = std::int64_t{64} << 20;

class HeapBudgetScope {
public:
    HeapBudgetScope();
    ~HeapBudgetScope();
    HeapBudgetScope(const HeapBudgetScope&) = delete;
    HeapBudgetScope& operator=(const HeapBudgetScope&) = delete;
};

}  // namespace fuzzing
