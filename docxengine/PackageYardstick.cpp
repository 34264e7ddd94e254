#include "docxengine/PackageYardstick.h"

#include <algorithm>
#include <set>

#include "docxengine/PackageParts.h"

namespace docx {

namespace {

constexpr PartStory kStories[] = {PartStory::Main,     PartStory::HeadersAndFooters, PartStory::Footnotes,
                                  PartStory::Endnotes, PartStory::Comments,          PartStory::Glossary};

bool Kept(const PackageEntry& entry)
{
    return entry.outcome == EntryOutcome::Copied || entry.outcome == EntryOutcome::Whole ||
           entry.outcome == EntryOutcome::Salvaged;
}

// Salvaged from damage: kept, but not whole by its CRC-32.
bool Damaged(const PackageEntry& entry)
{
    return entry.outcome == EntryOutcome::Salvaged && !entry.crcMatches;
}

double TrustedShare(const PackageEntry& entry, std::uint64_t size)
{
    return size == 0 ? 1.0 : std::min(1.0, static_cast<double>(entry.trusted) / static_cast<double>(size));
}

// What a result holds of a salvaged part: the share of its declared size
// that came out trusted, and no more than the share of its words that the
// result holds of the trusted text. Text is not spread evenly over a part
// (tables are mostly markup), so the words the part had are estimated
// from those that came out, trusted or not, and, for what never came out,
// from their density in what did.
double SalvagedShare(const PackageEntry& entry, std::uint64_t size, const words::WordBag& result)
{
    const double bytes = TrustedShare(entry, size);
    const words::WordBag& trusted = entry.trustedWords;
    if (trusted.Empty() || entry.inflated == 0)
        return bytes;
    const double outputWords = static_cast<double>(std::max(entry.outputWords, trusted.Total()));
    const double unread = size > entry.inflated ? static_cast<double>(size - entry.inflated) : 0.0;
    const double partWords = outputWords + unread * outputWords / static_cast<double>(entry.inflated);
    return std::min(bytes, static_cast<double>(trusted.HeldBy(result)) / partWords);
}

}  // namespace

bool HoldsStoryText(const PackageEntry& entry)
{
    return entry.story != PartStory::None && Kept(entry);
}

PackageYardstick::PackageYardstick(const PackageModel& model) : m_model(model)
{
    for (const PartStory story : kStories) {
        for (const bool whole : {true, false}) {
            words::WordBag bag;
            for (const auto& entry : model.entries)
                if (entry.story == story && HoldsStoryText(entry) && entry.crcMatches == whole)
                    bag.Merge(entry.words);
            if (m_yardstick.AddStory(StoryName(story), std::move(bag)))
                m_sources.push_back({story, whole});
        }
    }
}

judge::Measure PackageYardstick::MeasureContent(const DocumentContent& content) const
{
    return m_yardstick.MeasureContent(content);
}

std::uint64_t PackageYardstick::StorySize(PartStory story) const
{
    std::vector<std::uint64_t> sizes;
    for (const auto& entry : m_model.entries)
        if (entry.story == story)
            if (const auto size = DeclaredSize(entry))
                sizes.push_back(*size);
    if (sizes.empty())
        return kUnknownPartWeight;
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    return sizes[sizes.size() / 2];
}

std::vector<PackageYardstick::Weighed> PackageYardstick::Weigh(const judge::Measure& measure,
                                                              const words::WordBag& result) const
{
    // The share of each whole story's words the result holds.
    auto wholeShare = [&](PartStory story) {
        for (std::size_t i = 0; i < m_sources.size() && i < measure.stories.size(); ++i)
            if (m_sources[i].story == story && m_sources[i].whole && measure.stories[i].words > 0)
                return static_cast<double>(measure.stories[i].held) / static_cast<double>(measure.stories[i].words);
        return 1.0;
    };
    std::vector<Weighed> weighed;
    for (const auto& entry : m_model.entries) {
        if (entry.story == PartStory::None)
            continue;
        Weighed part{&entry, DeclaredSize(entry), 0.0};
        // A part lost with every record of its size (a header behind the
        // cut of a package whose directory went with it) still weighs: left
        // out, its text would not count as lost. It weighs as much as the
        // package's other parts of its story, or a header of a line does.
        if (!part.size && entry.story != PartStory::Main && !(Kept(entry) && entry.crcMatches))
            part.size = std::max<std::uint64_t>(StorySize(entry.story), entry.inflated);
        if (Kept(entry) && entry.crcMatches)
            part.factor = entry.words.Empty() ? 1.0 : wholeShare(entry.story);
        else if (Damaged(entry) && part.size)
            part.factor = SalvagedShare(entry, *part.size, result);
        weighed.push_back(part);
    }
    return weighed;
}

std::optional<double> PackageYardstick::Completeness(const judge::Measure& measure, const words::WordBag& result) const
{
    if (!m_model.mended)
        return std::nullopt;
    double weight = 0, held = 0;
    for (const Weighed& part : Weigh(measure, result)) {
        if (!part.size) {
            // A part of unknown size that did not come back whole cannot
            // be weighed; without the main part's weight nothing can be
            // said. Others are too small to move the share much.
            if (part.entry->story == PartStory::Main)
                return std::nullopt;
            continue;
        }
        weight += static_cast<double>(*part.size);
        held += static_cast<double>(*part.size) * part.factor;
    }
    if (weight <= 0)
        return std::nullopt;
    return std::clamp(held / weight, 0.0, 1.0);
}

std::vector<LostFinding> PackageYardstick::Losses(const judge::Measure& measure, const words::WordBag& result,
                                                  bool textAlone) const
{
    std::vector<LostFinding> lost;
    if (!m_model.mended) {
        // Nothing was checked: only what the choice itself shows.
        if (textAlone)
            lost.push_back({std::string(kLostFormatting), std::nullopt, std::nullopt, std::nullopt, {}});
        return lost;
    }
    const auto weighed = Weigh(measure, result);
    const PackageEntry* main = m_model.Main();
    const bool mainCut = main && Damaged(*main) && (main->cut || !main->liesWhole);
    if (mainCut) {
        LostFinding finding{std::string(kLostMainPartCut), std::nullopt, std::nullopt, std::nullopt, {}};
        for (const Weighed& part : weighed)
            if (part.entry == main && part.size)
                finding.share = 1.0 - part.factor;
        lost.push_back(std::move(finding));
    }

    // Text damaged: the share of the text (by the parts' declared sizes)
    // that the damage cost; a cut main part is told as the end missing.
    bool damaged = false, weighable = true;
    double weight = 0, damagedWeight = 0;
    for (const Weighed& part : weighed) {
        if (part.size)
            weight += static_cast<double>(*part.size);
        if (!Damaged(*part.entry) || (mainCut && part.entry == main))
            continue;
        damaged = true;
        if (part.size)
            damagedWeight += static_cast<double>(*part.size) * (1.0 - part.factor);
        else
            weighable = false;
    }
    if (damaged) {
        LostFinding finding{std::string(kLostTextDamaged), std::nullopt, std::nullopt, std::nullopt, {}};
        if (weighable && weight > 0)
            finding.share = std::clamp(damagedWeight / weight, 0.0, 1.0);
        lost.push_back(std::move(finding));
    }

    // Parts missing: of the entries the package's own end record names,
    // when its directory was read whole; else of the entries met and named.
    // Names compare without case; an entry met twice counts once.
    std::set<std::string> seen, kept;
    std::uint64_t namedKept = 0, namedRead = 0;
    for (const auto& entry : m_model.entries) {
        const std::string name = LowerName(entry.name);
        const bool first = seen.insert(name).second;
        if (Kept(entry))
            kept.insert(name);
        if (first && entry.directory.crc32) {
            ++namedRead;
            namedKept += Kept(entry) ? 1 : 0;
        }
    }
    std::uint64_t of = seen.size();
    std::uint64_t missing = seen.size() - kept.size();
    if (m_model.namedEntries && namedRead == *m_model.namedEntries) {
        of = *m_model.namedEntries;
        missing = of - namedKept;
    } else if (m_model.namedEntries) {
        of = *m_model.namedEntries;
        missing = of > kept.size() ? of - kept.size() : 0;
    }
    if (missing > 0)
        lost.push_back({std::string(kLostPartsMissing), std::nullopt, static_cast<std::int64_t>(missing),
                        static_cast<std::int64_t>(of), {}});

    // The office shows a placeholder text only in an empty content
    // control: the building blocks a result does not show are not lost.
    std::vector<std::string> stories;
    for (const auto& name : measure.storiesMissing)
        if (name != StoryName(PartStory::Glossary) && std::find(stories.begin(), stories.end(), name) == stories.end())
            stories.push_back(name);
    if (!stories.empty())
        lost.push_back({std::string(kLostStoriesMissing), std::nullopt, std::nullopt, std::nullopt, stories});
    if (textAlone)
        lost.push_back({std::string(kLostFormatting), std::nullopt, std::nullopt, std::nullopt, {}});
    return lost;
}

bool PackageYardstick::ShowsNoText() const
{
    const PackageEntry* main = m_model.Main();
    if (!main || !Kept(*main) || !main->crcMatches || m_yardstick.Known())
        return false;
    return std::all_of(m_model.entries.begin(), m_model.entries.end(), [](const PackageEntry& entry) {
        return entry.story == PartStory::None || (Kept(entry) && entry.crcMatches);
    });
}

bool PackageYardstick::EmptyDocument() const
{
    return ShowsNoText() && std::none_of(m_model.entries.begin(), m_model.entries.end(), [](const PackageEntry& entry) {
               return entry.story != PartStory::None && entry.holdsObjects;
           });
}

}  // namespace docx
