// Case-insensitive comparison of executable names with the target list.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "haltkin/TargetNames.h"

namespace haltkin {

// ASCII letters compared without case; every other byte must be equal.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The names one process goes by: its kernel task name (cut at 15 characters)
// and the file name of its executable (empty where it cannot be read).
struct ProcessNames {
    std::string taskName;
    std::string exeName;
};

// Index of the first target, in list order, that either name equals; an
// empty target or an empty name never matches.
std::optional<std::size_t> FirstMatchingTarget(const ProcessNames& names, const TargetList& targets);

}  // namespace haltkin
