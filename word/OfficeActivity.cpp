#include "word/OfficeActivity.h"

#include <algorithm>
#include <atomic>

namespace word {
namespace {

// One word, so a reader never sees the work of one call with the figure of
// another: work in bits 0-7, the figure + 1 in bits 8-15, the call above.
std::atomic<std::uint64_t> g_activity{0};

std::uint64_t Pack(OfficeWork work, std::uint32_t call, int percent)
{
    return static_cast<std::uint64_t>(work) | static_cast<std::uint64_t>(percent + 1) << 8
           | static_cast<std::uint64_t>(call) << 16;
}

OfficeActivity Unpack(std::uint64_t word)
{
    return {static_cast<OfficeWork>(word & 0xFF), static_cast<std::uint32_t>(word >> 16),
            static_cast<int>((word >> 8) & 0xFF) - 1};
}

}  // namespace

OfficeActivity CurrentOfficeActivity() { return Unpack(g_activity.load()); }

OfficeWorkScope::OfficeWorkScope(OfficeWork work)
{
    const OfficeActivity before = CurrentOfficeActivity();
    g_activity.store(Pack(work, before.call + 1, -1));
}

OfficeWorkScope::~OfficeWorkScope()
{
    const OfficeActivity now = CurrentOfficeActivity();
    g_activity.store(Pack(OfficeWork::None, now.call, -1));
}

void SetOfficeFigure(std::int64_t value, std::int64_t range)
{
    std::uint64_t seen = g_activity.load();
    while (true) {
        const OfficeActivity now = Unpack(seen);
        // A figure arriving after its call ended belongs to no call.
        if (now.work == OfficeWork::None)
            return;
        const int percent =
            range > 0 ? static_cast<int>(std::clamp<std::int64_t>(value, 0, range) * 100 / range) : -1;
        if (g_activity.compare_exchange_weak(seen, Pack(now.work, now.call, percent)))
            return;
    }
}

}  // namespace word
