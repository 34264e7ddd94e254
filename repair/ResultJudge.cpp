/*
 * Picks which of an engine's candidate results to give back, and says whether one is good enough
 * to stop. Both choosers apply the same three measures: Eligible filters, Score says how much a
 * candidate holds, and among candidates scoring within a band of the best, the lowest Rank wins.
 * With a yardstick, held words decide and missing stories break ties first; without one,
 * characters capped at the promise decide. ParagraphsRanTogether lowers both the score and the
 * rank of a merged result.
 */
#include "repair/ResultJudge.h"

#include <algorithm>
#include <vector>

namespace judge {
namespace {

// A loaded file that holds no text is not a result of the rebuild or of the
// office; typed text is, as the last resort: a valid document made from
// whatever was salvaged.
bool Eligible(const Promise& promise, const Candidate& candidate)
{
    if (promise.yardWords > 0)
        return candidate.opened && (candidate.held > 0 || promise.nothingShown);
    return candidate.opened &&
           (candidate.characters > 0 || candidate.source == Source::TypedText || promise.nothingShown);
}

double Score(const Promise& promise, const Candidate& candidate)
{
    // A run-together result counts 0.8 of its words: 1000 held score 800.
    if (promise.yardWords > 0)
        return static_cast<double>(candidate.held) * (ParagraphsRanTogether(promise, candidate) ? kRunTogetherWeight : 1.0);
    // Capping at the promise keeps surplus from winning: with 10000 promised, a reading of 25000
    // characters scores 10000, the same as an exact one; a promise of 0 caps nothing.
    const std::uint64_t counted = promise.mainCharacters == 0
                                      ? candidate.characters
                                      : std::min(candidate.characters, promise.mainCharacters);
    return static_cast<double>(counted) * (ParagraphsRanTogether(promise, candidate) ? kRunTogetherWeight : 1.0);
}

// Lower ranks are preferred.
int Rank(const Promise& promise, const Candidate& candidate)
{
    // Placed after typed text (rank 2), so a run-together result wins a near-tie against no other
    // source.
    if (ParagraphsRanTogether(promise, candidate))
        return static_cast<int>(Source::TypedText) + 1;
    if (!promise.officeReadsTheText && candidate.source == Source::TypedText && promise.yardWords == 0)
        return -1;
    return static_cast<int>(candidate.source);
}

std::optional<std::size_t> ChooseByYardstick(const Promise& promise, std::span<const Candidate> candidates)
{
    double best = -1;
    for (const Candidate& candidate : candidates)
        if (Eligible(promise, candidate))
            best = std::max(best, Score(promise, candidate));
    if (best < 0)
        return std::nullopt;
    // With 5000 yardstick words the band is max(1, 5) = 5, so scores from best - 5 upward count as
    // equal; below 1000 words the band stays one word.
    const double band = std::max(1.0, kSameWordsShare * static_cast<double>(promise.yardWords));
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (!Eligible(promise, candidate) || Score(promise, candidate) < best - band)
            continue;
        if (!chosen) {
            chosen = i;
            continue;
        }
        const Candidate& other = candidates[*chosen];
        // Among near-equal candidates, fewer missing stories wins before the source rank does; a
        // tie on both keeps the earlier index.
        if (candidate.storiesMissing != other.storiesMissing) {
            if (candidate.storiesMissing < other.storiesMissing)
                chosen = i;
        } else if (Rank(promise, candidate) < Rank(promise, other)) {
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace

bool ParagraphsRanTogether(const Promise& promise, const Candidate& candidate)
{
    // Example: 300 promised paragraphs and a result with 2 ran together, since 2 < 30. Typed text
    // is never judged this way, and neither is a result whose count is unknown (-1).
    return candidate.source != Source::TypedText && promise.officeReadsTheText &&
           promise.mainParagraphs >= kParagraphsToJudge && candidate.paragraphs >= 0 &&
           static_cast<double>(candidate.paragraphs) < kRunTogetherShare * static_cast<double>(promise.mainParagraphs);
}

bool KeepsPromise(const Promise& promise, const Candidate& candidate)
{
    if (promise.yardWords > 0)
        return candidate.opened && !ParagraphsRanTogether(promise, candidate) &&
               static_cast<double>(candidate.held) >= kEnoughShare * static_cast<double>(promise.yardWords);
    // When the main story shows nothing and the office reads it, any loaded result is enough, even
    // one without characters.
    if (promise.nothingShown && promise.officeReadsTheText)
        return candidate.opened;
    if (!candidate.opened || candidate.characters == 0)
        return false;
    if (!promise.officeReadsTheText && candidate.source != Source::TypedText)
        return false;
    if (ParagraphsRanTogether(promise, candidate))
        return false;
    return static_cast<double>(candidate.characters)
           >= kEnoughShare * static_cast<double>(promise.mainCharacters);
}

std::optional<std::size_t> Choose(const Promise& promise, std::span<const Candidate> candidates)
{
    // Where the office cannot read the text, its readings compete with typed
    // text only when they hold far more: their counts say little about the
    // text, but a reading with several times the typed text's characters
    // (a table stream partly lost, the text strategies stopped early) has
    // read much of it.
    if (promise.yardWords > 0)
        return ChooseByYardstick(promise, candidates);
    if (!promise.officeReadsTheText) {
        std::vector<Candidate> typed;
        std::vector<std::size_t> index;
        double officeBest = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!Eligible(promise, candidates[i]))
                continue;
            if (candidates[i].source == Source::TypedText) {
                typed.push_back(candidates[i]);
                index.push_back(i);
            } else {
                officeBest = std::max(officeBest, Score(promise, candidates[i]));
            }
        }
        if (!typed.empty()) {
            // Choosing among the typed candidates under a promise the office reads gives them
            // their plain source rank and ends the recursion. Example: if the best typed candidate
            // scores 1000, an office score of 2000 still leaves it chosen, while 2100 sends
            // everything on to the general choice below.
            const auto chosen = Choose(Promise{promise.mainCharacters, true}, typed);
            if (chosen && officeBest <= kUnreadableOfficeMargin * Score(promise, typed[*chosen]))
                return index[*chosen];
        }
    }
    double best = -1;
    for (const Candidate& candidate : candidates)
        if (Eligible(promise, candidate))
            best = std::max(best, Score(promise, candidate));
    if (best < 0)
        return std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        // Everything within 2% of the best competes: with a best of 10000, scores from 9800
        // upward; the lowest rank wins, and ties keep the earlier index.
        if (!Eligible(promise, candidate) || Score(promise, candidate) < best * (1 - kSameTextShare))
            continue;
        if (!chosen || Rank(promise, candidate) < Rank(promise, candidates[*chosen]))
            chosen = i;
    }
    return chosen;
}

}  // namespace judge
