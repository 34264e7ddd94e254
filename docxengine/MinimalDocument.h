// The last resort for a package the office will not open: a new, minimal
// Word document holding only the text of the salvaged main part, one
// paragraph for each of its paragraphs (table cells included), without
// formatting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace docx {

// The text of each paragraph of a WordprocessingML main part, in document
// order; tabs and breaks become spaces or tabs. Empty when the XML cannot
// be read.
std::vector<std::string> ParagraphTexts(const std::string& mainXml);

// Writes a package with the paragraphs (a file that must not exist yet).
bool WriteMinimalDocument(const std::filesystem::path& file, const std::vector<std::string>& paragraphs);

}  // namespace docx
