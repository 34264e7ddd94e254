// The one damaged document of the current job, presented as a read-only
// memory image of the whole file, and the values that go with the selection.
#pragma once

#include "docengine/WordHeaderInfo.h"
#include "word/ResultSummary.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct DamagedFile {
    int fileHandle = -1;        // descriptor of the damaged file while loaded
    int mappingHandle = -1;     // kept for symmetry: the mapping needs no handle of its own on Linux
    // byte n is byte n of the file, n < size; bytes the medium refused to
    // give read as zero (platform/ReadableImage.h)
    const std::uint8_t* image = nullptr;
    std::filesystem::path path;
    std::int64_t size = 0;      // set as soon as the size is known, even when mapping fails

    // Load result codes.
    enum : std::int32_t { LoadOk = 0, LoadCannotOpen = 1, LoadCannotMap = 2, LoadNoSize = 3 };

    void SetPath(const std::filesystem::path& text);
    // fileName empty: use path. 1: cannot be opened (missing, unreadable, not
    // a regular file, or held open for writing by another process);
    // 2: cannot be mapped (empty or too large); 3: size unknown.
    // Loading again while loaded unloads the earlier image first.
    std::int32_t Load(const std::filesystem::path& fileName = {});
    // 0 when unmapped and closed (or nothing was loaded); 1 when the view
    // could not be unmapped, and the descriptor is then left open. After a
    // 0 the handles and image read as "nothing loaded".
    std::int32_t Unload();
};

DamagedFile& GetDamagedFile();

// The current storage-layout record; ResetDamagedFileInfo() makes a fresh,
// zeroed one current (the file dialog does so each time it opens).
DamagedFileInfo& GetDamagedFileInfo();
void ResetDamagedFileInfo();

// Companion values of the current selection.
struct SelectionValues {
    std::string outputExtension;          // without the dot
    std::string sourceTitle;              // file name without folder and extension
    std::filesystem::path repairedPath;   // empty: the result is tempRecDoc.docx
    bool textOnly = false;                // the result holds the salvaged text alone
    ResultSummary summary;                // what the repair gave back
    std::string kind;                     // "doc" or "docx" once the job knows; empty before
    void Clear()
    {
        summary = {};
        kind.clear();
        outputExtension.clear();
        sourceTitle.clear();
        repairedPath.clear();
        textOnly = false;
    }
};
SelectionValues& GetSelectionValues();
