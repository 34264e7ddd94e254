#pragma once

#include <filesystem>

namespace platform {

// The folder that holds the running program (the folder of /proc/self/exe):
// the language files, the settings file and the companion programs live there.
std::filesystem::path ProgramFolder();

}  // namespace platform
