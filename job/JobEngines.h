// The engines as the repair job runs them: wired to the job's run flag, its
// repair page, its work folder and its selection values. The engines know
// none of these; they see the host interface (repair/EngineHost.h) alone.
#pragma once

#include "repair/EngineHost.h"

#include <memory>

class CDocRecoveryEngine;
class CDocxRecoveryEngine;
class CEzWordAutomation;
class RepairPageLink;

// The engines' host over a repair page. Progress, the switched-off Cancel
// and the message of a missing office reach the page while it is there (not
// torn down yet); the header record is the page's; the result's place goes
// to the selection values; the damaged file is the job's.
class PageEngineHost : public repair::EngineHost {
public:
    // page null: the page of the running job (g_repairPage) at each call.
    explicit PageEngineHost(RepairPageLink* page = nullptr) : m_page(page) {}

    void SetProgress(std::uint32_t percent) override;
    void DisableCancel() override;
    // The message that no office is installed (IDS_NOOFFICE1 and
    // IDS_NOOFFICE2 of the current language), then the page's teardown and
    // the first page.
    void TellOfficeMissing() override;
    WordHeaderInfo* HeaderInfo() override;
    void ResultPathChosen(const std::filesystem::path& path) override;
    repair::MappedSource DamagedFile() const override;

private:
    RepairPageLink* Page() const;
    RepairPageLink* LivePage() const;

    RepairPageLink* m_page = nullptr;
};

// The host of whichever job is running, for the life of the program.
PageEngineHost& JobEngineHost();

// A new current binary engine (CreateDocEngine) for the running job: the
// work folder, g_repairRunning and JobEngineHost(); word is its office
// object until Repair makes its own.
CDocRecoveryEngine* CreateJobDocEngine(CEzWordAutomation* word = nullptr);

// A package engine for the running job, with word as its office object.
std::unique_ptr<CDocxRecoveryEngine> MakeJobDocxEngine(CEzWordAutomation* word);
