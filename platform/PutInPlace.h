// A file written under a temporary name put in its place: replacing what is
// there, or only where nothing is (even a file that appeared a moment ago
// stays as it is).
#pragma once

#include <filesystem>

namespace platform {

// 0, or the errno (EEXIST: without replace, the name is taken).
int PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target, bool replace);

}  // namespace platform
