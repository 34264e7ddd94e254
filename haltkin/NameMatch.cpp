/*
 * Matches process names against targets without case: letters are folded byte by byte, and the
 * first non-empty target equal to the task name or the executable name wins.
 */
#include "haltkin/NameMatch.h"

#include <algorithm>

namespace haltkin {

namespace {

char FoldAscii(char c)
{
    // Only A to Z fold; bytes outside ASCII are compared as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NamesMatch(std::string_view name, std::string_view target)
{
    return !name.empty() && EqualsIgnoreCase(name, target);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::optional<std::size_t> FirstMatchingTarget(const ProcessNames& names, const TargetList& targets)
{
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].empty())
            continue;
        if (NamesMatch(names.taskName, targets[i]) || NamesMatch(names.exeName, targets[i]))
            return i;
    }
    return std::nullopt;
}

}  // namespace haltkin
