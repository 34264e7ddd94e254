// The companion programs that haltkin ends: the one place their names live.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace haltkin {

inline constexpr std::size_t kTargetCount = 4;

// Executable file names (no folder), compared case-insensitively, in the order
// they are tried. An empty slot names no program.
using TargetList = std::array<std::string, kTargetCount>;

// The suite's own programs. Never an office program: that would end the
// user's own office sessions. "vexupdate-helper" is longer than a kernel task
// name (15 characters), so it is only recognised by the executable's file name.
inline constexpr std::array<std::string_view, kTargetCount> kDefaultTargetNames = {
    "quorvel",
    "quorvel-cli",
    "vexupdate.EXE",
    "vexupdate-helper",
};

TargetList DefaultTargetNames();

}  // namespace haltkin
