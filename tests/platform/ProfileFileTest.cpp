/*
 * Drives platform::GetProfileString and WriteProfileString through real INI files in a scratch
 * folder. The read cases pin down case-blind matching, trimming, defaults, comments and how
 * capacity cuts a value. The write cases compare the whole file text afterwards, so any change
 * beyond the one line shows up. Each test writes its own file first, and every read goes back to
 * the file.
 */
#include "platform/ProfileFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadText(const std::filesystem::path& file)
{
    // Binary mode keeps \r\n and a leading byte order mark exactly as stored, which the write
    // cases compare byte for byte.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    // Truncation makes each call replace the whole file rather than append to it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* defaultValue;
    // Capacity behaves like a buffer that also holds a terminator: a value is cut to capacity
    // minus one characters. So 1000 gives 999, 4 gives "abc" and 0 gives nothing.
    std::size_t capacity;
    std::string expected;
};

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, AnswersAsTheProfileFunctionsDo)
{
    const ReadCase& c = GetParam();
    testsupport::ScratchDir dir;
    WriteText(dir / "Settings.INI", c.content);
    // Each case writes its own Settings.INI in a fresh folder, so no case sees another's content.
    EXPECT_EQ(platform::GetProfileString(dir / "Settings.INI", c.section, c.key, c.defaultValue, c.capacity), c.expected);
}

// At 1200 characters, this is longer than both capacities the cut cases use.
const std::string kLong1200(1200, 'x');

// The lambda at the end turns case names into test names, so each name must be a valid identifier
// and unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    testing::Values(
        ReadCase{"ExactMatch", "[Quorvel]\nIDS_OK=Fine\n", "Quorvel", "IDS_OK", "d", 1000, "Fine"},
        ReadCase{"SectionAndKeyIgnoreCase", "[QUORVEL]\nids_ok=Fine\n", "quorvel", "IDS_OK", "d", 1000, "Fine"},
        ReadCase{"ValueAndNamesTrimmed", "  [ Quorvel ]  \n  IDS_OK \t=  Two words \t\n", "Quorvel", "IDS_OK", "d", 1000,
                 "Two words"},
        ReadCase{"MissingSectionGivesDefault", "[Other]\nIDS_OK=Fine\n", "Quorvel", "IDS_OK", "dflt", 1000, "dflt"},
        ReadCase{"MissingKeyGivesDefault", "[Quorvel]\nIDS_NO=Fine\n", "Quorvel", "IDS_OK", "dflt", 1000, "dflt"},
        ReadCase{"KeyOfNextSectionNotSeen", "[Quorvel]\nA=1\n[Next]\nIDS_OK=Fine\n", "Quorvel", "IDS_OK", "", 1000, ""},
        ReadCase{"DefaultLosesTrailingBlanks", "", "Quorvel", "IDS_OK", "dflt  ", 1000, "dflt"},
        ReadCase{"CommentLineIsNoKey", "[Quorvel]\n;IDS_OK=Hidden\n", "Quorvel", ";IDS_OK", "d", 1000, "d"},
        ReadCase{"EmptyValueIsNotDefault", "[Quorvel]\nIDS_OK=\n", "Quorvel", "IDS_OK", "d", 1000, ""},
        ReadCase{"ValueMayHoldEquals", "[Quorvel]\nIDS_OK=a=b\n", "Quorvel", "IDS_OK", "d", 1000, "a=b"},
        ReadCase{"FirstOfTwoKeysWins", "[Quorvel]\nIDS_OK=one\nIDS_OK=two\n", "Quorvel", "IDS_OK", "d", 1000, "one"},
        ReadCase{"WindowsLineEnds", "[Quorvel]\r\nIDS_OK=Fine\r\nB=2\r\n", "Quorvel", "IDS_OK", "d", 1000, "Fine"},
        ReadCase{"ByteOrderMarkIgnored", "\xEF\xBB\xBF[Quorvel]\nIDS_OK=Fine\n", "Quorvel", "IDS_OK", "d", 1000, "Fine"},
        ReadCase{"LastLineWithoutLineEnd", "[Quorvel]\nIDS_OK=Fine", "Quorvel", "IDS_OK", "d", 1000, "Fine"},
        ReadCase{"CutToCapacity1000", "[Quorvel]\nIDS_OK=" + kLong1200 + "\n", "Quorvel", "IDS_OK", "", 1000,
                 std::string(999, 'x')},
        ReadCase{"CutToCapacity200", "[Quorvel]\nIDS_OK=" + kLong1200 + "\n", "Quorvel", "IDS_OK", "", 200,
                 std::string(199, 'x')},
        ReadCase{"CutCountsCharactersNotBytes", "[Quorvel]\nIDS_OK=\xC3\xA4\xC3\xB6\xC3\xBC\n", "Quorvel", "IDS_OK", "", 3,
                 "\xC3\xA4\xC3\xB6"},
        ReadCase{"DefaultIsCutToo", "", "Quorvel", "IDS_OK", "abcdef", 4, "abc"},
        ReadCase{"CapacityZeroGivesNothing", "[Quorvel]\nIDS_OK=Fine\n", "Quorvel", "IDS_OK", "d", 0, ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ProfileFile, MissingFileGivesDefault)
{
    testsupport::ScratchDir dir;
    // A missing file is no error for reading; the default comes back unchanged.
    EXPECT_EQ(platform::GetProfileString(dir / "absent.INI", "Quorvel", "IDS_OK", "dflt", 100), "dflt");
}

TEST(ProfileFile, EveryReadSeesTheFileAsItIsNow)
{
    testsupport::ScratchDir dir;
    const auto file = dir / "Lang.INI";
    WriteText(file, "[Quorvel]\nIDS_OK=first\n");
    ASSERT_EQ(platform::GetProfileString(file, "Quorvel", "IDS_OK", "", 100), "first");
    // Rewriting the file between two reads must change the answer, so nothing may be cached across
    // calls.
    WriteText(file, "[Quorvel]\nIDS_OK=second\n");
    EXPECT_EQ(platform::GetProfileString(file, "Quorvel", "IDS_OK", "", 100), "second");
}

TEST(ProfileFile, WriteCreatesFileAndSection)
{
    testsupport::ScratchDir dir;
    const auto file = dir / "Settings.INI";
    ASSERT_TRUE(platform::WriteProfileString(file, "Quorvel", "IDS_LANGUAGE", "3"));
    EXPECT_EQ(platform::GetProfileString(file, "Quorvel", "IDS_LANGUAGE", "", 100), "3");

    // After removal, the write must create the file and the section again from nothing.
    std::filesystem::remove(file);
    ASSERT_TRUE(platform::WriteProfileString(file, "Quorvel", "IDS_LANGUAGE", "4"));
    EXPECT_EQ(platform::GetProfileString(file, "Quorvel", "IDS_LANGUAGE", "", 100), "4");
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyTheOneLine)
{
    const WriteCase& c = GetParam();
    testsupport::ScratchDir dir;
    const auto file = dir / "Settings.INI";
    WriteText(file, c.before);
    ASSERT_TRUE(platform::WriteProfileString(file, "Quorvel", c.key, c.value));
    // The whole file is compared, so comments, blank lines, other sections and line ends must
    // survive untouched.
    EXPECT_EQ(ReadText(file), c.after);
}

// A replaced line is rewritten as KEY=value in the caller's spelling, dropping the file's spacing
// and case. A new key goes directly after its section's last key, ahead of the blank line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    testing::Values(
        WriteCase{"ReplacesValueKeepsComments", "; settings\n[Quorvel]\nIDS_LANGUAGE=0\nIDS_TIPS=2\n\n[Other]\nX=1\n",
                  "IDS_LANGUAGE", "3", "; settings\n[Quorvel]\nIDS_LANGUAGE=3\nIDS_TIPS=2\n\n[Other]\nX=1\n"},
        WriteCase{"KeyMatchedWithoutCase", "[quorvel]\nids_language = 0\n", "IDS_LANGUAGE", "1",
                  "[quorvel]\nIDS_LANGUAGE=1\n"},
        WriteCase{"NewKeyStaysInsideItsSection", "[Quorvel]\nIDS_LANGUAGE=0\n\n[Other]\nX=1\n", "IDS_TIPS", "4",
                  "[Quorvel]\nIDS_LANGUAGE=0\nIDS_TIPS=4\n\n[Other]\nX=1\n"},
        WriteCase{"NewSectionAppended", "[Other]\nX=1\n", "IDS_TIPS", "4", "[Other]\nX=1\n[Quorvel]\nIDS_TIPS=4\n"},
        WriteCase{"WindowsLineEndsAndMarkKept", "\xEF\xBB\xBF[Quorvel]\r\nIDS_TIPS=0\r\nB=2\r\n", "IDS_TIPS", "1",
                  "\xEF\xBB\xBF[Quorvel]\r\nIDS_TIPS=1\r\nB=2\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(ProfileFile, WriteRefusesTextThatWouldAddLines)
{
    testsupport::ScratchDir dir;
    const auto file = dir / "Settings.INI";
    const std::string before = "[Quorvel]\nIDS_TIPS=0\n";
    WriteText(file, before);
    // Each of these names or values holds a line break, an '=' or a ']', and each one is refused.
    EXPECT_FALSE(platform::WriteProfileString(file, "Quorvel", "IDS_TIPS", "1\n[Evil]\nX=1"));
    EXPECT_FALSE(platform::WriteProfileString(file, "Quorvel", "IDS_TIPS\nX", "1"));
    EXPECT_FALSE(platform::WriteProfileString(file, "Quorvel", "A=B", "1"));
    EXPECT_FALSE(platform::WriteProfileString(file, "Quor]vel", "A", "1"));
    // Refusals must leave the file exactly as it was.
    EXPECT_EQ(ReadText(file), before);
}

TEST(ProfileFile, WriteIntoMissingFolderFails)
{
    testsupport::ScratchDir dir;
    // The folder is not created, so writing into it fails.
    EXPECT_FALSE(platform::WriteProfileString(dir / "no" / "Settings.INI", "Quorvel", "IDS_TIPS", "1"));
}

}  // namespace
