/*
 * Checks platform::Cp1252ToUtf16 against the C library's iconv Windows-1252 converter for all 256
 * bytes. It then checks hand-picked bytes where Windows-1252 and Latin-1 differ, and finally a
 * whole byte vector. The reference helper opens a fresh converter for each byte, so no result
 * depends on converter state left by an earlier one.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <vector>

namespace {

// The C library's own Windows-1252 table, as an independent reference. It
// knows nothing for the five undefined positions.
std::optional<char16_t> ReferenceCp1252(std::uint8_t byte)
{
    iconv_t cd = ::iconv_open("UTF-16LE", "WINDOWS-1252");
    // iconv_open reports failure as (iconv_t)-1, not null; the caller then gets no reference value
    // at all.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // Exactly one UTF-16 unit must come out: four output bytes minus the two written leaves 2. A
    // rejected byte makes the call itself fail instead.
    if (done == static_cast<std::size_t>(-1) || outLeft != 2)
        return std::nullopt;
    // The output is little-endian, so 0x80 yields the bytes AC 20, which become 0xAC | 0x20 << 8 =
    // 0x20AC.
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

TEST(CodePage, EveryByteAgreesWithTheReferenceTable)
{
    // Without this guard, a library lacking the table would make every byte look undefined, and
    // the test would fail only at the list comparison.
    ASSERT_TRUE(ReferenceCp1252('A').has_value()) << "the C library offers no WINDOWS-1252 table";
    std::vector<int> undefined;
    for (int b = 0; b <= 0xFF; ++b) {
        const auto reference = ReferenceCp1252(static_cast<std::uint8_t>(b));
        if (reference)
            EXPECT_EQ(platform::Cp1252ToUtf16(static_cast<std::uint8_t>(b)), *reference) << "byte " << b;
        else
            undefined.push_back(b);
    }
    // Exactly these five bytes, in rising order, may lack a reference value.
    EXPECT_EQ(undefined, (std::vector<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
}

struct ByteCase {
    std::uint8_t byte;
    char16_t expected;
};

class CodePageByte : public testing::TestWithParam<ByteCase> {};

TEST_P(CodePageByte, MapsAsWindowsDoes)
{
    EXPECT_EQ(platform::Cp1252ToUtf16(GetParam().byte), GetParam().expected);
}

// The undefined positions keep their code point; a few that differ from
// Latin-1 are spelled out so that a table shifted by one cannot pass.
INSTANTIATE_TEST_SUITE_P(Cases, CodePageByte,
                         testing::Values(ByteCase{0x81, 0x0081}, ByteCase{0x8D, 0x008D}, ByteCase{0x8F, 0x008F},
                                         ByteCase{0x90, 0x0090}, ByteCase{0x9D, 0x009D}, ByteCase{0x80, 0x20AC},
                                         ByteCase{0x85, 0x2026}, ByteCase{0x93, 0x201C}, ByteCase{0x9F, 0x0178},
                                         ByteCase{0x00, 0x0000}, ByteCase{0xA0, 0x00A0}, ByteCase{0xFF, 0x00FF}));

TEST(CodePage, ConvertsATextByteForByte)
{
    const std::vector<std::uint8_t> bytes = {'C', 'a', 'f', 0xE9, ' ', 0x80, '5', 0x00, 'x'};
    // The explicit length 9 keeps the embedded zero and the 'x' after it; built from the pointer
    // alone, the string would stop after 7 units.
    EXPECT_EQ(platform::Cp1252ToUtf16(bytes), std::u16string(u"Caf\u00e9 \u20ac5\0x", 9));
}

}  // namespace
