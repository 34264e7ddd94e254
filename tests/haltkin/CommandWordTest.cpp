/*
 * Tests how haltkin reads its arguments: CommandTail joins everything after argv[0] into one tail,
 * and ParseCommand maps that whole tail to a Command.
 */
#include "haltkin/CommandWord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace haltkin {
namespace {

struct TailCase {
    const char* tail;
    Command expected;
};

TEST(CommandWordTest, WholeTailIsComparedWithoutCase)
{
    // Only the whole tail counts: QTX and HALTKIN match in any case, --help only in lower case,
    // and spaces, extra words, prefixes or an empty tail give None.
    const TailCase cases[] = {
        {"QTX", Command::KillPass},
        {"qtx", Command::KillPass},
        {"QtX", Command::KillPass},
        {"HALTKIN", Command::KillPassAndPause},
        {"haltkin", Command::KillPassAndPause},
        {"Haltkin", Command::KillPassAndPause},
        {"", Command::None},
        {"QTX now", Command::None},
        {"HALTKIN QTX", Command::None},
        {" QTX", Command::None},
        {"QTX ", Command::None},
        {"QTXX", Command::None},
        {"QT", Command::None},
        {"HALT", Command::None},
        {"-QTX", Command::None},
        {"--help", Command::Help},
        {"--HELP", Command::None},
        {"--help QTX", Command::None},
    };
    for (const TailCase& c : cases)
        EXPECT_EQ(c.expected, ParseCommand(c.tail)) << "tail \"" << c.tail << "\"";
}

TEST(CommandWordTest, TailJoinsArgumentsAfterTheProgramNameWithSingleSpaces)
{
    // argv[0] never enters the tail, even as a path; an empty argument still gets its separator,
    // so "a", "", "b" joins to "a  b".
    const struct {
        std::vector<const char*> argv;
        std::string tail;
    } cases[] = {
        {{"haltkin"}, ""},
        {{"haltkin", "QTX"}, "QTX"},
        {{"haltkin", "QTX", "now"}, "QTX now"},
        {{"haltkin", "a", "", "b"}, "a  b"},
        {{"/opt/quorvel/haltkin", "Haltkin"}, "Haltkin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tail, CommandTail(static_cast<int>(c.argv.size()), c.argv.data()));
}

}  // namespace
}  // namespace haltkin
