// The work files a repair leaves in the private temporary folder, and the
// two operations the job performs on them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace workfiles {

inline constexpr std::string_view kPackageCopy = "tempDoc.zip";          // the damaged package, copied
inline constexpr std::string_view kScanScratch = "rdtstf.bin";           // left by older package scans
inline constexpr std::string_view kRepairedPackage = "tempRecDoc.docx";  // the Open XML result
inline constexpr std::string_view kRepairedDocument = "__122darud.doc";  // the binary result
inline constexpr std::string_view kMendedPackage = "tempRecDoc.docx.mended";  // the package mended, before it replaces the result
inline constexpr std::string_view kTextDocument = "tempTextDoc.docx";         // the salvaged text alone
inline constexpr std::string_view kOfficeAloneDocument = "tempOfficeDoc.docx";  // the damaged package as the office reads it
// The binary engine's candidates: the rebuilt streams as the office saved
// them, the damaged file as the office alone reads it, and that file's copy
// handed to the office.
inline constexpr std::string_view kRebuiltCandidate = "__122darud.rebuilt.doc";
inline constexpr std::string_view kOfficeAloneCandidate = "__122darud.alone.doc";
inline constexpr std::string_view kOfficeAloneInput = "__122darud.input.doc";
// The result written by the office in another format (quorvel-cli's
// --format), followed by that format's extension.
inline constexpr std::string_view kConvertedResult = "__122darud.converted";
inline constexpr std::array<std::string_view, 5> kConvertedExtensions = {"doc", "docx", "odt", "pdf", "txt"};
// Lock files an office may leave beside the two results.
inline constexpr std::string_view kPackageLock = "~$mpRecDoc.docx";
inline constexpr std::string_view kDocumentLock = "~$122darud.doc";
// The folder the binary engine writes a document's pictures into.
inline constexpr std::string_view kPictureFolder = "Image";

// Deletes the work files of an earlier job from folder: the copy, the
// scratch file, both results and their lock files, in that order, then the
// picture folder with every picture in it. A missing file is not an error.
void DeleteWorkFiles(const std::filesystem::path& folder);

// Writes bytes as file, replacing an older file of that name; a symbolic
// link in its place is replaced, never followed. The file is readable by
// its owner only. False when it cannot be written completely (nothing is
// left behind then).
bool WriteWorkFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace workfiles

namespace workfiles {

// The folder that holds the work files: this process's run folder inside
// the user's private temporary folder. Empty when it cannot be made safe.
std::filesystem::path WorkFolder();

}  // namespace workfiles
