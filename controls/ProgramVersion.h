// The program's version as the about box shows it.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace controls {

// The four 16-bit parts of a file version, most significant first.
using FileVersion = std::array<unsigned, 4>;

// "a.b.c.d" of the file version; "2.0" for a program that carries none.
QString FormatProgramVersion(const std::optional<FileVersion>& version);

// The version the build gave the program.
std::optional<FileVersion> ProgramFileVersion();

}  // namespace controls

QString GetProgramVersionString();
