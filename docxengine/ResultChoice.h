// The choice between what was rebuilt here and what the office reads of
// the damaged package by itself: the office alone is the floor, so its
// reading is the result when it holds more words; a tie keeps the rebuilt
// package, whose parts this program has checked one by one.
#pragma once

#include <cstdint>

namespace docx {

// ours: the words of the rebuilt result, -1 when there is none; alone: the
// words of the office's own reading, -1 when it read nothing.
inline bool OfficeAloneWins(std::int64_t ours, std::int64_t alone)
{
    return alone >= 0 && alone > ours && !(ours < 0 && alone == 0);
}

}  // namespace docx
