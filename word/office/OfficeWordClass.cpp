#include "word/office/OfficeWordClass.h"

#include "word/Dispatch.h"
#include "word/office/KeptOffice.h"
#include "word/office/OfficeApplication.h"
#include "word/office/OfficeProgram.h"
#include "word/office/OfficeSession.h"
#include "word/office/WordObjects.h"

namespace office {

namespace {

// Knows only the offices this program started, by pid: an office the user
// runs is never looked at, let alone ended. An office kept between repairs
// holds no document and belongs to no repair: the checks and the shutdown at
// the end of a repair pass it by, and while a run keeps its office, they
// keep the one a repair ended with for the next.
class OfficeProcessTracker final : public IOfficeProcesses {
public:
    bool AnyRunning() override
    {
        for (const auto& session : OfficeSession::Live())
            if (session->Running() && !IsKeptOffice(*session))
                return true;
        return false;
    }

    void RequestClose() override
    {
        for (const auto& session : OfficeSession::Live())
            if (!KeepForNextRepair(session))
                session->Close();
    }

    void Terminate() override
    {
        for (const auto& session : OfficeSession::Live())
            if (!KeepForNextRepair(session))
                session->Kill();
    }

    void KeepBetweenRepairs(bool keep) override { KeepOfficeBetweenRepairs(keep); }
};

}  // namespace

DispatchPtr NewApplicationObject()
{
    return MakeApplicationObject(std::make_shared<OfficeApplication>());
}

void RegisterOfficeWordClass()
{
    ClassFactory factory;
    factory.isInstalled = [] { return FindOfficeProgram().has_value(); };
    factory.create = [](DispatchPtr& out) {
        out = NewApplicationObject();
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", std::move(factory));
    OfficeProcesses::Install(std::make_shared<OfficeProcessTracker>());
}

}  // namespace office
