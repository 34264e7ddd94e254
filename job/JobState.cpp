#include "job/JobState.h"

#include "word/EzWordAutomation.h"

std::atomic<std::int32_t> g_repairRunning{0};
std::atomic<RepairPageLink*> g_repairPage{nullptr};
std::atomic<std::thread::native_handle_type> g_repairThread{};

namespace {
// Held by a plain pointer on purpose: the object may keep office objects
// alive, and those must go while the office runtime still exists, that is
// through ReleaseWordAutomation() at shutdown, never from the static
// destructors that run after it.
CEzWordAutomation*& WordAutomation()
{
    static CEzWordAutomation* word = nullptr;
    return word;
}
}  // namespace

CEzWordAutomation* GetWordAutomation() { return WordAutomation(); }

void ReplaceWordAutomation(std::unique_ptr<CEzWordAutomation> word)
{
    delete WordAutomation();
    WordAutomation() = word.release();
}

void ReleaseWordAutomation() { ReplaceWordAutomation(nullptr); }
