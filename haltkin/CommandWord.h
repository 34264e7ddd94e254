// What haltkin was asked to do, read from its command-line tail.
#pragma once

#include <string>
#include <string_view>

namespace haltkin {

enum class Command {
    None,              // anything else: exit at once
    KillPass,          // "QTX"
    KillPassAndPause,  // "HALTKIN": the pass, then 2,000 ms before exiting
};

// Everything after the program's own name as one string: the arguments
// joined by single spaces.
std::string CommandTail(int argc, const char* const* argv);

// The whole tail is compared, without case, with the two command words.
Command ParseCommand(std::string_view tail);

}  // namespace haltkin
