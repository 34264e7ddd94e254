// FakeWord: the recording Word object model for tests. While an instance
// lives, "Word.Application" is registered to create fake applications and the
// office-process tracker is a fake that knows them; the destructor undoes
// both. One instance per test.
//
//   fakeword::FakeWord word;
//   CEzWordAutomation automation;
//   automation.AddDocument(true);
//   automation.InsertText(u"Hello\r");
//   EXPECT_EQ(word.LastDocument()->model.Paragraphs()[0], u"Hello");
//   EXPECT_EQ(word.Journal().Count("Selection", "TypeText"), 1u);
#pragma once

#include "fakes/FakeDocumentModel.h"
#include "fakes/FakeJournal.h"
#include "fakes/FakeWordState.h"
#include "word/Dispatch.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakeword {

class FakeWord {
public:
    FakeWord();
    ~FakeWord();
    FakeWord(const FakeWord&) = delete;
    FakeWord& operator=(const FakeWord&) = delete;

    // Word installed or not: when not, "Word.Application" is unregistered.
    void SetInstalled(bool installed);
    // Installed but not startable: creating an application answers status
    // (S_OK starts it again).
    void FailStart(HRESULT status);
    void SetVersion(std::u16string version);
    // Every later call of object.member (e.g. "Documents", "Open") fails
    // with status.
    void FailMember(const std::string& object, const std::string& member, HRESULT status);
    void ClearFailures();
    // Whether Documents.Open can read a file; by default any regular file.
    // RPC_E_DISCONNECTED is an office that died on the file: its application
    // answers RPC_E_DISCONNECTED to everything after.
    void SetOpenJudge(std::function<HRESULT(const std::filesystem::path&)> judge);
    // The text a document opened from a file holds, from the path of the file
    // as Word is asked to open it (by default none).
    void SetOpenedText(std::function<std::u16string(const std::filesystem::path&)> reader);
    // The stories beside the body (by StoryRanges number) such a document
    // holds (by default none).
    void SetOpenedStories(std::function<std::map<int, std::u16string>(const std::filesystem::path&)> reader);
    // The floating shapes (text boxes, drawings) such a document holds (by
    // default none).
    void SetOpenedShapes(std::function<std::int32_t(const std::filesystem::path&)> reader);
    // A Word that ignores the polite close request (only Terminate ends it).
    void SetCloseRequestsIgnored(bool ignored);
    // Selection.InsertFile takes a WordprocessingML package into the
    // document (fakes/FakePackageReader.h); by default Word knows no such
    // member, so the engines type their text.
    void SetTakesFiles(bool takes);

    fakeword::Journal& Journal() { return m_state->journal; }
    std::size_t ApplicationsStarted() const;
    std::optional<FakeApplicationRecord> ApplicationRecord(std::size_t index) const;
    bool AnyRunning() const;
    // Every document of every application, in creation order (copies).
    std::vector<FakeDocumentRecord> Documents() const;
    std::optional<FakeDocumentRecord> LastDocument() const;

private:
    std::shared_ptr<FakeWordState> m_state;
};

}  // namespace fakeword
