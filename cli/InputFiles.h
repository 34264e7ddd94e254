// The files a quorvel-cli run works on: each FILE given, and for a FILE that
// is a folder the Word documents in it (in its subfolders too with -r),
// told by their content, never by their names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct InputFile {
    std::filesystem::path path;
    // Where the file lies below the folder it was found in ("" for a FILE
    // given itself): the copy keeps that place below the output folder.
    std::filesystem::path subfolder;
    // A file or folder of a walk that could not be read: the errno, so the
    // run reports it with the system's reason instead of passing over it.
    int readError = 0;
};

// What a walk passed over, by kind.
struct SkippedFiles {
    std::size_t otherOffice = 0;  // spreadsheets, presentations: another program's documents
    std::size_t other = 0;        // pictures, text, anything without a document's signature
    std::size_t links = 0;        // symbolic links, never followed
    std::size_t Total() const { return otherOffice + other + links; }
    // "2 spreadsheets or presentations, 1 other file, 1 link"; empty when none.
    std::string Describe() const;
};

struct InputList {
    std::vector<InputFile> files;
    SkippedFiles skipped;
};

// Folders are walked in name order, so that a run's order does not depend
// on the file system's. excluded: a folder never walked into (the run's
// output folder, where its own copies appear), or nothing.
InputList ListInputFiles(std::span<const std::filesystem::path> given, bool recursive,
                         const std::optional<std::filesystem::path>& excluded = std::nullopt);

enum class FileKind {
    Word,         // a Word document, whole or damaged, or a file the engines take as one
    OtherOffice,  // plainly a spreadsheet or presentation (package or compound file)
    Other,        // no document at all: a picture, text, …
    Unreadable,   // cannot be opened or read
};

struct FileKindResult {
    FileKind kind = FileKind::Other;
    int error = 0;  // errno for Unreadable
};

// What a file of a walk is, by its content: a compound file or a package
// goes to the engines (damaged ones are what they are for) unless its names
// say plainly that it is another program's document.
FileKindResult ClassifyFile(const std::filesystem::path& file);
