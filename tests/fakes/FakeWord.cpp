/*
 * Implements the test-facing FakeWord: the constructor registers a factory for the Word ProgID and
 * installs the fake process tracker, both over one shared FakeWordState, and the destructor
 * replaces them with empty ones. The setters store test settings and injected failures in that
 * state under its mutex for the fake objects to read on later calls, and the getters return copies
 * taken under the same lock.
 */
#include "fakes/FakeWord.h"

#include "fakes/FakeObjects.h"
#include "fakes/FakeOfficeProcesses.h"

#include <algorithm>

namespace fakeword {

namespace {
constexpr const char* kWordProgId = "Word.Application";
}

FakeWord::FakeWord() : m_state(std::make_shared<FakeWordState>())
{
    // The factory holds only a weak pointer, so a registration that outlives this FakeWord keeps
    // no state alive: it then reports Word as not installed and creation answers
    // REGDB_E_CLASSNOTREG.
    const std::weak_ptr<FakeWordState> weak = m_state;
    ClassFactory factory;
    factory.isInstalled = [weak] {
        const auto state = weak.lock();
        if (!state)
            return false;
        std::lock_guard lock(state->mutex);
        return state->installed;
    };
    factory.create = [weak](DispatchPtr& out) {
        const auto state = weak.lock();
        if (!state)
            return REGDB_E_CLASSNOTREG;
        {
            std::lock_guard lock(state->mutex);
            // An injected start failure is answered without calling MakeApplication;
            // FailStart(S_OK) lets creation succeed again.
            if (Failed(state->startFailure))
                return state->startFailure;
        }
        out = MakeApplication(state);
        return S_OK;
    };
    ClassRegistry::Register(kWordProgId, std::move(factory));
    OfficeProcesses::Install(std::make_shared<FakeOfficeProcesses>(m_state));
}

FakeWord::~FakeWord()
{
    // The empty factory and the null tracker undo the constructor, so nothing registered here
    // outlives the test.
    ClassRegistry::Register(kWordProgId, ClassFactory{});
    OfficeProcesses::Install(nullptr);
}

void FakeWord::SetInstalled(bool installed)
{
    std::lock_guard lock(m_state->mutex);
    m_state->installed = installed;
}

void FakeWord::FailStart(HRESULT status)
{
    std::lock_guard lock(m_state->mutex);
    m_state->startFailure = status;
}

void FakeWord::SetVersion(std::u16string version)
{
    std::lock_guard lock(m_state->mutex);
    m_state->version = std::move(version);
}

void FakeWord::FailMember(const std::string& object, const std::string& member, HRESULT status)
{
    std::lock_guard lock(m_state->mutex);
    // Keyed by object kind and member name; a second call for the same pair replaces the earlier
    // status.
    m_state->failures[{object, member}] = status;
}

void FakeWord::ClearFailures()
{
    std::lock_guard lock(m_state->mutex);
    m_state->failures.clear();
}

void FakeWord::SetOpenJudge(std::function<HRESULT(const std::filesystem::path&)> judge)
{
    std::lock_guard lock(m_state->mutex);
    m_state->openJudge = std::move(judge);
}

void FakeWord::SetOpenedText(std::function<std::u16string(const std::filesystem::path&)> reader)
{
    std::lock_guard lock(m_state->mutex);
    m_state->openedText = std::move(reader);
}

void FakeWord::SetOpenedShapes(std::function<std::int32_t(const std::filesystem::path&)> reader)
{
    std::lock_guard lock(m_state->mutex);
    m_state->openedShapes = std::move(reader);
}

void FakeWord::SetOpenedStories(std::function<std::map<int, std::u16string>(const std::filesystem::path&)> reader)
{
    std::lock_guard lock(m_state->mutex);
    m_state->openedStories = std::move(reader);
}

void FakeWord::SetCloseRequestsIgnored(bool ignored)
{
    std::lock_guard lock(m_state->mutex);
    m_state->ignoreCloseRequests = ignored;
}

void FakeWord::SetTakesFiles(bool takes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->takesFiles = takes;
}

std::size_t FakeWord::ApplicationsStarted() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->applications.size();
}

std::optional<FakeApplicationRecord> FakeWord::ApplicationRecord(std::size_t index) const
{
    std::lock_guard lock(m_state->mutex);
    if (index >= m_state->applications.size())
        return std::nullopt;
    return m_state->applications[index];
}

bool FakeWord::AnyRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return std::any_of(m_state->applications.begin(), m_state->applications.end(),
                       [](const FakeApplicationRecord& application) { return application.running; });
}

std::vector<FakeDocumentRecord> FakeWord::Documents() const
{
    // A snapshot copied under the lock, so later calls from a worker thread don't change what the
    // test reads.
    std::lock_guard lock(m_state->mutex);
    return m_state->documents;
}

std::optional<FakeDocumentRecord> FakeWord::LastDocument() const
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->documents.empty())
        return std::nullopt;
    return m_state->documents.back();
}

}  // namespace fakeword
