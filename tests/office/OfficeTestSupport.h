// Helpers of the office tests: calls through the late-binding seam, tiny
// pictures made on the spot, our child processes, and the package inspector.
#pragma once

#include "word/Dispatch.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

namespace officetest {

// Calls name on the object with the arguments in natural order (the seam
// wants them last first).
HRESULT Call(const DispatchPtr& object, const std::string& name, DispatchKind kind,
             std::initializer_list<Variant> args = {}, Variant* result = nullptr);
// A property get that must give an object.
DispatchPtr GetObject(const DispatchPtr& object, const std::string& name);

// An RGB PNG (3x2 unless told) and an 8x8 grey baseline JPEG, written byte
// by byte. The PNG carries no resolution: 96 pixels make an inch.
void WriteTinyPng(const std::filesystem::path& file, int width = 3, int height = 2);
void WriteTinyJpeg(const std::filesystem::path& file);

// Runs the program (no shell) and collects its standard output; true when
// it exited with 0.
bool RunAndRead(const std::vector<std::string>& argv, std::string& output);

// Processes whose parent is this test process (zombies included).
std::vector<pid_t> ChildProcesses();

struct DocxFacts {
    std::vector<std::string> paragraphs;
    std::vector<std::vector<std::vector<std::string>>> tables;  // table, row, cell
    int inlinePictures = 0;
    int mediaParts = 0;
    std::vector<std::pair<long, long>> extents;  // of the inline pictures, EMU
    std::vector<std::pair<std::string, std::string>> runs;  // font, half-points
    bool ok = false;
};
// Reads the package with python3's zipfile (independent of the office).
DocxFacts InspectDocx(const std::filesystem::path& file);

}  // namespace officetest
