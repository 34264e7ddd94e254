// The fake office-process tracker: each fake application is one process.
// The close request and the termination are recorded in the journal (object
// "Processes") and end the processes; a Word told to ignore close requests
// keeps running until terminated.
#pragma once

#include "fakes/FakeWordState.h"
#include "word/Dispatch.h"

#include <memory>

namespace fakeword {

class FakeOfficeProcesses final : public IOfficeProcesses {
public:
    explicit FakeOfficeProcesses(std::shared_ptr<FakeWordState> state) : m_state(std::move(state)) {}
    bool AnyRunning() override;
    void RequestClose() override;
    void Terminate() override;

private:
    void EndAll();
    std::shared_ptr<FakeWordState> m_state;
};

}  // namespace fakeword
