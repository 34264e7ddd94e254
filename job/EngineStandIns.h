// TO BE REPLACED: stand-ins for the two recovery engines until docengine/
// and docxengine/ provide CreateDocEngine, CDocRecoveryEngine,
// DestroyDocEngine and CDocxRecoveryEngine. They have the engines' shape and
// answer failure, so a job runs end to end and reports "cannot be repaired".
// They live in their own namespace so that the real engines can land beside
// them without a clash; job/InstalledEngines.cpp is the only user.
#pragma once

#include "docengine/ReadInt.h"

class CEzWordAutomation;

namespace standin {

class CDocRecoveryEngine {
public:
    CEzWordAutomation* m_pWord = nullptr;  // not owned
    bool Repair(ByteImage image);
};

CDocRecoveryEngine* CreateDocEngine();
void DestroyDocEngine();

class CDocxRecoveryEngine {
public:
    CEzWordAutomation* m_pWord = nullptr;  // not owned
    bool Repair();
};

}  // namespace standin
