#include "docengine/ResultJudge.h"

#include <algorithm>

namespace judge {
namespace {

// A loaded file that holds no text is not a result of the rebuild or of the
// office; typed text is, as the last resort: a valid document made from
// whatever was salvaged.
bool Eligible(const Candidate& candidate)
{
    return candidate.opened && (candidate.characters > 0 || candidate.source == Source::TypedText);
}

double Score(const Promise& promise, const Candidate& candidate)
{
    const std::uint64_t counted = promise.mainCharacters == 0
                                      ? candidate.characters
                                      : std::min(candidate.characters, promise.mainCharacters);
    return static_cast<double>(counted);
}

// Lower ranks are preferred.
int Rank(const Promise& promise, Source source)
{
    if (!promise.officeReadsTheText && source == Source::TypedText)
        return -1;
    return static_cast<int>(source);
}

}  // namespace

bool KeepsPromise(const Promise& promise, const Candidate& candidate)
{
    if (!candidate.opened || candidate.characters == 0)
        return false;
    if (!promise.officeReadsTheText && candidate.source != Source::TypedText)
        return false;
    return static_cast<double>(candidate.characters)
           >= kEnoughShare * static_cast<double>(promise.mainCharacters);
}

std::optional<std::size_t> Choose(const Promise& promise, std::span<const Candidate> candidates)
{
    double best = -1;
    for (const Candidate& candidate : candidates)
        if (Eligible(candidate))
            best = std::max(best, Score(promise, candidate));
    if (best < 0)
        return std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (!Eligible(candidate) || Score(promise, candidate) < best * (1 - kSameTextShare))
            continue;
        if (!chosen || Rank(promise, candidate.source) < Rank(promise, candidates[*chosen].source))
            chosen = i;
    }
    return chosen;
}

}  // namespace judge
