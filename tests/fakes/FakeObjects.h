// The fake Word objects: Application, Documents, Document, Selection, Font,
// InlineShapes, Range, Tables (and the InlineShape AddPicture returns). Each
// records every call in the journal, answers like Word where the program
// relies on it, and refuses what Word would refuse (unknown members, wrong
// argument counts or types) so that a faulty caller shows.
#pragma once

#include "fakes/FakeWordState.h"
#include "word/Dispatch.h"

#include <cstddef>
#include <memory>
#include <string>

namespace fakeword {

class FakeObject : public IDispatchObject {
public:
    FakeObject(std::shared_ptr<FakeWordState> state, std::string kind, std::size_t application)
        : m_state(std::move(state)), m_kind(std::move(kind)), m_application(application)
    {
    }
    const std::string& Kind() const { return m_kind; }

    // Records the call and answers it, unless a failure was injected for the
    // member or the application's process is gone.
    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) final;

protected:
    // Called with the state locked.
    virtual HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args,
                           Variant& result) = 0;
    // Called with the state locked, before Answer: a status that stops the call.
    virtual HRESULT Usable() const { return S_OK; }

    FakeWordState& State() const { return *m_state; }
    const std::shared_ptr<FakeWordState>& SharedState() const { return m_state; }
    std::size_t Application() const { return m_application; }

private:
    std::shared_ptr<FakeWordState> m_state;
    std::string m_kind;
    std::size_t m_application;
};

// The kind of a fake object ("Range"), "" for null or any other object.
std::string KindOf(const DispatchPtr& object);

// A new application, as the class registry creates it (one new process).
DispatchPtr MakeApplication(const std::shared_ptr<FakeWordState>& state);

}  // namespace fakeword
