/*
 * Stands in for the office-process tracker: each application record is one process, AnyRunning
 * reads their running flags, and RequestClose and Terminate are journaled under "Processes" before
 * ending them all.
 */
#include "fakes/FakeOfficeProcesses.h"

#include <algorithm>

namespace fakeword {

bool FakeOfficeProcesses::AnyRunning()
{
    std::lock_guard lock(m_state->mutex);
    return std::any_of(m_state->applications.begin(), m_state->applications.end(),
                       [](const FakeApplicationRecord& application) { return application.running; });
}

void FakeOfficeProcesses::EndAll()
{
    std::lock_guard lock(m_state->mutex);
    for (auto& application : m_state->applications)
        application.running = false;
}

void FakeOfficeProcesses::RequestClose()
{
    m_state->journal.Record(Call{"Processes", "RequestClose", DISPATCH_METHOD, {}, S_OK});
    bool ignored = false;
    {
        std::lock_guard lock(m_state->mutex);
        ignored = m_state->ignoreCloseRequests;
    }
    if (!ignored)
        EndAll();
}

void FakeOfficeProcesses::Terminate()
{
    m_state->journal.Record(Call{"Processes", "Terminate", DISPATCH_METHOD, {}, S_OK});
    EndAll();
}

}  // namespace fakeword
