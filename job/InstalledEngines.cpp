// The program's engines behind the worker's seam. While the recovery engines
// are still stand-ins, this is the one file that names them.
#include "job/RepairEngines.h"

#include "job/EngineStandIns.h"

#include <memory>

RepairEngines InstalledEngines()
{
    using namespace standin;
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
        auto engine = std::make_unique<CDocxRecoveryEngine>();
        engine->m_pWord = word;
        return engine->Repair();
    };
    return engines;
}
