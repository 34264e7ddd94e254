// TO BE REPLACED by the real engines (see EngineStandIns.h).
#include "job/EngineStandIns.h"

#include <memory>

namespace standin {
namespace {
std::unique_ptr<CDocRecoveryEngine>& CurrentDocEngine()
{
    static std::unique_ptr<CDocRecoveryEngine> engine;
    return engine;
}
}  // namespace

bool CDocRecoveryEngine::Repair(ByteImage) { return false; }

CDocRecoveryEngine* CreateDocEngine()
{
    CurrentDocEngine() = std::make_unique<CDocRecoveryEngine>();
    return CurrentDocEngine().get();
}

void DestroyDocEngine() { CurrentDocEngine().reset(); }

bool CDocxRecoveryEngine::Repair() { return false; }

}  // namespace standin
