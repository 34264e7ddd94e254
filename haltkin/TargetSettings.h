// Where the target list comes from when haltkin runs.
#pragma once

#include <filesystem>

#include "haltkin/TargetNames.h"

namespace haltkin {

// "Haltkin.INI" in the folder of the running program. It is optional: an
// installation that ships none uses the built-in names.
std::filesystem::path TargetSettingsFile();

// Section "Haltkin", keys "Target1" to "Target4": each key present replaces
// the built-in name in its slot (an empty value leaves the slot empty); a
// missing file or key keeps the built-in name.
TargetList LoadTargetNames(const std::filesystem::path& settingsFile);

}  // namespace haltkin
