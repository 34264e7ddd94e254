// One line of the --report file: what became of one input file, as a JSON
// object that scripts read.
#pragma once

#include <optional>
#include <string>

#include "word/ResultSummary.h"

struct FileReport {
    std::string input;
    std::string kind = "unknown";    // "doc", "docx" or "unknown"
    std::string outcome = "failed";  // "repaired", "failed" or "cancelled"
    ResultSummary summary;
    std::optional<std::string> output;
    double seconds = 0;
    std::string message;
};

// The object on one line, without the line end. Strings are written as
// valid JSON whatever bytes a file name holds: a byte that is not part of
// valid UTF-8 becomes U+FFFD.
std::string ReportJson(const FileReport& report);
