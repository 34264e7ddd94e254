// The one lookup haltkin makes in a profile (INI) file.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace haltkin {

// Value of `key` in `section`, both compared without case, trimmed of spaces
// and tabs; the first occurrence wins. Nothing when the section or key is
// missing. A key that is present with nothing after '=' gives "".
std::optional<std::string> ReadIniValue(std::istream& in, std::string_view section, std::string_view key);

}  // namespace haltkin
