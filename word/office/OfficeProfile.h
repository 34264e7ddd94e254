// The office user profiles. A fresh profile makes the office spend its first
// start on setting itself up (and end with a restart request), so one profile
// is prepared once per office installation and every started office gets a
// private copy of it.
#pragma once

#include <chrono>
#include <filesystem>

namespace office {

// The prepared profile for the executable, made on first use (the office
// runs once with --terminate_after_init). Empty when it cannot be prepared
// within the time limit; starts then use an empty profile.
std::filesystem::path PreparedProfile(const std::filesystem::path& executable, std::chrono::milliseconds limit);

// A new private profile folder holding a copy of the prepared one (empty
// when there is none). Empty path on failure.
std::filesystem::path NewPrivateProfile(const std::filesystem::path& prepared);

}  // namespace office
