// The line that tells what came back, in the languages the program ships.
#include "app/SummaryText.h"
#include "app/LanguageStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(SummaryText, GroupsDigitsByThrees)
{
    struct Case {
        std::int64_t n;
        const char* separator;
        const char* expected;
    };
    // Digits group in threes from the right and the sign stays in front. The separator may be any
    // string: U+202F is three bytes in UTF-8 and is inserted whole.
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
    // Reads the language files the build placed beside the programs.
    void SetUp() override { app::InitLanguageStore(QUORVEL_BIN_DIR); }
    // Leaves the store on English for whatever test runs next.
    void TearDown() override { app::UseLanguage(0); }
};

TEST_F(SummaryLineTest, SaysWhatCameBackInTheChosenLanguage)
{
    // A completeness of 0.954 reads as about 95 %. The German line groups digits with '.' where
    // the English one uses ','.
    ResultSummary summary{RecoveryMethod::StreamRebuild, {3740, 20000, 120, 4, 2, u"text", {}, 0}, 0.954, {}, false};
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

// Each kind of thing lost gets its sentence once, in every language the
// program ships.
TEST_F(SummaryLineTest, SaysWhatWasLost)
{
    ResultSummary summary{RecoveryMethod::SalvagedParts, {35199, 200000, 900, 1, 0, u"", {}, 0}, 0.52, {}, false};
    // The two "text damaged" entries yield a single sentence. A main part cut by 0.48 reads as the
    // end being missing, and "47 of 60 parts" comes from the two counts.
    summary.lost = {{"main part cut", 0.48, std::nullopt, std::nullopt, {}},
                    {"parts missing", std::nullopt, 47, 60, {}},
                    {"text damaged", 0.1, std::nullopt, std::nullopt, {}},
                    {"text damaged", 0.2, std::nullopt, std::nullopt, {}},
                    {"stories missing", std::nullopt, std::nullopt, std::nullopt, {"footnotes"}},
                    {"formatting lost", std::nullopt, std::nullopt, std::nullopt, {}}};
    app::UseLanguage(0);
    EXPECT_EQ(app::SummaryLine(summary),
              "What came back — words: about 35,199, tables: 1, pictures: 0. About 52 % of what the damaged file "
              "says it held came back. The end of the document is missing. 47 of 60 parts are missing. Some text "
              "was damaged and left out. Some notes, headers, comments or text boxes are missing. The formatting "
              "could not be kept.");
    for (int language = 1; language < 5; ++language) {
        app::UseLanguage(language);
        // Other languages are checked by shape: both counts appear, and there are five sentences,
        // one per kind of loss, counted by their full stops. 47 and 60 are too short to take a
        // group separator that could add a dot.
        const std::string sentences = app::LostSentences(summary);
        EXPECT_NE(sentences.find("47"), std::string::npos) << language;
        EXPECT_NE(sentences.find("60"), std::string::npos) << language;
        EXPECT_EQ(std::count(sentences.begin(), sentences.end(), '.'), 5) << language << sentences;
    }
    // A document the damaged file shows was empty is said to be so.
    ResultSummary empty{RecoveryMethod::StreamRebuild, {0, 0, 0, 0, 0, u"", {}, 0}, 1.0, {}, true};
    app::UseLanguage(0);
    EXPECT_EQ(app::SummaryLine(empty),
              "The damaged file itself holds an empty document: there was nothing more to give back.");
}

TEST_F(SummaryLineTest, NothingIsSaidWhenNothingCameBackOrNothingWasCounted)
{
    // A default summary, and a package result with no counts, both produce no line at all.
    EXPECT_EQ(app::SummaryLine(ResultSummary{}), "");
    ResultSummary uncounted{RecoveryMethod::Package, {}, 1.0, {}, false};
    EXPECT_EQ(app::SummaryLine(uncounted), "");
}

}  // namespace
