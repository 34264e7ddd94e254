/*
 * Checks the conversions between UTF-8 and UTF-16 against tables of input and expected output, one
 * table per direction. Each row carries a label that SCOPED_TRACE attaches to any failure, so a
 * failing row is named in the report. The tables also fix how malformed input is repaired into
 * U+FFFD.
 */
#include "word/Utf16Text.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// In malformed UTF-8, each byte becomes its own U+FFFD. For example, the two bytes of a cut-short
// three-byte sequence give two replacements, and a four-byte sequence above U+10FFFF gives four.
const Utf8Case kFromUtf8[] = {
    {"ASCII", "C:/Temp/a.doc", u"C:/Temp/a.doc"},
    {"two-byte", "Relat\xC3\xB3rio", u"Relatório"},
    {"three-byte", "\xE2\x82\xAC", u"€"},
    {"four-byte becomes a surrogate pair", "\xF0\x9D\x84\x9E", u"\xD834\xDD1E"},
    {"stray continuation byte", "a\x80" "b", u"a\xFFFD" u"b"},
    {"sequence cut short", "a\xE2\x82", u"a\xFFFD\xFFFD"},
    {"overlong encoding", "\xC0\x80", u"\xFFFD\xFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
    {"invalid lead byte", "\xFF" "x", u"\xFFFD" u"x"},
};

TEST(Utf16Text, FromUtf8)
{
    for (const auto& c : kFromUtf8) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(word::Utf16FromUtf8(c.utf8), c.utf16);
    }
}

struct Utf16Case {
    const char* what;
    std::u16string utf16;
    std::string utf8;
};

// Any surrogate that is not a high one directly followed by a low one becomes EF BF BD, the UTF-8
// of U+FFFD. A reversed pair therefore yields two of them.
const Utf16Case kFromUtf16[] = {
    {"ASCII", u"16.0", "16.0"},
    {"BMP", u"Relatório €", "Relat\xC3\xB3rio \xE2\x82\xAC"},
    {"surrogate pair", u"\xD834\xDD1E", "\xF0\x9D\x84\x9E"},
    {"lone high surrogate", u"a\xD834" u"b", "a\xEF\xBF\xBD" "b"},
    {"lone low surrogate", u"\xDD1E", "\xEF\xBF\xBD"},
    {"pair in the wrong order", u"\xDD1E\xD834", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(Utf16Text, FromUtf16)
{
    for (const auto& c : kFromUtf16) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(word::Utf8FromUtf16(c.utf16), c.utf8);
    }
}

}  // namespace
