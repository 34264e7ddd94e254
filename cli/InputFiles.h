// The files a quorvel-cli run works on: each FILE given, and for a FILE that
// is a folder the Word documents in it (in its subfolders too with -r),
// told by their content, never by their names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

struct InputFile {
    std::filesystem::path path;
    // Where the file lies below the folder it was found in ("" for a FILE
    // given itself): the copy keeps that place below the output folder.
    std::filesystem::path subfolder;
};

struct InputList {
    std::vector<InputFile> files;
    std::size_t skipped = 0;  // files in the folders that are no Word documents, and links
};

// Folders are walked in name order, so that a run's order does not depend
// on the file system's.
InputList ListInputFiles(std::span<const std::filesystem::path> given, bool recursive);

// True when the file's content is a Word document, whole or damaged: a
// binary document (compound file naming WordDocument, or a Word FIB where
// one belongs) or an Open XML package with a Word main part.
bool HoldsWordDocument(const std::filesystem::path& file);
