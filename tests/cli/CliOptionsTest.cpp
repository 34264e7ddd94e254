/*
 * Checks that ParseCliOptions splits arguments into files and options, and that it rejects bad
 * usage with an error naming the problem. It also checks how CliLanguageIndex maps language names
 * and codes to indexes, and which words CliHelpText must contain. A parse succeeds when `options`
 * is set; otherwise `error` holds the message.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the vector by value so each test can pass a braced list of literals.
CliParseResult Parse(std::vector<std::string> args) { return ParseCliOptions(args); }

TEST(CliOptions, ReadsFilesAndOptions)
{
    // Options and files may be mixed in any order, and the language name matches regardless of
    // case: "french" gives 1.
    const auto r = Parse({"-o", "out", "--lang", "french", "a.doc", "--force", "b.docx"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->files, (std::vector<std::filesystem::path>{"a.doc", "b.docx"}));
    EXPECT_EQ(r.options->output, std::filesystem::path("out"));
    EXPECT_EQ(r.options->language, 1);
    EXPECT_TRUE(r.options->force);
    EXPECT_FALSE(r.options->help);
}

TEST(CliOptions, LongFormsWithValuesAndTheEndOfOptions)
{
    // After "--" every argument is a file, even "-odd name.doc" and "--help", so `help` stays
    // false.
    const auto r = Parse({"--output=dir", "--lang=ES", "-f", "--", "-odd name.doc", "--help"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->output, std::filesystem::path("dir"));
    EXPECT_EQ(r.options->language, 4);
    EXPECT_EQ(r.options->files, (std::vector<std::filesystem::path>{"-odd name.doc", "--help"}));
    EXPECT_FALSE(r.options->help);
}

TEST(CliOptions, HelpNeedsNoFile)
{
    // Help on its own is a successful parse, unlike "--force" with no file below.
    for (const char* flag : {"-h", "--help"}) {
        const auto r = Parse({flag});
        ASSERT_TRUE(r.options) << flag;
        EXPECT_TRUE(r.options->help);
    }
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Each case pairs the arguments with words the error must contain: the unknown option, the
    // option left without a value, "twice" for a repeated -o, or the rejected language name.
    const Case cases[] = {
        {{}, "no file"},
        {{"--force"}, "no file"},
        {{"--bogus", "a.doc"}, "--bogus"},
        {{"a.doc", "-o"}, "-o"},
        {{"-o", "", "a.doc"}, "-o"},
        {{"--output=", "a.doc"}, "--output"},
        {{"-o", "x", "-o", "y", "a.doc"}, "twice"},
        {{"--lang", "Klingon", "a.doc"}, "Klingon"},
        {{"a.doc", "--lang"}, "--lang"},
        {{""}, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = Parse(c.args);
        EXPECT_FALSE(r.options);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

TEST(CliOptions, LanguagesByNameOrCode)
{
    // A whole name or a two-letter code matches regardless of case; "pt", an empty string and the
    // prefix "Englis" all give -1.
    const std::pair<const char*, int> cases[] = {
        {"English", 0}, {"en", 0}, {"FR", 1}, {"german", 2}, {"de", 2}, {"Italian", 3}, {"it", 3},
        {"Spanish", 4}, {"es", 4}, {"pt", -1}, {"", -1},    {"Englis", -1},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(CliLanguageIndex(name), index) << name;
}

TEST(CliOptions, HelpExplainsEveryOptionAndExitStatus)
{
    const auto help = CliHelpText();
    for (const char* part : {"-o", "--output", "--lang", "--force", "--help", "Ctrl-C", "Exit status", "  0 ",
                             "  1 ", "  2 ", "Repaired <title>"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
