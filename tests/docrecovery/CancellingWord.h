// Stands between the engine and the fake Word: every object handed out is
// wrapped, and the wrapper runs a hook before each call it forwards. The
// tests use it to cancel the job at an exact point of the typing.
#pragma once

#include "word/Dispatch.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace docrecoverytest {

using CallHook = std::function<void(std::string_view member)>;

class HookedObject : public IDispatchObject {
public:
    HookedObject(DispatchPtr inner, std::shared_ptr<CallHook> hook) : m_inner(std::move(inner)), m_hook(std::move(hook))
    {
    }

    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) override
    {
        (*m_hook)(name);
        const HRESULT hr = m_inner->Invoke(name, kind, args, result);
        if (result)
            if (DispatchPtr object = result->AsObject())
                *result = Variant::Object(std::make_shared<HookedObject>(object, m_hook));
        return hr;
    }

private:
    DispatchPtr m_inner;
    std::shared_ptr<CallHook> m_hook;
};

// Replaces the registered "Word.Application" with one that hands out a single
// application made by the registered factory, wrapped. Make it after the
// FakeWord, whose destructor unregisters the class again.
inline void HookWordApplication(CallHook hook)
{
    DispatchPtr application;
    if (Failed(ClassRegistry::Create("Word.Application", application)))
        return;
    auto shared = std::make_shared<CallHook>(std::move(hook));
    ClassFactory factory;
    factory.isInstalled = [] { return true; };
    factory.create = [application, shared](DispatchPtr& out) {
        out = std::make_shared<HookedObject>(application, shared);
        return S_OK;
    };
    ClassRegistry::Register("Word.Application", std::move(factory));
}

}  // namespace docrecoverytest
