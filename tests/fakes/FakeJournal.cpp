/*
 * Turns the Variants a fake object received into comparable Arg values and prints Args and Calls
 * in readable form for test output. Journal keeps the calls in arrival order behind its own mutex,
 * so recording and reading can happen from different threads. A keep filter, when set, decides for
 * each recorded call whether it is stored.
 */
#include "fakes/FakeJournal.h"

#include "fakes/FakeObjects.h"
#include "word/Utf16Text.h"

namespace fakeword {

Arg Arg::From(const Variant& value)
{
    // The first accessor that matches decides the type; a value none of them match becomes an
    // Empty Arg.
    if (auto i = value.AsInt())
        return Int(*i);
    if (auto b = value.AsByte())
        return Byte(*b);
    if (auto f = value.AsBool())
        return Bool(*f);
    if (auto t = value.AsText())
        return Text(*t);
    if (value.IsNullText())
        return NullText();
    if (std::holds_alternative<DispatchPtr>(value.value))
        return Object(KindOf(value.AsObject()));
    return {};
}

void PrintTo(const Arg& arg, std::ostream* os)
{
    switch (arg.type) {
    case Arg::Type::Empty: *os << "empty"; break;
    case Arg::Type::Int: *os << "int " << arg.number; break;
    case Arg::Type::Byte: *os << "byte " << arg.number; break;
    case Arg::Type::Bool: *os << "bool " << (arg.number ? "true" : "false"); break;
    case Arg::Type::Text: *os << "text \"" << word::Utf8FromUtf16(arg.text) << '"'; break;
    case Arg::Type::NullText: *os << "null text"; break;
    case Arg::Type::Object: *os << "object " << (arg.object.empty() ? "(null)" : arg.object); break;
    }
}

void PrintTo(const Call& call, std::ostream* os)
{
    // Indexed by the DispatchKind value: 1 is method, 2 is get, 4 is put; 0, 3 and anything above
    // 4 print "?".
    static constexpr const char* kinds[] = {"?", "method", "get", "?", "put"};
    *os << call.Name() << " [" << (call.kind <= 4 ? kinds[call.kind] : "?") << "] (";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(call.args[i], os);
    }
    *os << ") -> 0x" << std::hex << static_cast<std::uint32_t>(call.status) << std::dec;
}

void Journal::Record(Call call)
{
    std::lock_guard lock(m_mutex);
    // An empty filter keeps every call; otherwise the filter sees each call before it is dropped
    // or stored.
    if (!m_keep || m_keep(call))
        m_calls.push_back(std::move(call));
}

void Journal::SetKeepFilter(KeepFilter keep)
{
    std::lock_guard lock(m_mutex);
    m_keep = std::move(keep);
}

void Journal::Clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::vector<Call> Journal::Calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so callers can read it while other threads go on
    // recording.
    return m_calls;
}

std::vector<std::string> Journal::Names() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_calls.size());
    for (const auto& call : m_calls)
        names.push_back(call.Name());
    return names;
}

std::vector<Call> Journal::CallsOf(std::string_view object, std::string_view member) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Call> found;
    for (const auto& call : m_calls)
        if (call.object == object && call.member == member)
            found.push_back(call);
    return found;
}

std::size_t Journal::Count(std::string_view object, std::string_view member) const
{
    // Builds the matching copies through CallsOf and returns only their number.
    return CallsOf(object, member).size();
}

}  // namespace fakeword
