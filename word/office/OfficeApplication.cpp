/*
 * Holds the office side of one Word application. Session gets an office on first need: a kept one
 * first, else a freshly started one that it marks as its own. Open and Add load or create
 * documents through that office and add them to the document list. The destructor and Quit close
 * the documents and pass the office to ReleaseOffice. m_started allows only one attempt to get an
 * office, so a failed or dead office is never replaced for this object.
 */
#include "word/office/OfficeApplication.h"

#include "word/office/KeptOffice.h"

#include <algorithm>
#include <utility>

namespace office {

OfficeApplication::~OfficeApplication()
{
    // Word started for automation ends when its last client lets it go; the
    // documents go unsaved, as they do in Word.
    for (auto& document : m_documents)
        if (!document->IsClosed())
            document->Close(false);
    m_documents.clear();
    ReleaseOffice(m_session, this);
}

HRESULT OfficeApplication::Session(std::shared_ptr<OfficeSession>& out)
{
    out.reset();
    // Only the first call tries to get an office; later calls report on the one got then, or on
    // its absence.
    if (!m_started) {
        m_started = true;
        m_session = TakeKeptOffice(this);
        if (!m_session) {
            if (const HRESULT hr = OfficeSession::Start(m_session); Failed(hr))
                return hr;
            // Recorded only while keeping is on, so that ReleaseOffice later accepts this
            // application's release.
            OwnOffice(*m_session, this);
        }
    }
    // Tested before the null check: Quit empties m_session, and a quit application reports a
    // disconnect rather than a start failure.
    if (m_quit)
        return RPC_E_DISCONNECTED;
    if (!m_session)
        return CO_E_SERVER_EXEC_FAILURE;
    if (!m_session->Running())
        return RPC_E_DISCONNECTED;
    out = m_session;
    return S_OK;
}

HRESULT OfficeApplication::Open(const std::filesystem::path& file, std::shared_ptr<WriterDocument>& out)
{
    std::shared_ptr<OfficeSession> session;
    HRESULT hr = Session(session);
    if (Failed(hr))
        return hr;
    hr = WriterDocument::Load(session, file, out);
    if (!Failed(hr))
        Adopt(out);
    return hr;
}

HRESULT OfficeApplication::Add(std::shared_ptr<WriterDocument>& out)
{
    std::shared_ptr<OfficeSession> session;
    HRESULT hr = Session(session);
    if (Failed(hr))
        return hr;
    hr = WriterDocument::CreateNew(session, out);
    if (!Failed(hr))
        Adopt(out);
    return hr;
}

HRESULT OfficeApplication::CloseAll(bool saveChanges)
{
    HRESULT result = S_OK;
    for (auto& document : m_documents) {
        if (document->IsClosed())
            continue;
        const HRESULT hr = document->Close(saveChanges);
        // The first failure is the one returned; the remaining documents are still closed.
        if (Failed(hr) && !Failed(result))
            result = hr;
    }
    m_documents.clear();
    return result;
}

void OfficeApplication::Quit(bool saveChanges)
{
    CloseAll(saveChanges);
    // A Word told to quit quits: its office ends, and is not handed to the
    // next repair (it is told to quit when it was left unwell).
    if (m_session)
        m_session->MarkDoubtful();
    // exchange empties m_session before the release, so the destructor's later ReleaseOffice gets
    // null and does nothing.
    ReleaseOffice(std::exchange(m_session, nullptr), this);
    m_quit = true;
}

void OfficeApplication::Adopt(const std::shared_ptr<WriterDocument>& document)
{
    m_documents.push_back(document);
}

void OfficeApplication::Forget(const std::shared_ptr<WriterDocument>& document)
{
    std::erase(m_documents, document);
}

std::shared_ptr<WriterDocument> OfficeApplication::Active() const
{
    // Searched from the back, so the most recently opened or added document that is still open is
    // the active one; null when every document is closed or there are none.
    for (auto it = m_documents.rbegin(); it != m_documents.rend(); ++it)
        if (!(*it)->IsClosed())
            return *it;
    return nullptr;
}

}  // namespace office
