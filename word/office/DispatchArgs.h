// Reading the arguments of a late-bound call the way an automation server
// does: members by name without regard to case, parameters by position.
#pragma once

#include "word/Dispatch.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace office {

bool IsMember(std::string_view name, std::string_view member);

// Parameter `index` (0 = first) of args given last parameter first; null
// when it was not passed.
const Variant* Param(std::span<const Variant> args, std::size_t index);
std::optional<std::int64_t> IntParam(std::span<const Variant> args, std::size_t index);
std::optional<std::u16string> TextParam(std::span<const Variant> args, std::size_t index);

// Stores value into result when the caller wants it.
inline void Return(Variant* result, Variant value)
{
    if (result)
        *result = std::move(value);
}

}  // namespace office
