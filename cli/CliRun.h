// quorvel-cli from its arguments to its exit status: 0 every file repaired
// and saved, 1 any failure or a cancel, 2 a usage error.
#pragma once

#include <ostream>
#include <span>
#include <string>

inline constexpr int kExitAllRepaired = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// out receives the paths of the repaired copies, err progress and messages;
// errIsTerminal chooses the progress bar over progress lines.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal);
