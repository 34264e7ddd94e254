// Word as a process: the checks and the shutdown the rest of the program
// needs besides the automation calls. They act only on the office processes
// this program started (see OfficeProcesses), never on one the user runs.
#pragma once

// An office process that we started is still running (Word's main window
// exists).
bool IsWordRunning();

// The polite close request (WM_CLOSE to Word's main window), sent only when
// such a process is running.
void PostCloseToWord();

// The shutdown sequence after a repair: end the running Word process, then
// send the close request to whatever still answers.
void EndWord();

// Many repairs in one run: the office started for one repair serves the
// next, and only turning this off again ends it. A single repair leaves it
// off.
void KeepWordBetweenRepairs(bool keep);
