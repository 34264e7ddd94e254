// What each input becomes: the checks before its repair, the repair job of
// the wizard run on it, and its copy saved under a name of its own. The
// report of the file says what came of it.
#pragma once

#include "cli/CliOptions.h"
#include "cli/CopyNames.h"
#include "cli/InputFiles.h"
#include "cli/ReportLine.h"
#include "cli/StatusLine.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>

// What every file of a run shares.
struct RunSetup {
    const CliOptions& options;
    std::ostream& out;  // the copies' paths, one a line, unless the report goes there
    StatusLine& status;
    const CopyNames& names;
    std::filesystem::path workFolder;                 // this process's run folder
    std::optional<std::filesystem::path> outputFile;  // -o naming the copy of a single file
    std::filesystem::path outputFolder;               // otherwise the copies go below it
    bool printPaths = true;
};

// Where the copy of input goes: its subfolder made again below the
// output folder.
std::filesystem::path OutputFolderFor(const RunSetup& setup, const InputFile& input);

// Repairs input (its place in the run: file) and saves its copy in
// outputFolder. A file never started after a cancel is reported cancelled.
FileReport RepairFile(const RunSetup& setup, std::size_t file, const InputFile& input,
                      const std::filesystem::path& outputFolder);
