/*
 * Helpers an automation member uses to match names and read positional arguments.
 */
#include "word/office/DispatchArgs.h"

#include <algorithm>
#include <cctype>

namespace office {

bool IsMember(std::string_view name, std::string_view member)
{
    return std::ranges::equal(name, member, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

const Variant* Param(std::span<const Variant> args, std::size_t index)
{
    if (index >= args.size())
        return nullptr;
    // Arguments arrive last parameter first, so with three arguments, index 0 reads args[2].
    const Variant& v = args[args.size() - 1 - index];
    // An empty variant counts as an omitted parameter.
    return v.IsEmpty() ? nullptr : &v;
}

std::optional<std::int64_t> IntParam(std::span<const Variant> args, std::size_t index)
{
    std::int64_t value = 0;
    // A value that cannot be read as an integer gives nullopt, just as an absent one does.
    if (auto v = Param(args, index); v && v->ToInt(value))
        return value;
    return std::nullopt;
}

std::optional<std::u16string> TextParam(std::span<const Variant> args, std::size_t index)
{
    auto v = Param(args, index);
    if (!v)
        return std::nullopt;
    if (auto text = v->AsText())
        return *text;
    return std::nullopt;
}

}  // namespace office
