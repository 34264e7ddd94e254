// Which office filter reads or writes a Word file.
#pragma once

#include <filesystem>
#include <string>

namespace office {

inline constexpr const char* kWord97Filter = "MS Word 97";
inline constexpr const char* kWord2007Filter = "MS Word 2007 XML";
// The office's filters for the binary format before Word 97: the Word 97
// filter refuses those files.
inline constexpr const char* kWord95Filter = "MS Word 95";
inline constexpr const char* kWord6Filter = "MS WinWord 6.0";
// What a repaired copy may also be saved as.
inline constexpr const char* kOpenDocumentFilter = "writer8";
inline constexpr const char* kPdfFilter = "writer_pdf_Export";
inline constexpr const char* kTextFilter = "Text (encoded)";

// By content first (a ZIP package or a compound file), then by extension;
// empty when neither tells (the office then detects the type itself).
std::string LoadFilterFor(const std::filesystem::path& file);

// By extension, as Word's SaveAs without a format does: ".doc" (any case)
// is written as Word 97, ".odt" as OpenDocument, ".pdf" as PDF, ".txt" as
// plain text, everything else as an Open XML package.
std::string SaveFilterFor(const std::filesystem::path& file);

}  // namespace office
