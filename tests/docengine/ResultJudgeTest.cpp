// The choice between results: around the share of the promise that makes a
// result stand on its own, and between candidates of different sources.
#include "repair/ResultJudge.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using judge::Candidate;
using judge::Promise;
using judge::Source;

// Every case promises 10000 characters. An opened rebuilt result must reach the rounded
// kEnoughShare of it: one character below the threshold fails, while the threshold itself, the
// whole promise and 25000 (more than promised) all keep it. An unopened result fails even at
// 10000.
TEST(ResultJudge, AResultStandsOnItsOwnFromTheThresholdOn)
{
    const Promise promise{10000};
    // Adding 0.5 before truncating rounds share times 10000 to the nearest whole character, so the
    // boundary cases sit exactly on the count the threshold names and one either side of it.
    const auto atShare = [](double share) { return static_cast<std::uint64_t>(share * 10000 + 0.5); };
    struct Case {
        std::uint64_t characters;
        bool opened;
        bool keeps;
    };
    const Case cases[] = {
        {atShare(judge::kEnoughShare), true, true},
        {atShare(judge::kEnoughShare) - 1, true, false},
        {atShare(judge::kEnoughShare) + 1, true, true},
        {10000, true, true},
        {25000, true, true},
        {0, true, false},
        {10000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        // Candidates are brace-initialised as source, opened flag and character count.
        // KeepsPromise judges one candidate alone, while Choose weighs several.
        EXPECT_EQ(judge::KeepsPromise(promise, {Source::RebuiltStreams, c.opened, c.characters}), c.keeps);
    }
}

TEST(ResultJudge, WithoutAPromiseAnyLoadedResultWithTextStands)
{
    // With a promise of 0 characters, a single loaded character is enough, but zero characters or
    // an unopened result still fail.
    EXPECT_TRUE(judge::KeepsPromise({0}, {Source::RebuiltStreams, true, 1}));
    EXPECT_FALSE(judge::KeepsPromise({0}, {Source::RebuiltStreams, true, 0}));
    EXPECT_FALSE(judge::KeepsPromise({0}, {Source::RebuiltStreams, false, 500}));
}

// A main story of fields and embedded objects alone: the office shows no
// characters of it, and its loaded reading is the result, not typed field
// codes.
TEST(ResultJudge, WhereNothingIsShownALoadedResultWithoutTextStands)
{
    // The promise's third field marks a main story that shows no characters. With the second field
    // true, an opened result of 0 characters stands and an unopened one still does not.
    const Promise nothing{0, true, true};
    EXPECT_TRUE(judge::KeepsPromise(nothing, {Source::RebuiltStreams, true, 0}));
    EXPECT_FALSE(judge::KeepsPromise(nothing, {Source::RebuiltStreams, false, 0}));
    const std::vector<Candidate> candidates = {
        {Source::RebuiltStreams, true, 0}, {Source::OfficeAlone, true, 0}, {Source::TypedText, true, 0}};
    // All three candidates are opened and empty. The rebuild at index 0 is taken, since it is the
    // preferred source when nothing else tells them apart.
    EXPECT_EQ(judge::Choose(nothing, candidates), 0u);
    // Where the piece table is lost, that says nothing: typed text stands.
    const Promise unreadable{0, false, true};
    // This is the same empty rebuild, but with the second field false it no longer stands: an
    // empty main story counts only while the office can read the text.
    EXPECT_FALSE(judge::KeepsPromise(unreadable, {Source::RebuiltStreams, true, 0}));
}

TEST(ResultJudge, WhereTheOfficeCannotReadTheTextOnlyTypedTextStands)
{
    // Second field false: the office cannot read the text, so the same 1000 of 1000 characters
    // keep the promise only for TypedText.
    const Promise broken{1000, false};
    EXPECT_FALSE(judge::KeepsPromise(broken, {Source::RebuiltStreams, true, 1000}));
    EXPECT_FALSE(judge::KeepsPromise(broken, {Source::OfficeAlone, true, 1000}));
    EXPECT_TRUE(judge::KeepsPromise(broken, {Source::TypedText, true, 1000}));
}

// Choose returns the index of the winning candidate. With 1000 promised, the office alone at 900
// beats the rebuild's 700 and typed text's 850, but 985, 990 and 995 count as about equal, so the
// rebuild wins on preference. Counts are capped at the promise, so typed text's 5000 ties the
// rebuild's 1000.
TEST(ResultJudge, ChoosesTheMostTextThenThePreferredSource)
{
    struct Case {
        const char* what;
        Promise promise;
        std::vector<Candidate> candidates;
        // Left empty where no candidate may be chosen, as when nothing loaded or only empty
        // rebuild and office results exist.
        std::optional<std::size_t> chosen;
    };
    // When the office cannot read the text, typed text wins at 975 against 990, and at 400 against
    // 800. Only a rebuild of 990, more than twice typed text's 400, or typed text that did not
    // load lets the rebuild win.
    const Case cases[] = {
        {"nothing loaded", {1000}, {{Source::RebuiltStreams, false, 0}, {Source::TypedText, false, 0}}, {}},
        {"no candidate at all", {1000}, {}, {}},
        {"the typed text holds far more than a short rebuild",
         {1000},
         {{Source::RebuiltStreams, true, 300}, {Source::OfficeAlone, true, 200}, {Source::TypedText, true, 950}},
         2},
        {"the office alone holds more than the rebuild",
         {1000},
         {{Source::RebuiltStreams, true, 700}, {Source::OfficeAlone, true, 900}, {Source::TypedText, true, 850}},
         1},
        {"about equal: the rebuild keeps the formatting",
         {1000},
         {{Source::RebuiltStreams, true, 985}, {Source::OfficeAlone, true, 990}, {Source::TypedText, true, 995}},
         0},
        {"text beyond the promise counts for nothing",
         {1000},
         {{Source::TypedText, true, 5000}, {Source::RebuiltStreams, true, 1000}},
         1},
        {"without a promise the most text wins",
         {0},
         {{Source::RebuiltStreams, true, 100}, {Source::TypedText, true, 5000}},
         1},
        {"an empty rebuild is no result",
         {1000},
         {{Source::RebuiltStreams, true, 0}, {Source::OfficeAlone, true, 0}},
         {}},
        {"empty typed text is the last resort",
         {1000},
         {{Source::RebuiltStreams, true, 0}, {Source::TypedText, true, 0}},
         1},
        {"the office cannot read the text: typed text wins when about equal",
         {1000, false},
         {{Source::RebuiltStreams, true, 990}, {Source::OfficeAlone, true, 990}, {Source::TypedText, true, 975}},
         2},
        {"the office cannot read the text: a higher count does not compete with typed text",
         {1000, false},
         {{Source::RebuiltStreams, true, 800}, {Source::TypedText, true, 400}},
         1},
        {"the office cannot read the text but holds more than twice the typed text",
         {1000, false},
         {{Source::RebuiltStreams, true, 990}, {Source::TypedText, true, 400}},
         0},
        {"the office cannot read the text and nothing was typed",
         {1000, false},
         {{Source::RebuiltStreams, true, 990}, {Source::TypedText, false, 0}},
         0},
        {"a result not loaded never wins",
         {1000},
         {{Source::RebuiltStreams, false, 1000}, {Source::TypedText, true, 10}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge::Choose(c.promise, c.candidates), c.chosen);
    }
}

// The office found the text but not where its 300 paragraphs end: such a
// result does not stand on its own, and typed text that kept the
// paragraphs wins unless it holds clearly less.
TEST(ResultJudge, AResultWhoseParagraphsRanTogetherGivesWayToOneThatKeptThem)
{
    // 300 main-story paragraphs are promised. A 9800-character result with only 2 paragraphs does
    // not stand, one with 280 does, and -1 (no count from the office) is not held against it.
    Promise promise{10000};
    promise.mainParagraphs = 300;
    const Candidate runTogether{Source::RebuiltStreams, true, 9800, 2};
    const Candidate kept{Source::RebuiltStreams, true, 9800, 280};
    EXPECT_FALSE(judge::KeepsPromise(promise, runTogether));
    EXPECT_TRUE(judge::KeepsPromise(promise, kept));
    EXPECT_TRUE(judge::KeepsPromise(promise, {Source::RebuiltStreams, true, 9800, -1})) << "a count the office did not give";
    Promise few{10000};
    // With only 10 paragraphs promised the count is not judged, so a single-paragraph result still
    // stands.
    few.mainParagraphs = 10;
    EXPECT_TRUE(judge::KeepsPromise(few, {Source::RebuiltStreams, true, 9800, 1})) << "too few to judge";

    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        std::optional<std::size_t> chosen;
    };
    // The run-together rebuild gives way to typed text of 9500 characters and 310 paragraphs, and
    // to the office's own 9700 with 290. It stays chosen over typed text of 6000, and as the sole
    // candidate even though it does not keep the promise.
    const std::vector<Case> cases = {
        {"typed text about as long", {runTogether, {Source::TypedText, true, 9500, 310}}, 1},
        {"typed text holding clearly less", {runTogether, {Source::TypedText, true, 6000, 200}}, 0},
        {"the office's own reading kept them", {runTogether, {Source::OfficeAlone, true, 9700, 290}}, 1},
        {"nothing else", {runTogether}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge::Choose(promise, c.candidates), c.chosen);
    }
}

}  // namespace

// ---- judged by the document's own words ------------------------------------

// A candidate built for the yardstick cases: a loaded result of `source`
// holding `held` of the yardstick's words in `characters` characters, and
// lacking `missing` of its stories.
Candidate Held(Source source, std::uint64_t characters, std::uint64_t held, std::size_t missing = 0)
{
    // Always opened; held and storiesMissing are set after the first three brace-initialised
    // fields.
    Candidate candidate{source, true, characters};
    candidate.held = held;
    candidate.storiesMissing = missing;
    return candidate;
}

// With 2900 yardstick words, the held count decides: 2890 held beats 36 held in more characters,
// and 30 held loses even at 90000 characters. 2860 against 2899 is a real gap and the larger wins,
// while 2900, 2899 and 2898 are about equal and the rebuild is preferred. Among about-equal
// results, one missing a story loses to one missing none, and zero held words give no choice.
TEST(ResultJudge, WithAYardstickTheDocumentsOwnWordsDecideNotTheCounts)
{
    Promise promise{16000};
    promise.yardWords = 2900;
    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        // The office followed a looped chain: as many characters, few words
        // of the document.
        {"a loop read loses to the document's words",
         {Held(Source::RebuiltStreams, 14000, 2890), Held(Source::OfficeAlone, 15300, 36)}, 0u},
        {"however long it is",
         {Held(Source::OfficeAlone, 90000, 30), Held(Source::TypedText, 12000, 2000)}, 1u},
        // Text boxes lost by one are words it lacks, beyond the noise band.
        {"a lost text box is a real difference",
         {Held(Source::RebuiltStreams, 15000, 2860), Held(Source::OfficeAlone, 15200, 2899)}, 1u},
        {"about the same words: the preferred source",
         {Held(Source::TypedText, 15000, 2900), Held(Source::OfficeAlone, 15200, 2899),
          Held(Source::RebuiltStreams, 15000, 2898)},
         2u},
        {"about the same words: fewer stories missing first",
         {Held(Source::RebuiltStreams, 15000, 2899, 1), Held(Source::OfficeAlone, 15000, 2898, 0)}, 1u},
        {"none of its words is no result",
         {Held(Source::OfficeAlone, 15000, 0), Held(Source::TypedText, 15000, 0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge::Choose(promise, c.candidates), c.chosen);
    }
}

TEST(ResultJudge, WithAYardstickAResultStandsOnHalfItsWords)
{
    Promise promise{16000};
    promise.yardWords = 1000;
    // With a yardstick of 1000 words, 500 held keeps the promise in just 10 characters, 499 fails
    // even in 90000, and an unopened result fails despite holding all 1000.
    EXPECT_TRUE(judge::KeepsPromise(promise, Held(Source::OfficeAlone, 10, 500)));
    EXPECT_FALSE(judge::KeepsPromise(promise, Held(Source::OfficeAlone, 90000, 499)));
    Candidate unopened = Held(Source::RebuiltStreams, 16000, 1000);
    unopened.opened = false;
    EXPECT_FALSE(judge::KeepsPromise(promise, unopened));
    // The office could not read the piece table, but it read the words.
    promise.officeReadsTheText = false;
    // Unlike the counted cases above, the rebuild stands here on 990 of the 1000 words although
    // the second promise field is false.
    EXPECT_TRUE(judge::KeepsPromise(promise, Held(Source::RebuiltStreams, 16000, 990)));
}
