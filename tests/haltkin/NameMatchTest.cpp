#include "haltkin/NameMatch.h"

#include <gtest/gtest.h>

namespace haltkin {
namespace {

TEST(NameMatchTest, EqualsIgnoreCaseFoldsAsciiLettersOnly)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"vexupdate.EXE", "VEXUPDATE.exe", true},
        {"Quorvel-CLI", "quorvel-cli", true},
        {"", "", true},
        {"quorvel", "quorvel-cli", false},
        {"quorvel", "quorve", false},
        {"quorvel_cli", "quorvel-cli", false},
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: only ASCII letters fold
        {"@", "`", false},                // neighbours of the letter ranges
        {"[", "{", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, EqualsIgnoreCase(c.a, c.b)) << c.a << " vs " << c.b;
}

TEST(NameMatchTest, FirstTargetMatchingEitherNameWins)
{
    const TargetList targets = {"alpha", "beta-long-program", "Gamma.EXE", ""};
    const struct {
        ProcessNames names;
        std::optional<std::size_t> expected;
    } cases[] = {
        {{"alpha", ""}, 0},
        {{"ALPHA", "sleep"}, 0},                         // task name alone
        {{"beta-long-progr", "beta-long-program"}, 1},   // cut task name, full exe name
        {{"sleep", "gamma.exe"}, 2},                     // exe name alone
        {{"gamma.exe", "alpha"}, 0},                     // both match: list order decides
        {{"beta-long-progr", ""}, std::nullopt},         // a cut name is no prefix match
        {{"alph", "alphabet"}, std::nullopt},
        {{"", ""}, std::nullopt},                        // the empty slot matches nothing
        {{"sleep", "sleep"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, FirstMatchingTarget(c.names, targets))
            << "task \"" << c.names.taskName << "\" exe \"" << c.names.exeName << "\"";
}

}  // namespace
}  // namespace haltkin
