#include "word/office/OfficeWordClass.h"

#include "word/Dispatch.h"
#include "word/office/OfficeApplication.h"
#include "word/office/OfficeProgram.h"
#include "word/office/OfficeSession.h"
#include "word/office/WordObjects.h"

namespace office {

namespace {

// Knows only the offices this program started, by pid: an office the user
// runs is never looked at, let alone ended.
class OfficeProcessTracker final : public IOfficeProcesses {
public:
    bool AnyRunning() override
    {
        for (const auto& session : OfficeSession::Live())
            if (session->Running())
                return true;
        return false;
    }

    void RequestClose() override
    {
        for (const auto& session : OfficeSession::Live())
            session->Close();
    }

    void Terminate() override
    {
        for (const auto& session : OfficeSession::Live())
            session->Kill();
    }
};

}  // namespace

void RegisterOfficeWordClass()
{
    ClassFactory factory;
    factory.isInstalled = [] { return FindOfficeProgram().has_value(); };
    factory.create = [](DispatchPtr& out) {
        out = MakeApplicationObject(std::make_shared<OfficeApplication>());
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", std::move(factory));
    OfficeProcesses::Install(std::make_shared<OfficeProcessTracker>());
}

}  // namespace office
