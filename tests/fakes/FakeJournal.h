// The journal of the recording Word object model: every call that reached a
// fake object, in order, with its arguments as they arrived (last parameter
// first) and their automation types.
#pragma once

#include "word/Dispatch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fakeword {

// One argument as the fake received it. Objects are kept by the kind of fake
// object they were ("Range"), not by reference, so the journal holds nothing
// alive.
struct Arg {
    enum class Type { Empty, Int, Byte, Bool, Text, NullText, Object };
    Type type = Type::Empty;
    std::int64_t number = 0;
    std::u16string text;
    std::string object;  // the fake kind, "" for a null or foreign object

    static Arg Int(std::int32_t v) { return {Type::Int, v, {}, {}}; }
    static Arg Byte(std::uint8_t v) { return {Type::Byte, v, {}, {}}; }
    static Arg Bool(bool v) { return {Type::Bool, v ? 1 : 0, {}, {}}; }
    static Arg Text(std::u16string v) { return {Type::Text, 0, std::move(v), {}}; }
    static Arg NullText() { return {Type::NullText, 0, {}, {}}; }
    static Arg Object(std::string kind) { return {Type::Object, 0, {}, std::move(kind)}; }
    static Arg From(const Variant& value);

    bool operator==(const Arg&) const = default;
};

struct Call {
    std::string object;  // "Application", "Documents", "Selection", ...
    std::string member;  // "TypeText"
    DispatchKind kind = DISPATCH_METHOD;
    std::vector<Arg> args;  // as received: last parameter first
    HRESULT status = S_OK;

    // "Selection.TypeText"
    std::string Name() const { return object + "." + member; }
};

void PrintTo(const Arg& arg, std::ostream* os);
void PrintTo(const Call& call, std::ostream* os);

class Journal {
public:
    // Decides whether a call is kept; sees every call, kept or not.
    using KeepFilter = std::function<bool(const Call&)>;

    void Record(Call call);
    void Clear();
    // From now on only the calls keep answers true for are kept (an empty
    // filter keeps every call again). For long runs, such as fuzzing and
    // benchmarks, whose calls would otherwise fill memory: a document of a
    // million typed segments is a million calls.
    void SetKeepFilter(KeepFilter keep);
    std::vector<Call> Calls() const;
    // "Application.Visible", "Application.Version", ... in order.
    std::vector<std::string> Names() const;
    // The calls of one member, e.g. ("Selection", "TypeText").
    std::vector<Call> CallsOf(std::string_view object, std::string_view member) const;
    std::size_t Count(std::string_view object, std::string_view member) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    KeepFilter m_keep;
};

}  // namespace fakeword
