// The work files a repair leaves in the private temporary folder, and the
// two operations the job performs on them.
#pragma once

#include "platform/WriteAll.h"
#include "repair/WorkFileNames.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace workfiles {

// Deletes the work files of an earlier job from folder: the copy, the
// scratch file, both results and their lock files, in that order, then the
// picture folder with every picture in it. A missing file is not an error.
void DeleteWorkFiles(const std::filesystem::path& folder);

// Writes bytes as a work file (platform/WriteAll.h).
using platform::WriteWorkFile;

}  // namespace workfiles

namespace workfiles {

// The folder that holds the work files: this process's run folder inside
// the user's private temporary folder. Empty when it cannot be made safe.
std::filesystem::path WorkFolder();

}  // namespace workfiles
