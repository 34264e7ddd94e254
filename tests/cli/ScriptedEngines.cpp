// Engines for the end-to-end tests of quorvel-cli, linked in place of the
// program's own (this definition of InstalledEngines() wins over the one in
// the core library). What they do is chosen by QUORVEL_SCRIPTED_ENGINE:
//   repair            write a result into the work folder and succeed
//   wait-for-cancel   write a result, touch $QUORVEL_SCRIPTED_MARKER, then
//                     wait until the job is cancelled and give up, leaving
//                     the result behind for the front end to clear
//   office-missing    tell the user and close the page, as an engine does
//                     when no office can be started
//   cannot-repair     give up, as an engine does with nothing to save
//   wait-if-named     wait-for-cancel for files whose name holds "wait",
//                     repair for the others
// Every engine that waits also touches $QUORVEL_SCRIPTED_MARKER.<pid>, so
// that a test sees which processes are repairing at once.
// A result comes with a summary of what it holds, as the real engines give.
#include "job/JobState.h"
#include "job/RepairEngines.h"
#include "job/RepairPageLink.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::string Script()
{
    const char* value = std::getenv("QUORVEL_SCRIPTED_ENGINE");
    return value ? value : "repair";
}

bool Act(const std::filesystem::path& result, const std::string& content)
{
    auto script = Script();
    if (script == "wait-if-named")
        script = GetDamagedFile().path.filename().string().find("wait") != std::string::npos ? "wait-for-cancel"
                                                                                              : "repair";
    if (script == "cannot-repair")
        return false;
    if (script == "office-missing") {
        g_repairPage.load()->SetProgress(100);
        g_repairPage.load()->ShowMessage("no office here", "Information", MessageIcon::Information, MessageButtons::Ok);
        g_repairPage.load()->Teardown();
        g_repairPage.load()->ShowFirstPage();
        return false;
    }
    g_repairPage.load()->SetProgress(85);
    std::ofstream(result, std::ios::binary) << content;
    if (script != "wait-for-cancel")
        return true;
    if (const char* marker = std::getenv("QUORVEL_SCRIPTED_MARKER")) {
        std::ofstream(marker) << "started";
        std::ofstream(std::string(marker) + "." + std::to_string(::getpid())) << "started";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_repairRunning.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
}

}  // namespace

RepairEngines InstalledEngines()
{
    RepairEngines engines;
    engines.createDocEngine = [](CEzWordAutomation*) {};
    engines.repairDoc = [](ByteImage image) {
        const auto result = workfiles::WorkFolder() / workfiles::kRepairedDocument;
        const bool ok = Act(result, "repaired binary document of " + std::to_string(image.size()) + " bytes");
        if (ok) {
            GetSelectionValues().repairedPath = result;
            GetSelectionValues().summary = {RecoveryMethod::StreamRebuild, {1234, 6000, 56, 3, 2, u"First words\r", {}, 0}, 0.75, {}, false};
        }
        return ok;
    };
    engines.destroyDocEngine = [] {};
    engines.repairDocx = [](CEzWordAutomation*) {
        const bool ok = Act(workfiles::WorkFolder() / workfiles::kRepairedPackage, "repaired package");
        if (ok)
            GetSelectionValues().summary = {RecoveryMethod::SalvagedParts, {7, 40, 2, 0, 0, u"Seven", {}, 0}, std::nullopt, {}, false};
        return ok;
    };
    return engines;
}
