/*
 * Splits text into case-folded word counts, then scores recovery as the share of the original's
 * words, repetitions included, that the recovered counts also hold; both sides must go through
 * Words for the keys to match.
 */
#include "WordRecall.h"

#include <algorithm>

namespace docrecoverytest {

WordCounts Words(const std::string& text)
{
    WordCounts words;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            ++words[word];
        word.clear();
    };
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes at or above 0x80 stay as they are, and ASCII letters fold to lower case: 'A'
        // (0x41) becomes 'a' (0x61).
        if (c >= 0x80 || (c >= '0' && c <= '9'))
            word.push_back(ch);
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            word.push_back(static_cast<char>(c | 0x20));
        else
            flush();
    }
    // Counts a word that runs to the end of the text.
    flush();
    return words;
}

std::size_t WordTotal(const WordCounts& words)
{
    std::size_t total = 0;
    for (const auto& [word, count] : words)
        total += count;
    return total;
}

double Recall(const WordCounts& original, const WordCounts& recovered)
{
    const std::size_t total = WordTotal(original);
    if (total == 0)
        return 1.0;
    std::size_t found = 0;
    for (const auto& [word, count] : original) {
        const auto at = recovered.find(word);
        if (at != recovered.end())
            found += std::min(count, at->second);
    }
    return static_cast<double>(found) / static_cast<double>(total);
}

}  // namespace docrecoverytest
