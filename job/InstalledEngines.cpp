// The program's engines behind the worker's seam: the binary document engine
// and the Open XML package engine.
#include "job/RepairEngines.h"

#include "docengine/DocRecoveryEngine.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "job/DamagedFile.h"
#include "job/JobEngines.h"

#include <memory>

RepairEngines InstalledEngines()
{
    // The binary engine created for the job, shared by the three calls.
    auto current = std::make_shared<CDocRecoveryEngine*>(nullptr);
    RepairEngines engines;
    engines.createDocEngine = [current](CEzWordAutomation* word) {
        *current = CreateJobDocEngine(word);
    };
    engines.repairDoc = [current](ByteImage image) {
        if (*current == nullptr)
            return false;
        const bool repaired = (*current)->Repair(image);
        GetSelectionValues().summary = (*current)->Summary();
        return repaired;
    };
    engines.destroyDocEngine = [current] {
        DestroyDocEngine();
        *current = nullptr;
    };
    engines.repairDocx = [](CEzWordAutomation* word) {
        // One engine per run, so every run starts from a clean scan state.
        auto engine = MakeJobDocxEngine(word);
        const bool repaired = engine->Repair();
        GetSelectionValues().textOnly = repaired && engine->TextAlone();
        GetSelectionValues().summary = engine->Summary();
        return repaired;
    };
    return engines;
}
