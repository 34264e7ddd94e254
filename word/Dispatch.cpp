/*
 * Keeps two process-wide tables, each behind its own mutex: the registry that maps class names to
 * factories, and the single installed office-process tracker. Lookups copy the factory out under
 * the lock and call it only after releasing it. A factory's own functions may therefore call back
 * into the registry without deadlocking the non-recursive mutex.
 */
#include "word/Dispatch.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_registryMutex;

std::map<std::string, ClassFactory>& Factories()
{
    // A function-local static is built on first use, so a registration made from another static
    // initialiser still finds it ready.
    static std::map<std::string, ClassFactory> factories;
    return factories;
}

// Answers when no tracker is installed: nothing is running, and closing or ending does nothing.
class NoOfficeProcesses final : public IOfficeProcesses {
public:
    bool AnyRunning() override { return false; }
    void RequestClose() override {}
    void Terminate() override {}
};

std::mutex g_trackerMutex;
std::shared_ptr<IOfficeProcesses> g_tracker;

}  // namespace

namespace ClassRegistry {

void Register(const std::string& progId, ClassFactory factory)
{
    std::lock_guard lock(g_registryMutex);
    // A factory with no create function removes the entry rather than storing an empty factory.
    if (!factory.create)
        Factories().erase(progId);
    else
        Factories()[progId] = std::move(factory);
}

bool IsRegistered(const std::string& progId)
{
    ClassFactory factory;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = Factories().find(progId);
        if (it == Factories().end())
            return false;
        factory = it->second;
    }
    // A factory without isInstalled counts as installed.
    return !factory.isInstalled || factory.isInstalled();
}

HRESULT Create(const std::string& progId, DispatchPtr& out)
{
    // Cleared first, so every failure path leaves out null.
    out.reset();
    ClassFactory factory;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = Factories().find(progId);
        if (it == Factories().end())
            return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    if (factory.isInstalled && !factory.isInstalled())
        return REGDB_E_CLASSNOTREG;
    return factory.create(out);
}

}  // namespace ClassRegistry

namespace OfficeProcesses {

void Install(std::shared_ptr<IOfficeProcesses> tracker)
{
    std::lock_guard lock(g_trackerMutex);
    g_tracker = std::move(tracker);
}

IOfficeProcesses& Get()
{
    static NoOfficeProcesses none;
    std::lock_guard lock(g_trackerMutex);
    // The lock covers only the read of the pointer, not the use of the returned reference.
    return g_tracker ? *g_tracker : none;
}

}  // namespace OfficeProcesses
