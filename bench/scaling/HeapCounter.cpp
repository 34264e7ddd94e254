/*
 * Counts the bytes held through replaced global operator new and delete, and keeps a peak measured
 * from a base that ResetHeapPeak sets, so a benchmark can read the most heap one run held. Each
 * allocation records its requested size in a header just before the pointer it returns, and every
 * delete form subtracts that size again. Under AddressSanitizer the counting operators are
 * compiled out, and HeapPeakBytes returns -1.
 */
#include "bench/scaling/HeapCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_BENCH_NO_HEAP_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_BENCH_NO_HEAP_COUNT 1
#endif

namespace scaling {
namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_base{0};
std::atomic<std::int64_t> g_peak{0};

}  // namespace

#ifndef QUORVEL_BENCH_NO_HEAP_COUNT

// Each block carries its size in front, so that every form of delete can
// count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedAllocate(std::size_t size)
{
    // The header is one max_align_t alignment wide, so the pointer returned past it keeps the
    // alignment malloc gave.
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    std::int64_t peak = g_peak.load();
    // When the exchange fails it reloads peak, so a concurrent allocation can raise the peak but
    // never lower it.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer) noexcept
{
    if (!pointer)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    g_live.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)));
    std::free(block);
}

void ResetHeapPeak()
{
    g_base.store(g_live.load());
    g_peak.store(g_live.load());
}

std::int64_t HeapPeakBytes()
{
    // For example, with 1000 bytes live at the reset and a later peak of 5000, this returns 4000.
    return g_peak.load() - g_base.load();
}

#else

void ResetHeapPeak() {}
std::int64_t HeapPeakBytes() { return -1; }

#endif

}  // namespace scaling

#ifndef QUORVEL_BENCH_NO_HEAP_COUNT
void* operator new(std::size_t size) { return scaling::CountedAllocate(size); }
void* operator new[](std::size_t size) { return scaling::CountedAllocate(size); }
void operator delete(void* pointer) noexcept { scaling::CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { scaling::CountedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { scaling::CountedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { scaling::CountedFree(pointer); }
#endif
