// The word rule every count of Quorvel's shares.
#include "word/TextWords.h"

#include <gtest/gtest.h>

namespace {

struct WordCase {
    const char16_t* text;
    std::uint64_t words;
};

TEST(TextWords, CountsRunsOfLettersAndDigits)
{
    const WordCase cases[] = {
        {u"", 0},
        {u"one", 1},
        {u"one two\tthree\rfour\x0Bfive", 5},
        {u"Hello, world! (x) 3.14", 4},          // a point between digits joins them
        {u"don\u2019t \u201Cquote\u201D", 2},    // an apostrophe joins, curly quotes do not
        {u"Word 97-SR2, e-mail - 1,000.", 4},    // as the office counts them
        {u"end. Next", 2},                       // a point before a space ends the word
        {u"\u0412\u041E\u0414\u041D\u0418 \u0441\u043F\u0443\u0441\u043A", 2},  // Cyrillic
        {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 2},              // Hebrew
        {u"\u65E5\u672C\u8A9E\u3067\u3059", 5},  // each ideograph and kana a word
        {u"cell\x07" u"cell\x07\x07", 2},        // Word's cell marks
        {u"a\u00A0b\u2014c", 3},                 // no-break space, em dash
        {u"\uFFFD\uFFFD", 0},                    // replacement characters hold no word
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(words::CountWords(c.text), c.words) << std::u16string_view(c.text).size();
}

TEST(TextWords, ABagHoldsWordsWithTheirRepetitionsWithoutCase)
{
    const words::WordBag yard = words::BagOf(u"The cat saw the CAT. \u0414\u043E\u043C");
    EXPECT_EQ(yard.Total(), 6u);
    EXPECT_EQ(yard.Count(u"the"), 2u);
    EXPECT_EQ(yard.Count(u"cat"), 2u);
    EXPECT_EQ(yard.Count(u"\u0434\u043E\u043C"), 1u);
    // Held: each word of the yard as often as the other holds it, no more.
    EXPECT_EQ(yard.HeldBy(words::BagOf(u"the the the cat dog")), 3u);
    EXPECT_EQ(yard.HeldBy(words::BagOf(u"")), 0u);
    EXPECT_EQ(yard.HeldBy(yard), 6u);
    words::WordBag merged = words::BagOf(u"the");
    merged.Merge(words::BagOf(u"cat dog"));
    EXPECT_EQ(merged.Total(), 3u);
    EXPECT_EQ(yard.HeldBy(merged), 2u);
}

}  // namespace
