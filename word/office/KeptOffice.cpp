/*
 * Keeps at most one idle office between repairs and records which application owns each office,
 * all under one mutex. An application takes the kept office with TakeKeptOffice or marks a new one
 * with OwnOffice. It lets go through ReleaseOffice, which either keeps the office again through
 * KeepForNextRepair or closes it. Turning keeping off clears the owner map and closes any kept
 * office. Calls into the office itself (Running, Idle, Close, Kill) run outside the lock.
 */
#include "word/office/KeptOffice.h"

#include <map>
#include <mutex>

namespace office {

namespace {

std::mutex g_keptMutex;
bool g_keeping = false;
// The one kept office: set only while keeping is on, and emptied by TakeKeptOffice or by turning
// keeping off.
std::shared_ptr<OfficeSession> g_kept;
// Which application each office of ours serves, for the ones started or
// handed on while keeping could happen.
std::map<const OfficeSession*, const void*> g_owners;

}  // namespace

void KeepOfficeBetweenRepairs(bool keep)
{
    std::shared_ptr<OfficeSession> ended;
    {
        const std::lock_guard lock(g_keptMutex);
        g_keeping = keep;
        if (!keep) {
            // Moved out so that Close, a call into the office, runs after the lock is released.
            ended = std::move(g_kept);
            g_owners.clear();
        }
    }
    if (ended)
        ended->Close();
}

bool KeepForNextRepair(const std::shared_ptr<OfficeSession>& session)
{
    if (!session)
        return false;
    {
        const std::lock_guard lock(g_keptMutex);
        if (g_kept == session)
            return true;
        if (!g_keeping || g_kept)
            return false;
    }
    // Asked outside the lock: it is a call into the office.
    if (!session->Running() || session->Doubtful() || !session->Idle())
        return false;
    const std::lock_guard lock(g_keptMutex);
    // Checked again because the lock was dropped: another thread may have kept an office or turned
    // keeping off meanwhile.
    if (!g_keeping || g_kept)
        return false;
    g_kept = session;
    // A kept office belongs to no application (null) until TakeKeptOffice names one.
    g_owners[session.get()] = nullptr;
    return true;
}

void ReleaseOffice(const std::shared_ptr<OfficeSession>& session, const void* application)
{
    if (!session)
        return;
    {
        const std::lock_guard lock(g_keptMutex);
        const auto owner = g_owners.find(session.get());
        // An office with no entry is released by whoever calls; one recorded for a different
        // application is left alone.
        if (owner != g_owners.end() && owner->second != application)
            return;
        if (owner != g_owners.end())
            g_owners.erase(owner);
    }
    if (!KeepForNextRepair(session))
        session->Close();
}

std::shared_ptr<OfficeSession> TakeKeptOffice(const void* application)
{
    std::shared_ptr<OfficeSession> kept;
    {
        const std::lock_guard lock(g_keptMutex);
        kept = std::move(g_kept);
        if (kept)
            g_owners[kept.get()] = application;
    }
    if (kept && kept->Running())
        return kept;
    if (kept) {
        kept->Kill();  // died while kept: what it leaves (its profile) goes
        const std::lock_guard lock(g_keptMutex);
        g_owners.erase(kept.get());
    }
    return nullptr;
}

void OwnOffice(OfficeSession& session, const void* application)
{
    const std::lock_guard lock(g_keptMutex);
    if (g_keeping)
        g_owners[&session] = application;
}

bool IsKeptOffice(const OfficeSession& session)
{
    const std::lock_guard lock(g_keptMutex);
    return g_kept.get() == &session;
}

}  // namespace office
