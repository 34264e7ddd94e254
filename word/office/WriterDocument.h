// One Writer document in one of our offices: how it is created, loaded,
// written and closed. Every office call runs under the session's time limit.
#pragma once

#include "word/DocumentContent.h"
#include "word/office/OfficeSession.h"

#include <filesystem>
#include <memory>
#include <string>

#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>

namespace office {

class SelectionEmulation;

class WriterDocument {
public:
    // A new empty document (Documents.Add), a model without a view: nothing
    // is laid out while text goes in.
    static HRESULT CreateNew(const std::shared_ptr<OfficeSession>& session, std::shared_ptr<WriterDocument>& out);
    // Loads a private read-only copy of the file into a model without a
    // view: macros never run, links never updated, packages repaired, no
    // question ever waits for a person. A file the office cannot read gives
    // a negative status.
    static HRESULT Load(const std::shared_ptr<OfficeSession>& session, const std::filesystem::path& file,
                        std::shared_ptr<WriterDocument>& out);

    ~WriterDocument();
    WriterDocument(const WriterDocument&) = delete;
    WriterDocument& operator=(const WriterDocument&) = delete;

    // Writes the document back to its file in the format it was read in.
    HRESULT Save();
    // Writes to the file in the format its extension asks for; later saves go there.
    HRESULT SaveAs(const std::filesystem::path& file);
    HRESULT Close(bool saveChanges);
    // The office's own count of the document's words, characters or
    // paragraphs (Word's statistic numbers 0, 3 and 4), brought up to date
    // before it is read.
    HRESULT Statistic(std::int64_t statistic, std::int64_t& value);
    // How many tables, and how many pictures (graphic objects and shapes
    // holding a graphic, anchored anywhere), the document holds.
    HRESULT CountTables(std::int64_t& value);
    HRESULT CountPictures(std::int64_t& value);
    // Text frames and the shapes on the draw page other than the pictures
    // and objects placed in the text (Word's Shapes.Count).
    HRESULT CountFloatingShapes(std::int64_t& value);
    // The document's text from character `start` up to `end` (clipped to
    // the text), as a reader sees it: paragraphs end with a line feed.
    HRESULT Text(std::int64_t start, std::int64_t end, std::u16string& out);
    // The whole text of one story (office/StoryTexts); empty where the
    // document has none.
    HRESULT StoryText(StoryKind kind, std::u16string& out);
    bool IsClosed() const { return !m_model.is(); }

    OfficeSession& Session() { return *m_session; }
    const css::uno::Reference<css::text::XTextDocument>& Model() const { return m_model; }
    const css::uno::Reference<css::text::XText>& Body() const { return m_body; }
    SelectionEmulation& Selection();

    // Controller notifications slow typing down; they are held off while
    // text goes in and let go before the document closes.
    void HoldViewUpdates();
    void ReleaseViewUpdates();

private:
    WriterDocument(std::shared_ptr<OfficeSession> session, css::uno::Reference<css::text::XTextDocument> model);
    HRESULT StoreTo(const std::filesystem::path& file, const std::string& filter);
    HRESULT StoreThroughView(const std::filesystem::path& file, const std::string& filter);
    // Text frames or drawn shapes, which some exports drop without a view.
    bool HoldsFramesOrShapes();
    void DropPrivateCopy();

    std::shared_ptr<OfficeSession> m_session;
    css::uno::Reference<css::text::XTextDocument> m_model;
    css::uno::Reference<css::text::XText> m_body;
    bool m_viewUpdatesHeld = false;
    std::filesystem::path m_file;      // where Save writes
    std::string m_filter;              // the format Save writes
    std::filesystem::path m_privateCopyFolder;
    std::filesystem::path m_loadedCopy;  // the private copy a loaded document was read from
    std::filesystem::path m_loadedFrom;  // the file it was loaded from
    std::string m_loadFilter;
    std::unique_ptr<SelectionEmulation> m_selection;
};

}  // namespace office
