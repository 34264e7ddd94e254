// The words of a text, as Quorvel counts them everywhere it says how much
// came back: in the judge's yardstick, in every result's count and in the
// benchmarks, so that two counts of one text always agree.
//
// A word is a run of letters and digits, with the apostrophes, hyphens,
// points and commas between them (as word processors count words).
// Other punctuation, symbols, spaces and Word's control marks end a word; an ideograph or kana is a word of its
// own, since Chinese and Japanese text has no spaces to count by. Letters
// are compared without case (ASCII, Latin-1, Greek and Cyrillic capitals).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace words {

// Each word with how often it occurs.
class WordBag {
public:
    void Add(std::u16string_view text);
    // Every word of other, with its repetitions.
    void Merge(const WordBag& other);
    std::uint64_t Total() const { return m_total; }
    // How many different words it holds.
    std::size_t Distinct() const { return m_counts.size(); }
    bool Empty() const { return m_total == 0; }
    // How many of this bag's words (with their repetitions) other holds too.
    std::uint64_t HeldBy(const WordBag& other) const;
    // As HeldBy, and the words held are taken out of pool, so that text
    // held for one part is not held again for another.
    std::uint64_t TakeFrom(WordBag& pool) const;
    std::uint32_t Count(const std::u16string& word) const;
    // Up to `limit` of this bag's words that other holds fewer times, with
    // how many are short: for looking at what a result lacks.
    std::vector<std::pair<std::u16string, std::uint32_t>> ShortIn(const WordBag& other, std::size_t limit) const;

private:
    std::unordered_map<std::u16string, std::uint32_t> m_counts;
    std::uint64_t m_total = 0;
};

WordBag BagOf(std::u16string_view text);
std::uint64_t CountWords(std::u16string_view text);

}  // namespace words
