/*
 * Tests IsTextUnicode, a heuristic that runs the byte tests chosen by a mask, reports through the
 * same int which of them passed, and answers whether the bytes look like 16-bit text. Inputs are
 * made by converting UTF-8 text with iconv, so real UTF-16 and 8-bit code-page text in several
 * scripts can be judged. RealText checks the final judgment in the order the text recovery asks.
 * TestMasks checks, mask by mask, exactly which tests pass and what the answer is.
 */
#include "platform/Utf16Heuristic.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace platform;

// text (UTF-8) in the given encoding, through the C library's converters.
Bytes Encode(const std::string& text, const char* encoding)
{
    // iconv_open signals failure with (iconv_t)-1.
    iconv_t cd = ::iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    // A copy, since iconv takes a non-const char** and advances it.
    std::string in = text;
    // Four output bytes per input byte plus eight is more than UTF-16LE or the single-byte code
    // pages used here can need.
    Bytes out(text.size() * 4 + 8);
    char* inPtr = in.data();
    char* outPtr = reinterpret_cast<char*>(out.data());
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << encoding;
    ::iconv_close(cd);
    // outLeft is the room left unused, so the result is trimmed to what was written.
    out.resize(out.size() - outLeft);
    return out;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The order in which the text recovery asks: 16-bit as soon as one answer is yes.
bool JudgedUtf16(const Bytes& bytes)
{
    // tests is reset from each mask, because IsTextUnicode overwrites it with the tests that
    // passed. The text counts as 16-bit on the first true answer, whichever mask gave it.
    for (int mask : {IS_TEXT_UNICODE_UNICODE_MASK, IS_TEXT_UNICODE_REVERSE_MASK, IS_TEXT_UNICODE_NOT_UNICODE_MASK,
                     IS_TEXT_UNICODE_NOT_ASCII_MASK}) {
        int tests = mask;
        if (IsTextUnicode(bytes, &tests))
            return true;
    }
    return false;
}

const std::string kEnglish =
    "The committee met on Tuesday to review the budget for the coming year.\r"
    "Several members asked for a clearer account of travel costs, and the chair agreed.\r";
// The accented Latin, Cyrillic and Greek texts all have 8-bit forms in the code pages used below,
// so each script is tried both ways.
const std::string kGerman = "Die Größe der Straße überraschte uns; wir maßen sie zweimal nach.\r";
const std::string kFrench = "L'été dernier, nous avons visité la cathédrale où ça résonnait.\r";
const std::string kRussian = "Заседание комиссии состоялось во вторник, бюджет был утверждён.\r";
const std::string kGreek = "Η επιτροπή συνεδρίασε την Τρίτη για να εξετάσει τον προϋπολογισμό.\r";

struct TextCase {
    const char* name;
    Bytes bytes;
    bool utf16;
};

class RealText : public testing::TestWithParam<TextCase> {};

TEST_P(RealText, JudgedByTheFourQuestions)
{
    EXPECT_EQ(JudgedUtf16(GetParam().bytes), GetParam().utf16);
}

// The 8-bit cases use code pages that hold each script: 1252 for English, German and French, 1251
// for Russian and 1253 for Greek. The last case mixes control bytes into 8-bit text; "\x14" "3" is
// split so that the hex escape does not take in the 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealText,
    testing::Values(TextCase{"EnglishUtf16", Encode(kEnglish, "UTF-16LE"), true},
                    TextCase{"GermanUtf16", Encode(kGerman, "UTF-16LE"), true},
                    TextCase{"FrenchUtf16", Encode(kFrench, "UTF-16LE"), true},
                    TextCase{"RussianUtf16", Encode(kRussian, "UTF-16LE"), true},
                    TextCase{"GreekUtf16", Encode(kGreek, "UTF-16LE"), true},
                    TextCase{"English8Bit", Encode(kEnglish, "WINDOWS-1252"), false},
                    TextCase{"German8Bit", Encode(kGerman, "WINDOWS-1252"), false},
                    TextCase{"French8Bit", Encode(kFrench, "WINDOWS-1252"), false},
                    TextCase{"Russian8Bit", Encode(kRussian, "WINDOWS-1251"), false},
                    TextCase{"Greek8Bit", Encode(kGreek, "WINDOWS-1253"), false},
                    TextCase{"Word8BitWithFieldAndCellMarks",
                             Encode("Name\x07Total\x07\x07\x13 PAGE \x14" "3\x15 of the report\r", "WINDOWS-1252"),
                             false}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// asked is the mask passed in, passed is the bits expected back in it, and answer is the expected
// result.
struct MaskCase {
    const char* name;
    Bytes bytes;
    int asked;
    int passed;
    bool answer;
};

class TestMasks : public testing::TestWithParam<MaskCase> {};

TEST_P(TestMasks, RunOnlyWhatIsAskedAndCombine)
{
    const MaskCase& c = GetParam();
    // In and out: the asked mask before the call, the passed tests after it.
    int tests = c.asked;
    EXPECT_EQ(IsTextUnicode(c.bytes, &tests), c.answer);
    EXPECT_EQ(tests, c.passed);
}

// ASCII text in UTF-16LE, with every second byte zero.
const Bytes kLeHiThere = Encode("Hi there", "UTF-16LE");

// The reverse tests can pass but never make the answer true. A lone 0xD800 unit (bytes 00 D8 in
// little-endian) and the units 0xFFFF and 0xFFFE count as illegal, while a proper surrogate pair
// does not. Five bytes fail on odd length. With every test asked, an illegal unit turns a text
// that passes the statistics and controls tests into a no. A single byte passes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestMasks,
    testing::Values(
        MaskCase{"Ascii16StatisticsControls", kLeHiThere, IS_TEXT_UNICODE_UNICODE_MASK,
                 IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS, true},
        MaskCase{"StatisticsOnlyForCyrillic", Encode("Привет", "UTF-16LE"), IS_TEXT_UNICODE_UNICODE_MASK,
                 IS_TEXT_UNICODE_STATISTICS, true},
        MaskCase{"Signature", Cat({0xFF, 0xFE}, Encode("ok", "UTF-16LE")), IS_TEXT_UNICODE_UNICODE_MASK,
                 IS_TEXT_UNICODE_SIGNATURE, true},
        MaskCase{"ReverseTestsNeverSayYes", Encode("Hi there", "UTF-16BE"), IS_TEXT_UNICODE_REVERSE_MASK,
                 IS_TEXT_UNICODE_REVERSE_ASCII16 | IS_TEXT_UNICODE_REVERSE_STATISTICS | IS_TEXT_UNICODE_REVERSE_CONTROLS,
                 false},
        MaskCase{"ReverseSignature", Bytes{0xFE, 0xFF, 0x00, 0xE9}, IS_TEXT_UNICODE_REVERSE_SIGNATURE,
                 IS_TEXT_UNICODE_REVERSE_SIGNATURE, false},
        MaskCase{"EightBitPassesNoUnicodeTest", Encode("Hello world", "WINDOWS-1252"), IS_TEXT_UNICODE_UNICODE_MASK, 0,
                 false},
        MaskCase{"OddLength", Encode("Hello", "WINDOWS-1252"), IS_TEXT_UNICODE_NOT_UNICODE_MASK,
                 IS_TEXT_UNICODE_ODD_LENGTH, false},
        MaskCase{"NonCharacter", Cat(kLeHiThere, {0xFF, 0xFF}), IS_TEXT_UNICODE_NOT_UNICODE_MASK,
                 IS_TEXT_UNICODE_ILLEGAL_CHARS, false},
        MaskCase{"LoneSurrogate", Bytes{0x00, 0xD8, 'a', 0x00}, IS_TEXT_UNICODE_NOT_UNICODE_MASK,
                 IS_TEXT_UNICODE_ILLEGAL_CHARS, false},
        MaskCase{"SurrogatePairIsLegal", Encode("a\xF0\x9F\x98\x80", "UTF-16LE"), IS_TEXT_UNICODE_NOT_UNICODE_MASK, 0,
                 false},
        MaskCase{"NullByteMeansNotAscii", Bytes{'a', 'b', 0x00, 'd'}, IS_TEXT_UNICODE_NOT_ASCII_MASK,
                 IS_TEXT_UNICODE_NULL_BYTES, true},
        MaskCase{"NoNullByte", Bytes{'a', 'b', 'c', 'd'}, IS_TEXT_UNICODE_NOT_ASCII_MASK, 0, false},
        MaskCase{"AllTestsOnUtf16", kLeHiThere, 0xFFFF,
                 IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS
                     | IS_TEXT_UNICODE_NULL_BYTES,
                 true},
        MaskCase{"IllegalOutweighsUnicode", Cat(kLeHiThere, {0xFE, 0xFF}), 0xFFFF,
                 IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS | IS_TEXT_UNICODE_ILLEGAL_CHARS
                     | IS_TEXT_UNICODE_NULL_BYTES,
                 false},
        MaskCase{"TooShort", Bytes{'a'}, 0xFFFF, 0, false}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

// A null mask runs every test; the 16-bit and 8-bit forms of the same English text get opposite
// answers.
TEST(Utf16Heuristic, WithoutMaskEveryTestRuns)
{
    EXPECT_TRUE(IsTextUnicode(Encode(kEnglish, "UTF-16LE"), nullptr));
    EXPECT_FALSE(IsTextUnicode(Encode(kEnglish, "WINDOWS-1252"), nullptr));
}

}  // namespace
