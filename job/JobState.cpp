#include "job/JobState.h"

#include "word/EzWordAutomation.h"

std::atomic<std::int32_t> g_repairRunning{0};
RepairPageLink* g_repairPage = nullptr;
std::atomic<std::thread::native_handle_type> g_repairThread{};

namespace {
std::unique_ptr<CEzWordAutomation>& WordAutomation()
{
    static std::unique_ptr<CEzWordAutomation> word;
    return word;
}
}  // namespace

CEzWordAutomation* GetWordAutomation() { return WordAutomation().get(); }

void ReplaceWordAutomation(std::unique_ptr<CEzWordAutomation> word) { WordAutomation() = std::move(word); }

void ReleaseWordAutomation() { WordAutomation().reset(); }
