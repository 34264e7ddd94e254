/*
 * Checks where the list of target program names comes from: a built-in list of four names, a small
 * INI reader, and a Haltkin.INI file beside the running program whose [Haltkin] TargetN keys
 * replace single slots. ReadIniValue is run against a text with several sections and uneven
 * spacing. LoadTargetNames is run with a partial file, a missing file and an empty path, and the
 * last two fall back to the built-in list.
 */
#include "haltkin/TargetSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TestSupport.h"
#include "haltkin/IniValue.h"

namespace haltkin {
namespace {

TEST(TargetSettingsTest, BuiltInNamesAreTheSuitesProgramsInOrder)
{
    const TargetList expected = {"quorvel", "quorvel-cli", "vexupdate.EXE", "vexupdate-helper"};
    EXPECT_EQ(expected, DefaultTargetNames());
}

TEST(TargetSettingsTest, IniValueLookup)
{
    // Section and key names match regardless of case and surrounding blanks, and a trailing CR is
    // dropped. A repeated key in the same section is ignored, while a second [Haltkin] header
    // still adds keys.
    const char* text =
        "; suite settings\r\n"
        "[Other]\n"
        "Target1=wrong\n"
        "[ haltkin ]\n"
        "  target1 =  first one  \r\n"
        "Target2=\n"
        "Target3\n"
        "Target1=second\n"
        "[Haltkin]\n"
        "Target4=later section\n";
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"Haltkin", "Target1", "first one"},   // case, blanks and CRLF ignored; first wins
        {"Haltkin", "Target2", ""},            // present but empty
        {"Haltkin", "Target3", std::nullopt},  // no '=': not a key
        {"Haltkin", "Target4", "later section"},
        {"Other", "Target1", "wrong"},
        {"Missing", "Target1", std::nullopt},
        {"Haltkin", "Target5", std::nullopt},
    };
    // Each case gets a fresh stream, so no lookup starts where an earlier one stopped reading.
    for (const auto& c : cases) {
        std::istringstream in(text);
        EXPECT_EQ(c.value, ReadIniValue(in, c.section, c.key)) << c.section << "/" << c.key;
    }
}

TEST(TargetSettingsTest, SettingsFileReplacesOnlyTheSlotsItNames)
{
    testsupport::ScratchDir scratch;
    const auto file = scratch / "Haltkin.INI";
    std::ofstream(file) << "[Haltkin]\nTarget2=other-cli\nTarget4=\n";

    // TargetN fills slot N-1. Target2 replaces slot 1, and the empty Target4 blanks slot 3 instead
    // of keeping its built-in name; slots 0 and 2 keep their defaults.
    const TargetList expected = {"quorvel", "other-cli", "vexupdate.EXE", ""};
    EXPECT_EQ(expected, LoadTargetNames(file));
}

TEST(TargetSettingsTest, MissingSettingsFileKeepsTheBuiltInNames)
{
    testsupport::ScratchDir scratch;
    EXPECT_EQ(DefaultTargetNames(), LoadTargetNames(scratch / "Haltkin.INI"));
    // An empty path is treated like a file that does not exist.
    EXPECT_EQ(DefaultTargetNames(), LoadTargetNames({}));
}

TEST(TargetSettingsTest, SettingsFileSitsBesideTheRunningProgram)
{
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Haltkin.INI", TargetSettingsFile());
}

}  // namespace
}  // namespace haltkin
