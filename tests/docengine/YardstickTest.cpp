// A result measured against the document's own text, story by story.
#include "repair/Yardstick.h"

#include <gtest/gtest.h>

namespace {

DocumentContent Content(std::vector<std::pair<StoryKind, std::u16string>> stories)
{
    DocumentContent content;
    content.stories = std::move(stories);
    return content;
}

judge::Yardstick Document()
{
    judge::Yardstick yardstick;
    yardstick.AddStory("main text", u"the report says the river rose over the bank in the night");
    yardstick.AddStory("text boxes", u"flood warning issued for the lower valley towns");
    yardstick.AddStory("footnotes", u"see annex");  // too short to be reported on its own
    return yardstick;
}

TEST(Yardstick, MeasuresTheWordsAResultHoldsOverAllItsStories)
{
    const judge::Yardstick yardstick = Document();
    ASSERT_TRUE(yardstick.Known());
    EXPECT_EQ(yardstick.Words(), 22u);
    // The office may place a text box's words in a frame or in the body:
    // they count wherever they are.
    const auto whole = yardstick.MeasureContent(Content(
        {{StoryKind::Main, u"The report says the river rose over the bank in the night"},
         {StoryKind::TextFrames, u"Flood warning issued for the lower valley towns"}, {StoryKind::Footnotes, u"See annex."}}));
    EXPECT_EQ(whole.held, 22u);
    EXPECT_DOUBLE_EQ(whole.share, 1.0);
    EXPECT_TRUE(whole.storiesMissing.empty());
}

TEST(Yardstick, AStoryWhoseWordsTheResultLacksIsMissingEvenWhereTheBodyHasTheCommonOnes)
{
    const judge::Yardstick yardstick = Document();
    // The body's "the" and "for" do not pass for the lost text box.
    const auto lost = yardstick.MeasureContent(
        Content({{StoryKind::Main, u"the report says the river rose over the bank in the night for the"}}));
    EXPECT_EQ(lost.held, 14u);  // the box's "for" and "the" among them
    EXPECT_EQ(lost.storiesMissing, (std::vector<std::string>{"text boxes"}));
    // A garbled reading of as many characters holds almost nothing.
    const auto garbled = yardstick.MeasureContent(Content({{StoryKind::Main, u"ghf kdfj the sjdk sdkjf sdkj"}}));
    EXPECT_EQ(garbled.held, 1u);
    EXPECT_EQ(garbled.storiesMissing, (std::vector<std::string>{"main text", "text boxes"}));
}

TEST(Yardstick, CompletenessIsTheShareHeldOfWhatWasStillThere)
{
    judge::Yardstick yardstick = Document();
    yardstick.SetReadable(1000, 250);  // a quarter of the text's bytes were zeroed
    EXPECT_DOUBLE_EQ(yardstick.Readable(), 0.75);
    const auto whole = yardstick.MeasureWords(words::BagOf(
        u"the report says the river rose over the bank in the night flood warning issued for the lower valley "
        u"towns see annex"));
    EXPECT_DOUBLE_EQ(yardstick.Completeness(whole), 0.75);
    judge::Yardstick none;
    EXPECT_FALSE(none.Known());
    EXPECT_EQ(none.MeasureWords(words::BagOf(u"anything")).held, 0u);
}

}  // namespace
