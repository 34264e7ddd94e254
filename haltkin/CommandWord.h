// What haltkin was asked to do, read from its command-line tail.
#pragma once

#include <string>
#include <string_view>

namespace haltkin {

enum class Command {
    None,              // anything else: exit at once
    KillPass,          // "QTX"
    KillPassAndPause,  // "HALTKIN": the pass, then 2,000 ms before exiting
    Help,              // "--help": what haltkin does, on standard output
};

// Everything after the program's own name as one string: the arguments
// joined by single spaces.
std::string CommandTail(int argc, const char* const* argv);

// The whole tail is compared, without case, with the two command words;
// "--help" alone asks for the help.
Command ParseCommand(std::string_view tail);

// The text --help prints.
std::string_view UsageText();

}  // namespace haltkin
