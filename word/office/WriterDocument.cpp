#include "word/office/WriterDocument.h"

#include "word/office/DocumentFilters.h"
#include "word/office/FileUrl.h"
#include "word/office/InteractionHandler.h"
#include "word/office/ProgressIndicator.h"
#include "word/office/OfficeTempFolder.h"
#include "word/office/SelectionEmulation.h"
#include "word/office/StoryTexts.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextGraphicObjectsSupplier.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <mutex>
#include <set>

#include "word/office/OfficeTimeLimits.h"

using namespace css;

namespace office {

namespace {

// The folder an export through a view works in, for its OpenDocument copy.
constexpr const char* kViewFolderPrefix = "view-";

beans::PropertyValue Property(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> Properties(const std::vector<beans::PropertyValue>& list)
{
    return uno::Sequence<beans::PropertyValue>(list.data(), static_cast<sal_Int32>(list.size()));
}

// The files whose layout overran its time: their next save goes without a
// view. Kept for the process, as the file is the same on a second try.
std::mutex g_slowMutex;
std::set<std::filesystem::path> g_slowToLayOut;

bool TooSlowToLayOut(const std::filesystem::path& file)
{
    std::lock_guard lock(g_slowMutex);
    return !file.empty() && g_slowToLayOut.count(file) > 0;
}

void MarkTooSlowToLayOut(const std::filesystem::path& file)
{
    std::lock_guard lock(g_slowMutex);
    if (!file.empty())
        g_slowToLayOut.insert(file);
}

// How every document is loaded: hidden, read-only, macros never run, links
// never updated, damaged packages repaired without asking.
std::vector<beans::PropertyValue> LoadArguments(const std::string& filter)
{
    std::vector<beans::PropertyValue> args{
        Property("Hidden", uno::Any(true)),
        Property("ReadOnly", uno::Any(true)),
        Property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
        Property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
        Property("RepairPackage", uno::Any(true)),
        Property("InteractionHandler", uno::Any(MakeRepairApprovingHandler())),
        // The office's own figure of the load, for the repair page.
        Property("StatusIndicator", uno::Any(MakeProgressIndicator())),
    };
    if (!filter.empty())
        args.push_back(Property("FilterName", uno::Any(Utf8ToOUString(filter))));
    return args;
}

// The shapes on the document's one draw page; empty when it has none.
uno::Reference<container::XIndexAccess> DrawPageShapes(const uno::Reference<text::XTextDocument>& model)
{
    uno::Reference<drawing::XDrawPageSupplier> pageSupplier(model, uno::UNO_QUERY);
    if (!pageSupplier.is())
        return {};
    // A text document has its one draw page only through this interface,
    // which the API marks as deprecated for the other kinds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return uno::Reference<container::XIndexAccess>(pageSupplier->getDrawPage(), uno::UNO_QUERY);
#pragma GCC diagnostic pop
}

void DisposeQuietly(const uno::Reference<uno::XInterface>& model)
{
    try {
        uno::Reference<util::XCloseable> closeable(model, uno::UNO_QUERY);
        if (closeable.is()) {
            closeable->close(true);
            return;
        }
        uno::Reference<lang::XComponent> component(model, uno::UNO_QUERY);
        if (component.is())
            component->dispose();
    } catch (const uno::Exception&) {
        // a model that refuses to close goes with its office
    }
}

}  // namespace

WriterDocument::WriterDocument(std::shared_ptr<OfficeSession> session, uno::Reference<text::XTextDocument> model)
    : m_session(std::move(session)), m_model(std::move(model))
{
}

WriterDocument::~WriterDocument()
{
    if (!IsClosed())
        Close(false);
    DropPrivateCopy();
}

SelectionEmulation& WriterDocument::Selection()
{
    if (!m_selection)
        m_selection = std::make_unique<SelectionEmulation>(*this);
    return *m_selection;
}

HRESULT WriterDocument::CreateNew(const std::shared_ptr<OfficeSession>& session, std::shared_ptr<WriterDocument>& out)
{
    out.reset();
    uno::Reference<text::XTextDocument> model;
    HRESULT hr = session->Call([&] {
        auto factory = session->Context()->getServiceManager();
        model.set(factory->createInstanceWithContext("com.sun.star.text.TextDocument", session->Context()),
                  uno::UNO_QUERY_THROW);
        uno::Reference<frame::XLoadable>(model, uno::UNO_QUERY_THROW)->initNew();
        return S_OK;
    });
    if (Failed(hr))
        return hr;
    std::shared_ptr<WriterDocument> document(new WriterDocument(session, model));
    hr = session->Call([&] {
        document->m_body = model->getText();
        uno::Reference<document::XUndoManagerSupplier> undo(model, uno::UNO_QUERY);
        if (undo.is())
            undo->getUndoManager()->lock();
        return S_OK;
    });
    if (Failed(hr))
        return hr;
    document->HoldViewUpdates();
    out = std::move(document);
    return S_OK;
}

HRESULT WriterDocument::Load(const std::shared_ptr<OfficeSession>& session, const std::filesystem::path& file,
                             std::shared_ptr<WriterDocument>& out)
{
    out.reset();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return E_INVALIDARG;
    // The office reads its own copy: no lock file lands beside the user's
    // file and nothing it does can touch the original.
    const auto folder = MakePrivateFolder("open-");
    if (folder.empty())
        return E_FAIL;
    const auto copy = folder / file.filename();
    if (!std::filesystem::copy_file(file, copy, ec) || ec) {
        std::filesystem::remove_all(folder, ec);
        return E_FAIL;
    }
    std::string filter = LoadFilterFor(copy);

    uno::Reference<text::XTextDocument> model;
    HRESULT hr = session->Call([&] {
        auto factory = session->Context()->getServiceManager();
        model.set(factory->createInstanceWithContext("com.sun.star.text.TextDocument", session->Context()),
                  uno::UNO_QUERY_THROW);
        std::vector<beans::PropertyValue> args = LoadArguments(filter);
        args.push_back(Property("URL", uno::Any(FileUrl(copy))));
        uno::Reference<frame::XLoadable> loadable(model, uno::UNO_QUERY_THROW);
        try {
            loadable->load(Properties(args));
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception&) {
            DisposeQuietly(model);
            model.clear();
            return DISP_E_EXCEPTION;
        }
        if (filter.empty()) {
            uno::Reference<frame::XModel> asModel(model, uno::UNO_QUERY_THROW);
            for (const auto& arg : asModel->getArgs())
                if (arg.Name == "FilterName") {
                    OUString name;
                    arg.Value >>= name;
                    filter = ToUtf8(name);
                }
        }
        return S_OK;
    });
    if (Failed(hr) || !model.is()) {
        if (model.is() && session->Running())
            session->Call([&] { DisposeQuietly(model); return S_OK; });
        std::filesystem::remove_all(folder, ec);
        return Failed(hr) ? hr : E_FAIL;
    }
    std::shared_ptr<WriterDocument> document(new WriterDocument(session, model));
    document->m_file = file;
    document->m_filter = filter.empty() ? SaveFilterFor(file) : filter;
    document->m_privateCopyFolder = folder;
    document->m_loadedCopy = copy;
    document->m_loadedFrom = file;
    document->m_loadFilter = filter;
    hr = session->Call([&] {
        document->m_body = model->getText();
        return S_OK;
    });
    if (Failed(hr))
        return hr;
    out = std::move(document);
    return S_OK;
}

HRESULT WriterDocument::StoreTo(const std::filesystem::path& file, const std::string& filter)
{
    if (IsClosed())
        return E_FAIL;
    if (filter == kPdfFilter)
        return StoreThroughView(file, filter);
    // The Word filters drop a model's text frames and drawn shapes unless it
    // is laid out: such a document is saved through a view, unless laying
    // it out already overran its time once.
    if ((filter == kWord97Filter || filter == kWord2007Filter) && HoldsFramesOrShapes() &&
        !TooSlowToLayOut(m_loadedFrom)) {
        const HRESULT hr = StoreThroughView(file, filter);
        if (hr == RPC_E_TIMEOUT)
            MarkTooSlowToLayOut(m_loadedFrom);
        return hr;
    }
    const OUString url = FileUrl(file);
    if (url.isEmpty())
        return E_INVALIDARG;
    return m_session->Call([&] {
        uno::Reference<frame::XStorable> storable(m_model, uno::UNO_QUERY_THROW);
        std::vector<beans::PropertyValue> list = {
            Property("FilterName", uno::Any(Utf8ToOUString(filter))),
            Property("Overwrite", uno::Any(true)),
            Property("StatusIndicator", uno::Any(MakeProgressIndicator())),
        };
        // Plain text in UTF-8 with line feeds, whatever the system's locale,
        // and no byte-order mark (the fifth option): a pipeline reads the
        // first word as it stands.
        if (filter == kTextFilter)
            list.push_back(Property("FilterOptions", uno::Any(OUString("UTF8,LF,,,false"))));
        const auto args = Properties(list);
        storable->storeToURL(url, args);
        return S_OK;
    });
}

HRESULT WriterDocument::Statistic(std::int64_t statistic, std::int64_t& value)
{
    if (IsClosed())
        return E_FAIL;
    const char* property = statistic == 0   ? "WordCount"
                           : statistic == 3 ? "CharacterCount"
                           : statistic == 4 ? "ParagraphCount"
                                            : nullptr;
    if (!property)
        return E_INVALIDARG;
    sal_Int32 count = 0;
    const HRESULT hr = m_session->Call([&] {
        // The document model counts afresh when asked, over every story
        // (body, tables, headers, footers, notes), not from the figures
        // the file's metadata claims.
        uno::Reference<beans::XPropertySet> props(m_model, uno::UNO_QUERY_THROW);
        props->getPropertyValue(OUString::createFromAscii(property)) >>= count;
        return S_OK;
    });
    if (Failed(hr))
        return hr;
    value = count;
    return S_OK;
}

bool WriterDocument::HoldsFramesOrShapes()
{
    std::int64_t count = 0;
    return !Failed(CountFloatingShapes(count)) && count > 0;
}

HRESULT WriterDocument::CountFloatingShapes(std::int64_t& value)
{
    if (IsClosed())
        return E_FAIL;
    std::int64_t count = 0;
    const HRESULT hr = m_session->Call([&] {
        if (uno::Reference<text::XTextFramesSupplier> frames(m_model, uno::UNO_QUERY); frames.is()) {
            uno::Reference<container::XIndexAccess> all(frames->getTextFrames(), uno::UNO_QUERY);
            count += all.is() ? all->getCount() : 0;
        }
        const auto shapes = DrawPageShapes(m_model);
        for (sal_Int32 i = 0; shapes.is() && i < shapes->getCount(); ++i) {
            uno::Reference<lang::XServiceInfo> shape(shapes->getByIndex(i), uno::UNO_QUERY);
            // A frame shows on the draw page too: counted once.
            if (shape.is() && !shape->supportsService("com.sun.star.text.TextGraphicObject") &&
                !shape->supportsService("com.sun.star.text.TextEmbeddedObject") &&
                !shape->supportsService("com.sun.star.text.TextFrame"))
                ++count;
        }
        return S_OK;
    });
    if (!Failed(hr))
        value = count;
    return hr;
}

HRESULT WriterDocument::StoreThroughView(const std::filesystem::path& file, const std::string& filter)
{
    // Some exports lay the pages out, which a model without a view cannot:
    // PDF needs the pages, and the Word filters drop every text frame and
    // drawn shape (text boxes, with the tables and pictures inside them) of
    // a model that has none. A document loaded and left as it was is
    // loaded once more, the same way but with a view; one that was edited
    // goes through an OpenDocument copy of itself, which keeps them. The
    // view serves the export alone.
    const bool asLoaded = !m_selection && !m_loadedCopy.empty();
    std::filesystem::path folder;
    std::filesystem::path copy = m_loadedCopy;
    HRESULT hr = S_OK;
    if (!asLoaded) {
        folder = MakePrivateFolder(kViewFolderPrefix);
        if (folder.empty())
            return E_FAIL;
        copy = folder / "export.odt";
        hr = StoreTo(copy, kOpenDocumentFilter);
    }
    const OUString copyUrl = FileUrl(copy), url = FileUrl(file);
    if (!Failed(hr) && (copyUrl.isEmpty() || url.isEmpty()))
        hr = E_INVALIDARG;
    if (!Failed(hr)) {
        hr = m_session->CallWithin(filter == kPdfFilter ? GetTimeLimits().call : GetTimeLimits().layout, [&] {
            uno::Reference<frame::XComponentLoader> loader(m_session->Desktop(), uno::UNO_QUERY_THROW);
            const auto loadArgs = Properties(LoadArguments(asLoaded ? m_loadFilter : std::string()));
            uno::Reference<lang::XComponent> shown = loader->loadComponentFromURL(copyUrl, "_blank", 0, loadArgs);
            if (!shown.is())
                return E_FAIL;
            HRESULT stored = S_OK;
            try {
                uno::Reference<frame::XStorable> storable(shown, uno::UNO_QUERY_THROW);
                storable->storeToURL(url, Properties({Property("FilterName", uno::Any(Utf8ToOUString(filter))),
                                                      Property("Overwrite", uno::Any(true))}));
            } catch (...) {
                stored = E_FAIL;
            }
            DisposeQuietly(shown);
            return stored;
        });
    }
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ec);
    return hr;
}

HRESULT WriterDocument::CountTables(std::int64_t& value)
{
    if (IsClosed())
        return E_FAIL;
    sal_Int32 count = 0;
    const HRESULT hr = m_session->Call([&] {
        uno::Reference<text::XTextTablesSupplier> tables(m_model, uno::UNO_QUERY_THROW);
        uno::Reference<container::XIndexAccess> all(tables->getTextTables(), uno::UNO_QUERY_THROW);
        count = all->getCount();
        return S_OK;
    });
    if (!Failed(hr))
        value = count;
    return hr;
}

HRESULT WriterDocument::CountPictures(std::int64_t& value)
{
    if (IsClosed())
        return E_FAIL;
    sal_Int32 count = 0;
    const HRESULT hr = m_session->Call([&] {
        // Pictures read from Word files come in as graphic objects, or as
        // shapes on the draw page (floating pictures, drawings of several
        // pieces); a shape counts when it carries a graphic.
        uno::Reference<text::XTextGraphicObjectsSupplier> graphics(m_model, uno::UNO_QUERY_THROW);
        uno::Reference<container::XIndexAccess> objects(graphics->getGraphicObjects(), uno::UNO_QUERY_THROW);
        count = objects->getCount();
        const auto shapes = DrawPageShapes(m_model);
        if (!shapes.is())
            return S_OK;
        for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
            uno::Reference<lang::XServiceInfo> shape(shapes->getByIndex(i), uno::UNO_QUERY);
            // Graphic objects show on the draw page too: counted once.
            if (shape.is() && shape->supportsService("com.sun.star.drawing.GraphicObjectShape") &&
                !shape->supportsService("com.sun.star.text.TextGraphicObject"))
                ++count;
        }
        return S_OK;
    });
    if (!Failed(hr))
        value = count;
    return hr;
}

HRESULT WriterDocument::Text(std::int64_t start, std::int64_t end, std::u16string& out)
{
    if (IsClosed())
        return E_FAIL;
    if (start < 0 || end < start)
        return E_INVALIDARG;
    return m_session->Call([&] {
        const OUString text = m_body->getString();
        const auto length = static_cast<std::int64_t>(text.getLength());
        const auto from = std::min(start, length), to = std::min(end, length);
        out.assign(reinterpret_cast<const char16_t*>(text.getStr()) + from, static_cast<std::size_t>(to - from));
        return S_OK;
    });
}

HRESULT WriterDocument::StoryText(StoryKind kind, std::u16string& out)
{
    if (IsClosed())
        return E_FAIL;
    return m_session->Call([&] {
        out = office::StoryText(m_model, kind);
        return S_OK;
    });
}

HRESULT WriterDocument::Save()
{
    if (m_file.empty())
        return E_FAIL;  // a new document has no file yet: Word would ask for one
    return StoreTo(m_file, m_filter);
}

HRESULT WriterDocument::SaveAs(const std::filesystem::path& file)
{
    const auto filter = SaveFilterFor(file);
    HRESULT hr = StoreTo(file, filter);
    if (!Failed(hr)) {
        m_file = file;
        m_filter = filter;
    }
    return hr;
}

HRESULT WriterDocument::Close(bool saveChanges)
{
    if (IsClosed())
        return E_FAIL;
    HRESULT hr = S_OK;
    if (saveChanges && !m_file.empty())
        hr = Save();
    m_selection.reset();
    if (m_session->Running()) {
        ReleaseViewUpdates();
        const HRESULT closed = m_session->Call([&] {
            DisposeQuietly(m_model);
            return S_OK;
        });
        if (!Failed(hr))
            hr = closed;
    }
    m_body.clear();
    m_model.clear();
    DropPrivateCopy();
    return hr;
}

void WriterDocument::HoldViewUpdates()
{
    if (m_viewUpdatesHeld || IsClosed())
        return;
    if (!Failed(m_session->Call([&] {
            uno::Reference<frame::XModel>(m_model, uno::UNO_QUERY_THROW)->lockControllers();
            return S_OK;
        })))
        m_viewUpdatesHeld = true;
}

void WriterDocument::ReleaseViewUpdates()
{
    if (!m_viewUpdatesHeld || IsClosed())
        return;
    m_viewUpdatesHeld = false;
    m_session->Call([&] {
        uno::Reference<frame::XModel>(m_model, uno::UNO_QUERY_THROW)->unlockControllers();
        return S_OK;
    });
}

void WriterDocument::DropPrivateCopy()
{
    if (m_privateCopyFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_privateCopyFolder, ec);
    m_privateCopyFolder.clear();
}

}  // namespace office
