// Stands between the engine and Word (the fake or the office): every object
// handed out is wrapped, and the wrapper runs a hook before each call it
// forwards. The tests use it to cancel the job at an exact point of the
// typing, and to stand for a Word that does not know a member.
#pragma once

#include "word/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace docrecoverytest {

using CallHook = std::function<void(std::string_view member)>;

class HookedObject : public IDispatchObject {
public:
    // A member named `unknown` (without regard to case) is refused as Word
    // refuses a member it does not have.
    HookedObject(DispatchPtr inner, std::shared_ptr<CallHook> hook, std::string unknown = {})
        : m_inner(std::move(inner)), m_hook(std::move(hook)), m_unknown(std::move(unknown))
    {
    }

    HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) override
    {
        (*m_hook)(name);
        if (!m_unknown.empty() && std::equal(name.begin(), name.end(), m_unknown.begin(), m_unknown.end(),
                                             [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
            return DISP_E_UNKNOWNNAME;
        // Objects passed in reach Word as its own.
        std::vector<Variant> passed(args.begin(), args.end());
        for (Variant& arg : passed)
            if (const auto hooked = std::dynamic_pointer_cast<HookedObject>(arg.AsObject()))
                arg = Variant::Object(hooked->m_inner);
        const HRESULT hr = m_inner->Invoke(name, kind, passed, result);
        if (result)
            if (DispatchPtr object = result->AsObject())
                *result = Variant::Object(std::make_shared<HookedObject>(object, m_hook, m_unknown));
        return hr;
    }

private:
    DispatchPtr m_inner;
    std::shared_ptr<CallHook> m_hook;
    std::string m_unknown;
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
