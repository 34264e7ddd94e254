// Profile (INI) files with the semantics the settings and language files were
// written for: sections and keys compared case-insensitively, values trimmed,
// a missing file, section or key gives the default, a write keeps every other
// line as it was. Nothing is cached: every call reads the file anew.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// The value of key in section, or defaultValue. At most capacity - 1
// characters (UTF-8 code points) are returned, as a caller's buffer of
// capacity characters would hold. capacity 0 gives an empty text.
std::string GetProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t capacity);

// Writes key=value into section, creating the file and the section when
// needed. Returns false when the file cannot be written.
bool WriteProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace platform
