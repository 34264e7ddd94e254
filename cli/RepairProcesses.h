// Who runs each file of a --jobs run: N repair processes (quorvel-cli
// --part-of-run), each with an office of its own, all started at once and
// each handed one file at a time on its standard input, the next when it has
// reported the last. A file handed to a process that died before it said it
// started goes to another. Paths travel as bytes, NUL-ended, so every path
// printed and reported is the one on disk.
#pragma once

#include "cli/FileRepair.h"
#include "cli/ReportFile.h"

#include <functional>
#include <string>
#include <vector>

// Runs files in jobs processes; reported gets each file's report line, in
// the order of the files.
void RunInProcesses(const RunSetup& setup, const std::vector<InputFile>& files, int jobs,
                    const std::function<void(const std::string& line)>& reported);

// The repair process's side: files from standard input, until it ends; for
// each a "started" line, "progress N" lines, then its report line on
// standard output (the report, "--report -").
void ServeParent(const RunSetup& setup, ReportFile& report);
