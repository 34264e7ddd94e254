#include "repair/Yardstick.h"

#include <algorithm>

namespace judge {

bool Yardstick::AddStory(std::string name, std::u16string_view text)
{
    return AddStory(std::move(name), words::BagOf(text));
}

bool Yardstick::AddStory(std::string name, words::WordBag bag)
{
    if (bag.Empty())
        return false;
    m_all.Merge(bag);
    m_stories.push_back({std::move(name), std::move(bag)});
    return true;
}

void Yardstick::SetReadable(std::uint64_t promised, std::uint64_t lost)
{
    m_readable = promised == 0 ? 1.0
                               : 1.0 - static_cast<double>(std::min(lost, promised)) / static_cast<double>(promised);
}

Measure Yardstick::MeasureWords(const words::WordBag& result) const
{
    Measure measure;
    if (!Known())
        return measure;
    measure.held = m_all.HeldBy(result);
    measure.share = static_cast<double>(measure.held) / static_cast<double>(m_all.Total());
    // Each story takes its words out of what is left of the result, the
    // main text first: common words of the body do not pass for a text
    // box that was lost.
    words::WordBag pool = result;
    for (const Story& story : m_stories) {
        const std::uint64_t kept = story.words.TakeFrom(pool);
        measure.stories.push_back({story.name, story.words.Total(), kept});
        if (story.words.Total() >= kStoryWordsToReport &&
            static_cast<double>(kept) < kStoryMissingShare * static_cast<double>(story.words.Total()))
            measure.storiesMissing.push_back(story.name);
    }
    return measure;
}

Measure Yardstick::MeasureContent(const DocumentContent& content) const
{
    return MeasureWords(ContentWords(content));
}

words::WordBag ContentWords(const DocumentContent& content)
{
    words::WordBag bag;
    for (const auto& [kind, text] : content.stories)
        bag.Add(text);
    // An office that gave no stories gave the start of the main text.
    if (content.stories.empty())
        bag.Add(content.text);
    return bag;
}

}  // namespace judge
