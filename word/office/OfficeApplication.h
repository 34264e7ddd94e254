// What one Word.Application object holds on the office side: its office
// session (started at the first member that needs it), its open documents
// and the active one.
#pragma once

#include "word/Dispatch.h"
#include "word/office/OfficeSession.h"
#include "word/office/WriterDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace office {

class OfficeApplication {
public:
    ~OfficeApplication();

    // The running office of this application, started on first need. An
    // office that died stays dead for this application (RPC_E_DISCONNECTED);
    // the next application starts a fresh one.
    HRESULT Session(std::shared_ptr<OfficeSession>& out);

    // An office has been started for this application (it may have died).
    bool Started() const { return m_started; }

    bool visible = false;

    HRESULT Open(const std::filesystem::path& file, std::shared_ptr<WriterDocument>& out);
    HRESULT Add(std::shared_ptr<WriterDocument>& out);
    HRESULT CloseAll(bool saveChanges);
    // Closes the documents and ends the office, if one was started.
    void Quit(bool saveChanges);
    void Forget(const std::shared_ptr<WriterDocument>& document);
    std::shared_ptr<WriterDocument> Active() const;
    std::size_t Count() const { return m_documents.size(); }

private:
    void Adopt(const std::shared_ptr<WriterDocument>& document);

    std::shared_ptr<OfficeSession> m_session;
    bool m_started = false;
    bool m_quit = false;
    std::vector<std::shared_ptr<WriterDocument>> m_documents;
};

}  // namespace office
