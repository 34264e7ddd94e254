// What the office reads of many documents, each loaded the way the engines
// load a candidate (CEzWordAutomation: hidden, macros never run, under the
// watchdog): the words of every story (body, notes, comments, headers,
// footers, text frames and shape text, read through ReadContent), and the
// table cells and pictures of the document as the office saves it in the
// OpenDocument format.
// Several readers work at once, each this program started again with an
// office of its own, since one office takes hours over a corpus damaged ten
// ways.
#pragma once

#include "OfficeTables.h"
#include "word/TextWords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace recoverybench {

struct OfficeReading {
    bool opened = false;
    words::WordBag words;  // over every story
    // The cells and pictures of the office's OpenDocument save of it;
    // nullopt where that save failed or could not be read.
    std::optional<docrecoverytest::DocxContent> saved;
    double seconds = 0;  // the load and the reading of the stories, not the save
    std::int64_t pictures = -1;  // as the office counts them (InlineShapes.Count); -1 where it could not say
};

// Reads every file, `readers` at once; scratch holds what the readers
// write. The readings come in the order of files.
std::vector<OfficeReading> ReadWithOffice(const std::vector<std::filesystem::path>& files, int readers,
                                          const std::filesystem::path& scratch);

// The command line option that makes this program a reader, and the
// reader's side: the files listed in list, what they hold written to
// folder.
inline constexpr const char* kReaderOption = "--read-with-office";
int ServeReadings(const std::filesystem::path& list, const std::filesystem::path& folder);

}  // namespace recoverybench
