// The office's own reading of documents, as plain text: one conversion run
// of soffice for many files (an office start costs seconds).
#pragma once

#include <filesystem>
#include <vector>

namespace docrecoverytest {

// The office program the tests convert with; empty when none is installed.
std::filesystem::path OfficeProgram();

// Converts every file to "<stem>.txt" in outFolder (UTF-8), with a private
// profile under profileFolder. When the office dies on a file, it is started
// again for the files behind that one. True when the last run exited
// normally; a file it could not read or died on has no text file.
bool ConvertToText(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                   const std::filesystem::path& profileFolder);

}  // namespace docrecoverytest
