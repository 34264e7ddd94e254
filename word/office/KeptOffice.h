// The office one repair ends with, kept for the next repair of the same run.
// Starting an office takes longer than loading and saving most documents,
// so a run that repairs many files in one process hands its office on
// instead of starting one per file. Off by default: a single repair (and
// the wizard) ends its office when it is done, as Word is ended.
#pragma once

#include "word/office/OfficeSession.h"

#include <memory>

namespace office {

// Turns keeping on or off for this process; off ends a kept office.
void KeepOfficeBetweenRepairs(bool keep);

// Keeps the office for the next repair when keeping is on, none is kept
// yet, and it still runs and holds no document (nothing of one repair
// reaches the next). True when it is kept; the caller ends it otherwise.
bool KeepForNextRepair(const std::shared_ptr<OfficeSession>& session);

// Where an application lets go of its office: kept or ended, but only by
// the application that started or took it. One whose office was kept and
// handed to a later repair's application has no say over it any more.
void ReleaseOffice(const std::shared_ptr<OfficeSession>& session, const void* application);

// The kept office, now the given application's, when it still runs; null
// otherwise.
std::shared_ptr<OfficeSession> TakeKeptOffice(const void* application);

// Marks a newly started office as the application's own.
void OwnOffice(OfficeSession& session, const void* application);

// The office being kept for the next repair: the shutdown at the end of a
// repair passes it by.
bool IsKeptOffice(const OfficeSession& session);

}  // namespace office
