// The late-binding seam: every office object the program drives answers calls
// by member name, the way an automation object does. The wrapper
// (CEzWordAutomation) is written against this seam only; the LibreOffice
// object model (word/office) and the recording fake of the tests implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);
// A call that did not answer within its time limit (the office was killed).
constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);
// The office process is gone.
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);

inline bool Failed(HRESULT hr) { return hr < 0; }

enum DispatchKind : std::uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

class IDispatchObject;
using DispatchPtr = std::shared_ptr<IDispatchObject>;

// A null string is distinct from an empty one, as a null BSTR is.
struct NullString {
    bool operator==(const NullString&) const = default;
};

// The automation variant: integers, 8-bit values, booleans, UTF-16 text and
// objects. Empty is the value of a call that returns nothing.
struct Variant {
    std::variant<std::monostate, std::int32_t, std::uint8_t, bool, std::u16string, NullString, DispatchPtr> value;

    Variant() = default;
    static Variant Int(std::int32_t v) { Variant r; r.value = v; return r; }
    static Variant Byte(std::uint8_t v) { Variant r; r.value = v; return r; }
    static Variant Bool(bool v) { Variant r; r.value = v; return r; }
    static Variant Text(std::u16string v) { Variant r; r.value = std::move(v); return r; }
    static Variant Null() { Variant r; r.value = NullString{}; return r; }
    static Variant Object(DispatchPtr v) { Variant r; r.value = std::move(v); return r; }

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value); }
    const std::int32_t* AsInt() const { return std::get_if<std::int32_t>(&value); }
    const std::uint8_t* AsByte() const { return std::get_if<std::uint8_t>(&value); }
    const bool* AsBool() const { return std::get_if<bool>(&value); }
    const std::u16string* AsText() const { return std::get_if<std::u16string>(&value); }
    bool IsNullText() const { return std::holds_alternative<NullString>(value); }
    DispatchPtr AsObject() const
    {
        auto p = std::get_if<DispatchPtr>(&value);
        return p ? *p : nullptr;
    }
    // Integer, byte or boolean as a number; nullopt-like false when not numeric.
    bool ToInt(std::int64_t& out) const
    {
        if (auto i = AsInt()) { out = *i; return true; }
        if (auto b = AsByte()) { out = *b; return true; }
        if (auto f = AsBool()) { out = *f ? 1 : 0; return true; }
        return false;
    }
};

// An automation object. args holds the arguments last parameter first, the
// order a dispatch parameter block keeps them in; a property put passes the
// new value as its only argument. result may be null when the caller does
// not want the returned value.
class IDispatchObject {
public:
    virtual ~IDispatchObject() = default;
    virtual HRESULT Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result) = 0;
};

// The class registry stands in for ProgIDs: a class is "registered" when its
// factory says the program behind it is installed.
struct ClassFactory {
    std::function<bool()> isInstalled;
    std::function<HRESULT(DispatchPtr& out)> create;
};

namespace ClassRegistry {
// Replaces any earlier factory of that name; an empty factory unregisters.
void Register(const std::string& progId, ClassFactory factory);
bool IsRegistered(const std::string& progId);
// REGDB_E_CLASSNOTREG when the class is unknown or not installed.
HRESULT Create(const std::string& progId, DispatchPtr& out);
}  // namespace ClassRegistry

// The office processes this program started for the user: the stand-in for
// Word's main window ("OpusApp") and for the Word process that owns it. The
// object model registers them here; only those processes are ever ended, never
// an office the user runs.
class IOfficeProcesses {
public:
    virtual ~IOfficeProcesses() = default;
    // An office process that we started is still running.
    virtual bool AnyRunning() = 0;
    // The polite close request (WM_CLOSE to Word's main window).
    virtual void RequestClose() = 0;
    // Ends every office process that we started (by pid).
    virtual void Terminate() = 0;
    // Between the repairs of one run, hands the office the last one ended
    // with to the next instead of ending it (off ends a kept one). Where
    // nothing starts offices there is nothing to keep.
    virtual void KeepBetweenRepairs(bool) {}
};

namespace OfficeProcesses {
// The object model installs its tracker at start; tests install a fake.
// Install while no other thread uses the tracker: Get() hands out a plain
// reference, which a replacement leaves dangling.
void Install(std::shared_ptr<IOfficeProcesses> tracker);
// The installed tracker, or one that knows of no process.
IOfficeProcesses& Get();
}  // namespace OfficeProcesses
