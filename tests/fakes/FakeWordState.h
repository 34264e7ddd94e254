// The shared state behind every fake Word object of one FakeWord: the
// journal, the injected failures, the applications started (one per
// "process") and every document they created. Objects reach it under its
// mutex; engines may drive the fake from a worker thread.
#pragma once

#include "fakes/FakeDocumentModel.h"
#include "fakes/FakeJournal.h"
#include "word/Dispatch.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakeword {

// A document as a fake application keeps it.
struct FakeDocumentRecord {
    std::size_t application = 0;
    FakeDocumentModel model;
    std::optional<std::filesystem::path> openedFrom;  // none for Documents.Add
    std::vector<std::uint8_t> loadedBytes;            // the opened file's content
    std::filesystem::path path;                       // where Save writes; empty until saved
    std::vector<std::filesystem::path> savedAs;
    int saves = 0;  // every write, by Save, SaveAs or Close(true)
    bool closed = false;
};

struct FakeApplicationRecord {
    bool visible = false;
    bool running = true;  // the process is alive
    std::vector<std::size_t> documents;
};

struct FakeWordState {
    std::mutex mutex;
    Journal journal;

    bool installed = true;
    HRESULT startFailure = S_OK;  // what creating an application answers when it fails
    std::u16string version = u"16.0";
    std::map<std::pair<std::string, std::string>, HRESULT> failures;
    // Decides whether Documents.Open reads a file; by default any regular file.
    std::function<HRESULT(const std::filesystem::path&)> openJudge;
    // The text a document opened from a file holds (none by default).
    std::function<std::u16string(const std::filesystem::path&)> openedText;
    // The stories beside the body such a document holds (none by default).
    std::function<std::map<int, std::u16string>(const std::filesystem::path&)> openedStories;
    std::function<std::int32_t(const std::filesystem::path&)> openedShapes;
    bool ignoreCloseRequests = false;
    // Selection.InsertFile reads a package into the document; off, Word
    // knows no such member.
    bool takesFiles = false;

    std::vector<FakeApplicationRecord> applications;
    std::vector<FakeDocumentRecord> documents;
};

}  // namespace fakeword
