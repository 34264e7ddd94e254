// Which office filter reads or writes a Word file.
#pragma once

#include <filesystem>
#include <string>

namespace office {

inline constexpr const char* kWord97Filter = "MS Word 97";
inline constexpr const char* kWord2007Filter = "MS Word 2007 XML";

// By content first (a ZIP package or a compound file), then by extension;
// empty when neither tells (the office then detects the type itself).
std::string LoadFilterFor(const std::filesystem::path& file);

// By extension, as Word's SaveAs without a format does: ".doc" (any case)
// is written as Word 97, everything else as an Open XML package.
std::string SaveFilterFor(const std::filesystem::path& file);

}  // namespace office
