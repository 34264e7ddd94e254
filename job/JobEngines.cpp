/*
 * Connects the recovery engines to the running job. PageEngineHost passes progress, the Cancel
 * switch-off and the missing-office message to the job's page. The two factories build engines
 * with the work folder, g_repairRunning and one program-wide host. With no page given, the host
 * reads g_repairPage at each call, so a single static host serves every job in turn.
 */
#include "job/JobEngines.h"

#include "app/LanguageStore.h"
#include "docengine/DocRecoveryEngine.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"
#include "job/WorkFiles.h"

#include <algorithm>

namespace {

// As start-up asks for them: the texts it shows when no office is found.
constexpr std::size_t kMessageCapacity = 200;

}  // namespace

RepairPageLink* PageEngineHost::Page() const { return m_page ? m_page : g_repairPage.load(); }

RepairPageLink* PageEngineHost::LivePage() const
{
    RepairPageLink* page = Page();
    // A page that has been torn down gets no more reports; calls made after that point do nothing.
    return page && !page->IsTornDown() ? page : nullptr;
}

void PageEngineHost::SetProgress(std::uint32_t percent)
{
    if (RepairPageLink* page = LivePage())
        page->SetProgress(percent);
}

void PageEngineHost::DisableCancel()
{
    if (RepairPageLink* page = LivePage())
        page->DisableCancel();
}

void PageEngineHost::TellOfficeMissing()
{
    RepairPageLink* page = LivePage();
    if (!page)
        return;
    // Read when it is needed: the user may have switched the language
    // since the job began.
    const std::string text =
        LoadLangText("IDS_NOOFFICE1", kMessageCapacity) + "\n" + LoadLangText("IDS_NOOFFICE2", kMessageCapacity);
    // Progress, message, teardown and first page go to the page directly, in this order; once
    // Teardown has run, LivePage would no longer reach it.
    page->SetProgress(100);
    page->ShowMessage(text, LoadLangText("IDS_INFORMATION", kMessageCapacity), MessageIcon::Information);
    page->Teardown();
    page->ShowFirstPage();
}

WordHeaderInfo* PageEngineHost::HeaderInfo()
{
    // The record stays the page's after its teardown: the engine may still
    // be reading it while it finishes.
    RepairPageLink* page = Page();
    return page ? &page->HeaderInfo() : nullptr;
}

void PageEngineHost::ResultPathChosen(const std::filesystem::path& path) { GetSelectionValues().repairedPath = path; }

repair::MappedSource PageEngineHost::DamagedFile() const
{
    const ::DamagedFile& file = GetDamagedFile();
    if (!file.image || file.size <= 0)
        return {};
    return {file.image, static_cast<std::uint64_t>(file.size), file.fileHandle};
}

PageEngineHost& JobEngineHost()
{
    static PageEngineHost host;
    return host;
}

CDocRecoveryEngine* CreateJobDocEngine(CEzWordAutomation* word)
{
    return CreateDocEngine(workfiles::WorkFolder(), g_repairRunning, &JobEngineHost(), word);
}

std::unique_ptr<CDocxRecoveryEngine> MakeJobDocxEngine(CEzWordAutomation* word)
{
    PageEngineHost& host = JobEngineHost();
    // The engine's 64-bit percent is clamped to UINT32_MAX before the page sees it, and the second
    // argument is ignored. Capturing the static host by reference stays valid for the whole run of
    // the program.
    auto progress = [&host](std::uint64_t percent, std::uint32_t) {
        host.SetProgress(static_cast<std::uint32_t>(std::min<std::uint64_t>(percent, UINT32_MAX)));
    };
    auto engine = std::make_unique<CDocxRecoveryEngine>(workfiles::WorkFolder(), g_repairRunning, progress, &host);
    engine->m_pWord = word;
    return engine;
}
