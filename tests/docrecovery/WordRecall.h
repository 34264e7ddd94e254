// How much of a document's text came back: its words compared as a
// multiset with the words of the intact original.
#pragma once

#include <map>
#include <string>

namespace docrecoverytest {

using WordCounts = std::map<std::string, std::size_t>;

// Words of UTF-8 text: runs of letters and digits (every byte of a non-ASCII
// character counts as a letter), compared without case for ASCII.
WordCounts Words(const std::string& text);
std::size_t WordTotal(const WordCounts& words);

// The share of the original's words (with their repetitions) found among
// the recovered ones; 1 for an original without words.
double Recall(const WordCounts& original, const WordCounts& recovered);

}  // namespace docrecoverytest
