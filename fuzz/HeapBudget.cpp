#include "fuzz/HeapBudget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace fuzzing {
namespace {

// Bytes live in the whole process, as seen by the hooks since they were
// installed; only differences are ever used.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_start{0};
std::atomic<bool> g_armed{false};

[[noreturn]] void Exceeded(std::int64_t beyond, std::size_t request)
{
    // No allocation here: the hook runs inside the allocator.
    char message[200];
    const int length = std::snprintf(message, sizeof message,
                                     "==HeapBudget== %lld bytes of heap live beyond the input's start "
                                     "(budget %lld) after an allocation of %zu bytes\n",
                                     static_cast<long long>(beyond), static_cast<long long>(kHeapBudgetBytes),
                                     request);
    if (length > 0)
        (void)!::write(2, message, static_cast<std::size_t>(length));
    __sanitizer_print_stack_trace();
    std::abort();
}

void OnMalloc(const volatile void*, std::size_t size)
{
    const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed)
                              + static_cast<std::int64_t>(size);
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    const std::int64_t beyond = live - g_start.load(std::memory_order_relaxed);
    if (beyond > kHeapBudgetBytes) {
        g_armed.store(false);  // the report must not trip over itself
        Exceeded(beyond, size);
    }
}

void OnFree(const volatile void* pointer)
{
    // Only the allocator's own live chunks; anything else it reports itself.
    const void* p = const_cast<const void*>(pointer);
    if (p == nullptr || !__sanitizer_get_ownership(p))
        return;
    g_live.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

bool Install()
{
    if (!__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree)) {
        static const char message[] = "==HeapBudget== no room for the allocation hooks\n";
        (void)!::write(2, message, sizeof message - 1);
        std::abort();
    }
    return true;
}

}  // namespace

HeapBudgetScope::HeapBudgetScope()
{
    static const bool installed = Install();
    (void)installed;
    g_start.store(g_live.load());
    g_armed.store(true);
}

HeapBudgetScope::~HeapBudgetScope()
{
    g_armed.store(false);
}

}  // namespace fuzzing
