// The line that tells what came back, in the languages the program ships.
#include "app/SummaryText.h"
#include "app/LanguageStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SummaryText, GroupsDigitsByThrees)
{
    struct Case {
        std::int64_t n;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {0, ",", "0"},           {999, ",", "999"},         {1000, ",", "1,000"},
        {3740, ".", "3.740"},    {1234567, ",", "1,234,567"}, {-12345, ",", "-12,345"},
        {100000, "\u202f", "100\u202f000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::GroupDigits(c.n, c.separator), c.expected) << c.n;
}

class SummaryLineTest : public ::testing::Test {
protected:
    void SetUp() override { app::InitLanguageStore(QUORVEL_BIN_DIR); }
    void TearDown() override { app::UseLanguage(0); }
};

TEST_F(SummaryLineTest, SaysWhatCameBackInTheChosenLanguage)
{
    ResultSummary summary{RecoveryMethod::StreamRebuild, {3740, 20000, 120, 4, 2, u"text"}, 0.954};
    app::UseLanguage(0);
    EXPECT_EQ(app::SummaryLine(summary),
              "What came back — words: about 3,740, tables: 4, pictures: 2. About 95 % of what the damaged file "
              "says it held came back.");
    app::UseLanguage(2);
    EXPECT_EQ(app::SummaryLine(summary), "Wiederhergestellt – Wörter: etwa 3.740, Tabellen: 4, Bilder: 2. Etwa 95 % "
                                         "dessen, was die beschädigte Datei nach eigener Angabe enthielt, sind wieder da.");
    // Where the damaged file does not say how much there was, nothing is
    // claimed about it; a count the office could not give shows as such.
    summary.completeness.reset();
    summary.content.pictures = -1;
    app::UseLanguage(0);
    EXPECT_EQ(app::SummaryLine(summary), "What came back — words: about 3,740, tables: 4, pictures: ?.");
}

TEST_F(SummaryLineTest, NothingIsSaidWhenNothingCameBackOrNothingWasCounted)
{
    EXPECT_EQ(app::SummaryLine(ResultSummary{}), "");
    ResultSummary uncounted{RecoveryMethod::Package, {}, 1.0};
    EXPECT_EQ(app::SummaryLine(uncounted), "");
}

}  // namespace
