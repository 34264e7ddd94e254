// The names of the work files a repair leaves in its work folder. The
// engines write them and the job clears them away, so both take the names
// from here.
#pragma once

#include <array>
#include <string_view>

namespace workfiles {

inline constexpr std::string_view kPackageCopy = "tempDoc.zip";          // the damaged package, copied
inline constexpr std::string_view kScanScratch = "rdtstf.bin";           // left by older package scans
inline constexpr std::string_view kRepairedPackage = "tempRecDoc.docx";  // the Open XML result
inline constexpr std::string_view kRepairedDocument = "__122darud.doc";  // the binary result
inline constexpr std::string_view kMendedPackage = "tempRecDoc.docx.mended";  // the package mended, before it replaces the result
inline constexpr std::string_view kTextDocument = "tempTextDoc.docx";         // the salvaged text alone
inline constexpr std::string_view kOfficeAloneDocument = "tempOfficeDoc.docx";  // the damaged package as the office reads it
// The binary engine's candidates, each the file the office read it from
// (the rebuilt streams, the damaged file's copy for the office alone, which
// is first written under its input name), and the chosen one as the office
// saves it, before it becomes the result.
inline constexpr std::string_view kRebuiltCandidate = "__122darud.rebuilt.doc";
inline constexpr std::string_view kOfficeAloneCandidate = "__122darud.alone.doc";
inline constexpr std::string_view kOfficeAloneInput = "__122darud.input.doc";
inline constexpr std::string_view kChosenResult = "__122darud.chosen.doc";
// A piece of the typed document, written for the office to take in whole.
inline constexpr std::string_view kTypedPiece = "__122darud.typed.docx";
// The result written by the office in another format (quorvel-cli's
// --format), followed by that format's extension.
inline constexpr std::string_view kConvertedResult = "__122darud.converted";
inline constexpr std::array<std::string_view, 5> kConvertedExtensions = {"doc", "docx", "odt", "pdf", "txt"};
// Lock files an office may leave beside the two results.
inline constexpr std::string_view kPackageLock = "~$mpRecDoc.docx";
inline constexpr std::string_view kDocumentLock = "~$122darud.doc";
// The folder the binary engine writes a document's pictures into.
inline constexpr std::string_view kPictureFolder = "Image";

}  // namespace workfiles
