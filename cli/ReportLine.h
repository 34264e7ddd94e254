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
// valid JSON whatever bytes they hold: in the paths (input, output) a byte
// that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte
// (as Python's os.fsencode takes it back to the byte), in other text
// U+FFFD.
std::string ReportJson(const FileReport& report);

// A string field of a line ReportJson wrote, unescaped (a path's bytes
// among it as they were); empty for null or a missing field.
std::string JsonStringField(const std::string& line, const std::string& key);
