// The line that tells a person what a repair gave back, in the chosen
// language: shown on the save page and printed by quorvel-cli.
#pragma once

#include <cstdint>
#include <string>

#include "word/ResultSummary.h"

namespace app {

// n with its digits grouped by threes, separated by `separator`.
std::string GroupDigits(std::int64_t n, const std::string& separator);

// "What came back — words: about 3,740, tables: 4, pictures: 2." followed,
// where the damaged file said how much there was, by the share of it that
// came back, and by a sentence for each kind of thing that was lost. For a
// document the damaged file shows was empty, that it was. Empty when the
// repair gave nothing back or the office could not count it.
std::string SummaryLine(const ResultSummary& summary);

// A sentence for each kind of thing the summary says was lost, each after
// a space; empty when nothing was.
std::string LostSentences(const ResultSummary& summary);

}  // namespace app
