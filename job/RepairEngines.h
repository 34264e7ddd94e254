// The two recovery engines as the repair worker calls them. InstalledEngines()
// gives the program's engines; tests hand the worker fakes instead.
#pragma once

#include "docengine/ReadInt.h"

#include <functional>

class CEzWordAutomation;

struct RepairEngines {
    // A new current binary engine for the job (CreateJobDocEngine), with
    // word as its office object.
    std::function<void(CEzWordAutomation* word)> createDocEngine;
    // CDocRecoveryEngine::Repair(image) on that engine: true when the repaired
    // document was produced.
    std::function<bool(ByteImage image)> repairDoc;
    // DestroyDocEngine().
    std::function<void()> destroyDocEngine;
    // A fresh CDocxRecoveryEngine with m_pWord set to word, its Repair() on
    // the package copy, then released: true when tempRecDoc.docx was made.
    std::function<bool(CEzWordAutomation* word)> repairDocx;
};

RepairEngines InstalledEngines();
