/*
 * Copies the built-in target names into a fresh list that owns its strings, one slot at a time.
 */
#include "haltkin/TargetNames.h"

namespace haltkin {

TargetList DefaultTargetNames()
{
    TargetList names;
    for (std::size_t i = 0; i < kTargetCount; ++i)
        names[i] = std::string(kDefaultTargetNames[i]);
    return names;
}

}  // namespace haltkin
