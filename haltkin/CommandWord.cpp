/*
 * Turns haltkin's arguments into one command: the arguments after the program name are joined into
 * a tail, the whole tail is matched against the command words, and anything unmatched gives None.
 */
#include "haltkin/CommandWord.h"

#include "haltkin/NameMatch.h"

namespace haltkin {

std::string CommandTail(int argc, const char* const* argv)
{
    std::string tail;
    // Starts at 1 to skip the program's own name; with no arguments the tail is empty and parses
    // as None.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    return tail;
}

Command ParseCommand(std::string_view tail)
{
    if (EqualsIgnoreCase(tail, "QTX"))
        return Command::KillPass;
    if (EqualsIgnoreCase(tail, "HALTKIN"))
        return Command::KillPassAndPause;
    // Compared exactly, unlike the two command words, so "--HELP" gives None.
    if (tail == "--help")
        return Command::Help;
    return Command::None;
}

std::string_view UsageText()
{
    return "Usage: haltkin QTX\n"
           "       haltkin HALTKIN\n"
           "Ends the running programs of the Quorvel suite (quorvel, quorvel-cli and\n"
           "their helpers, or the names Haltkin.INI beside haltkin gives) that belong\n"
           "to the user who runs haltkin, for installers and maintenance scripts.\n"
           "\n"
           "  QTX        end them and return at once\n"
           "  HALTKIN    end them, then wait two seconds before returning\n"
           "  --help     print this help\n"
           "\n"
           "The command word is compared without regard to case; with anything else\n"
           "haltkin does nothing. It always exits with status 0.\n";
}

}  // namespace haltkin
