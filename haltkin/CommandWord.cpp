#include "haltkin/CommandWord.h"

#include "haltkin/NameMatch.h"

namespace haltkin {

std::string CommandTail(int argc, const char* const* argv)
{
    std::string tail;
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
    return Command::None;
}

}  // namespace haltkin
