// The program's engines behind the worker's seam. While the Open XML engine
// is still a stand-in, this is the one file that names it.
#include "job/RepairEngines.h"

#include "docengine/DocRecoveryEngine.h"
#include "job/EngineStandIns.h"

#include <memory>

RepairEngines InstalledEngines()
{
    // The binary engine created for the job, shared by the three calls.
    auto current = std::make_shared<CDocRecoveryEngine*>(nullptr);
    RepairEngines engines;
    engines.createDocEngine = [current](CEzWordAutomation* word) {
        *current = CreateDocEngine();
        (*current)->m_pWord = word;
    };
    engines.repairDoc = [current](ByteImage image) { return *current != nullptr && (*current)->Repair(image); };
    engines.destroyDocEngine = [current] {
        DestroyDocEngine();
        *current = nullptr;
    };
    engines.repairDocx = [](CEzWordAutomation* word) {
        auto engine = std::make_unique<standin::CDocxRecoveryEngine>();
        engine->m_pWord = word;
        return engine->Repair();
    };
    return engines;
}
