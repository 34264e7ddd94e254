/*
 * Builds Word's automation objects over the office. Each class answers member names in Invoke and
 * hands out child objects that share the OfficeApplication or WriterDocument through shared
 * pointers. The path runs Application → Documents → Document → Tables, InlineShapes, Shapes,
 * StoryRanges and Range, and Application.Selection → Selection → Font, InlineShapes and Range.
 * Editing goes through the document's SelectionEmulation. Child objects are made fresh on each get
 * and hold only their pointer and arguments. Members that read or change a document generally
 * check UsableDocument first, so a closed document gives E_FAIL.
 */
#include "word/office/WordObjects.h"

#include "word/office/DispatchArgs.h"
#include "word/office/OfficeApplication.h"
#include "word/office/OfficeProgram.h"
#include "word/office/SelectionEmulation.h"
#include "word/office/TypedText.h"
#include "word/office/WriterDocument.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace office {

namespace {

using Args = std::span<const Variant>;
using AppPtr = std::shared_ptr<OfficeApplication>;
using DocPtr = std::shared_ptr<WriterDocument>;

// A path from the caller's UTF-16 text; nullopt when the text is no path
// (a lone surrogate cannot be converted).
std::optional<std::filesystem::path> PathFrom(const std::u16string& text)
{
    // Any exception from the conversion yields nullopt, which callers turn into E_INVALIDARG.
    try {
        return std::filesystem::path(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool FlagFrom(Args args, std::size_t index, bool fallback)
{
    // When IntParam gives no value, fallback is used. Otherwise any nonzero counts as true, so
    // VBA's True (-1) gives true.
    const auto value = IntParam(args, index);
    return value ? *value != 0 : fallback;
}

HRESULT UsableDocument(const DocPtr& document)
{
    // A null pointer or a closed document gives E_FAIL.
    return document && !document->IsClosed() ? S_OK : E_FAIL;
}

// A count the document gives, as a collection's Count property.
template <typename Counter>
HRESULT ReturnCount(Variant* result, Counter count)
{
    // The counter's HRESULT is passed through, and result is set only on success. Counts above
    // INT32_MAX are clamped, so 3,000,000,000 comes back as 2147483647.
    std::int64_t value = 0;
    const HRESULT hr = count(value);
    if (!Failed(hr))
        Return(result, Variant::Int(static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX))));
    return hr;
}

// Document.Range(Start, End): a stretch of the text by character positions,
// whose Text is read.
class TextSpanObject final : public IDispatchObject {
public:
    // Start and end are checked by DocumentObject's Range. The text is read anew on each get, so
    // it follows edits made after the span was taken.
    TextSpanObject(DocPtr document, std::int64_t start, std::int64_t end)
        : m_document(std::move(document)), m_start(start), m_end(end)
    {
    }

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args, Variant* result) override
    {
        // The name is checked before the kind and the kind before the document, so a wrong name on
        // a closed document still gives DISP_E_UNKNOWNNAME.
        if (!IsMember(name, "Text"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        std::u16string text;
        const HRESULT hr = m_document->Text(m_start, m_end, text);
        if (!Failed(hr))
            Return(result, Variant::Text(text));
        return hr;
    }

private:
    DocPtr m_document;
    std::int64_t m_start, m_end;
};

// StoryRanges(n): one story of the document, whose Text is read whole.
class StoryRangeObject final : public IDispatchObject {
public:
    StoryRangeObject(DocPtr document, StoryKind kind) : m_document(std::move(document)), m_kind(kind) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args, Variant* result) override
    {
        if (!IsMember(name, "Text"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        std::u16string text;
        // The kind was checked against kFirstStory..kLastStory when StoryRangesObject made this
        // object.
        const HRESULT hr = m_document->StoryText(m_kind, text);
        if (!Failed(hr))
            Return(result, Variant::Text(text));
        return hr;
    }

private:
    DocPtr m_document;
    StoryKind m_kind;
};

class StoryRangesObject final : public IDispatchObject {
public:
    explicit StoryRangesObject(DocPtr document) : m_document(std::move(document)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (!IsMember(name, "Item"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD && kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        // A missing argument gives DISP_E_BADPARAMCOUNT, one present but not an integer
        // DISP_E_TYPEMISMATCH, and a number outside the story range E_INVALIDARG.
        const auto story = IntParam(args, 0);
        if (!story)
            return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
        if (*story < kFirstStory || *story > kLastStory)
            return E_INVALIDARG;
        Return(result, Variant::Object(std::make_shared<StoryRangeObject>(m_document, static_cast<StoryKind>(*story))));
        return S_OK;
    }

private:
    DocPtr m_document;
};

// Holds a copy of the insertion point taken at Selection.Range. Scripts can call nothing on it
// (Invoke always answers DISP_E_MEMBERNOTFOUND); it is only passed back into Tables.Add, which
// reads Document and Position.
class RangeObject final : public IDispatchObject {
public:
    RangeObject(DocPtr document, SelectionPosition position)
        : m_document(std::move(document)), m_position(std::move(position))
    {
    }
    const DocPtr& Document() const { return m_document; }
    const SelectionPosition& Position() const { return m_position; }

    HRESULT Invoke(std::string_view, DispatchKind, Args, Variant*) override { return DISP_E_MEMBERNOTFOUND; }

private:
    DocPtr m_document;
    SelectionPosition m_position;
};

class FontObject final : public IDispatchObject {
public:
    explicit FontObject(DocPtr document) : m_document(std::move(document)) {}

    // Reads and writes the selection's FontState, not the document's text. A put only stores the
    // value and calls FontChanged, which marks it pending on the selection.
    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        auto& selection = m_document->Selection();
        auto& font = selection.Font();
        if (kind == DISPATCH_PROPERTYPUT) {
            const Variant* value = Param(args, 0);
            if (!value)
                return DISP_E_BADPARAMCOUNT;
            std::int64_t number = 0;
            // numeric is computed once. Name needs text, the other properties an integer. A known
            // name with the wrong type ends in DISP_E_TYPEMISMATCH: Size "big" does, while Size 0
            // or 1639 gives E_INVALIDARG.
            const bool numeric = value->ToInt(number);
            if (IsMember(name, "Name")) {
                if (!value->AsText())
                    return DISP_E_TYPEMISMATCH;
                // The name is repaired so that lone surrogates never reach the office.
                font.name = RepairUtf16(*value->AsText());
            } else if (IsMember(name, "Size") && numeric) {
                if (number <= 0 || number > 1638)
                    return E_INVALIDARG;
                font.size = static_cast<double>(number);
            } else if (IsMember(name, "Color") && numeric) {
                // The colour is kept in Word's form, cut to 32 bits: 4278190080 (0xFF000000)
                // becomes -16777216, the same bits.
                font.color = static_cast<std::int32_t>(number);
            } else if (IsMember(name, "Bold") && numeric) {
                font.bold = number != 0;
            } else if (IsMember(name, "Italic") && numeric) {
                font.italic = number != 0;
            } else if (IsMember(name, "Name") || IsMember(name, "Size") || IsMember(name, "Color") ||
                       IsMember(name, "Bold") || IsMember(name, "Italic")) {
                return DISP_E_TYPEMISMATCH;
            } else {
                return DISP_E_UNKNOWNNAME;
            }
            // Reached only after a value was stored. Every failing branch has already returned.
            selection.FontChanged();
            return S_OK;
        }
        if (kind == DISPATCH_PROPERTYGET) {
            // Unset fields read as Word's defaults: an empty name, size 0, automatic colour
            // 0xFF000000, and 0 for bold and italic. Size is truncated to an integer.
            if (IsMember(name, "Name"))
                Return(result, Variant::Text(font.name.value_or(u"")));
            else if (IsMember(name, "Size"))
                Return(result, Variant::Int(static_cast<std::int32_t>(font.size.value_or(0))));
            else if (IsMember(name, "Color"))
                Return(result, Variant::Int(font.color.value_or(static_cast<std::int32_t>(0xFF000000u))));
            else if (IsMember(name, "Bold"))
                Return(result, Variant::Int(font.bold.value_or(false) ? 1 : 0));
            else if (IsMember(name, "Italic"))
                Return(result, Variant::Int(font.italic.value_or(false) ? 1 : 0));
            else
                return DISP_E_UNKNOWNNAME;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    DocPtr m_document;
};

class InlineShapesObject final : public IDispatchObject {
public:
    explicit InlineShapesObject(DocPtr document) : m_document(std::move(document)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        // Any other kind of Count falls through to the name check and gets DISP_E_UNKNOWNNAME.
        if (kind == DISPATCH_PROPERTYGET && IsMember(name, "Count"))
            return ReturnCount(result, [&](std::int64_t& count) { return m_document->CountPictures(count); });
        if (!IsMember(name, "AddPicture"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        // Arguments are FileName first and LinkToFile second; the remaining ones are not read.
        const auto file = TextParam(args, 0);
        if (!file)
            return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
        if (FlagFrom(args, 1, false))
            return E_INVALIDARG;  // linked pictures are never made: the result must stand alone
        const auto path = PathFrom(*file);
        if (!path)
            return E_INVALIDARG;
        const HRESULT hr = m_document->Selection().AddPicture(*path);
        // On success the result is an empty Variant, not an InlineShape object.
        if (!Failed(hr))
            Return(result, Variant{});
        return hr;
    }

private:
    DocPtr m_document;
};

// Document.Shapes: only its Count, the floating shapes (text boxes,
// frames, drawings) the document holds.
class ShapesObject final : public IDispatchObject {
public:
    explicit ShapesObject(DocPtr document) : m_document(std::move(document)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args, Variant* result) override
    {
        if (!IsMember(name, "Count"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        return ReturnCount(result, [&](std::int64_t& count) { return m_document->CountFloatingShapes(count); });
    }

private:
    DocPtr m_document;
};

class SelectionObject final : public IDispatchObject {
public:
    explicit SelectionObject(DocPtr document) : m_document(std::move(document)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        // The document is checked before any member, so even an unknown name on a closed document
        // gives E_FAIL.
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        auto& selection = m_document->Selection();
        if (kind == DISPATCH_PROPERTYGET) {
            if (IsMember(name, "Font"))
                Return(result, Variant::Object(std::make_shared<FontObject>(m_document)));
            else if (IsMember(name, "InlineShapes"))
                Return(result, Variant::Object(std::make_shared<InlineShapesObject>(m_document)));
            else if (IsMember(name, "Range")) {
                // The Range is a copy: later moves of the selection do not change it.
                SelectionPosition position;
                const HRESULT hr = selection.Snapshot(position);
                if (Failed(hr))
                    return hr;
                Return(result, Variant::Object(std::make_shared<RangeObject>(m_document, std::move(position))));
            } else
                return DISP_E_UNKNOWNNAME;
            return S_OK;
        }
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (IsMember(name, "TypeText")) {
            const auto text = TextParam(args, 0);
            if (!text)
                return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
            return selection.TypeText(*text);
        }
        if (IsMember(name, "TypeParagraph"))
            return selection.TypeText(u"\r");
        if (IsMember(name, "InsertFile")) {
            // InsertFile(FileName, Range, ConfirmConversions, Link, Attachment):
            // the whole file, embedded; a link to it is never made.
            const auto file = TextParam(args, 0);
            if (!file)
                return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
            // A non-empty Range, or a nonzero Link or Attachment, is refused. An absent Range
            // counts as empty, and ConfirmConversions (index 2) is not read.
            if (TextParam(args, 1).value_or(u"") != u"" || FlagFrom(args, 3, false) || FlagFrom(args, 4, false))
                return E_INVALIDARG;
            const auto path = PathFrom(*file);
            return path ? selection.InsertFile(*path) : E_INVALIDARG;
        }
        MoveDirection direction;
        if (IsMember(name, "MoveLeft"))
            direction = MoveDirection::Left;
        else if (IsMember(name, "MoveRight"))
            direction = MoveDirection::Right;
        else if (IsMember(name, "MoveUp"))
            direction = MoveDirection::Up;
        else if (IsMember(name, "MoveDown"))
            direction = MoveDirection::Down;
        else
            return DISP_E_UNKNOWNNAME;
        const bool vertical = direction == MoveDirection::Up || direction == MoveDirection::Down;
        // Defaults: Up and Down move by lines, Left and Right by characters, once, without
        // extending. So MoveRight() moves one character, and the result is the number of units
        // actually moved.
        const auto unit = IntParam(args, 0).value_or(vertical ? wdLine : wdCharacter);
        const auto count = IntParam(args, 1).value_or(1);
        const bool extend = FlagFrom(args, 2, false);
        int moved = 0;
        const HRESULT hr = selection.Move(direction, static_cast<int>(unit), static_cast<int>(count), extend, moved);
        if (!Failed(hr))
            Return(result, Variant::Int(moved));
        return hr;
    }

private:
    DocPtr m_document;
};

class TablesObject final : public IDispatchObject {
public:
    explicit TablesObject(DocPtr document) : m_document(std::move(document)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (kind == DISPATCH_PROPERTYGET && IsMember(name, "Count"))
            return ReturnCount(result, [&](std::int64_t& count) { return m_document->CountTables(count); });
        if (!IsMember(name, "Add"))
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        const Variant* rangeArg = Param(args, 0);
        // The Range must be a RangeObject of this same document, compared by pointer. Anything
        // else gives DISP_E_TYPEMISMATCH, and an absent argument DISP_E_BADPARAMCOUNT.
        auto range = rangeArg ? std::dynamic_pointer_cast<RangeObject>(rangeArg->AsObject()) : nullptr;
        if (!range || range->Document() != m_document)
            return rangeArg ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
        const auto rows = IntParam(args, 1), columns = IntParam(args, 2);
        // NumRows and NumColumns are both required; either one missing gives DISP_E_BADPARAMCOUNT.
        if (!rows || !columns)
            return DISP_E_BADPARAMCOUNT;
        if (*rows < 1 || *rows > 32767 || *columns < 1 || *columns > 63)
            return E_INVALIDARG;  // Word's own limits
        // The table goes to the snapshot's position, not the selection's current one.
        const HRESULT hr =
            m_document->Selection().AddTable(range->Position(), static_cast<int>(*rows), static_cast<int>(*columns));
        if (!Failed(hr))
            Return(result, Variant{});
        return hr;
    }

private:
    DocPtr m_document;
};

class DocumentObject final : public IDispatchObject {
public:
    DocumentObject(AppPtr application, DocPtr document)
        : m_application(std::move(application)), m_document(std::move(document))
    {
    }

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (kind == DISPATCH_PROPERTYGET) {
            // Application needs no usable document. It wraps the same OfficeApplication in a new
            // ApplicationObject.
            if (IsMember(name, "Application"))
                Return(result, Variant::Object(MakeApplicationObject(m_application)));
            else if (IsMember(name, "Tables")) {
                if (Failed(UsableDocument(m_document)))
                    return E_FAIL;
                Return(result, Variant::Object(std::make_shared<TablesObject>(m_document)));
            } else if (IsMember(name, "InlineShapes")) {
                if (Failed(UsableDocument(m_document)))
                    return E_FAIL;
                Return(result, Variant::Object(std::make_shared<InlineShapesObject>(m_document)));
            } else if (IsMember(name, "Shapes")) {
                if (Failed(UsableDocument(m_document)))
                    return E_FAIL;
                Return(result, Variant::Object(std::make_shared<ShapesObject>(m_document)));
            } else if (IsMember(name, "StoryRanges")) {
                if (Failed(UsableDocument(m_document)))
                    return E_FAIL;
                Return(result, Variant::Object(std::make_shared<StoryRangesObject>(m_document)));
            } else
                return DISP_E_UNKNOWNNAME;
            return S_OK;
        }
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (Failed(UsableDocument(m_document)))
            return E_FAIL;
        if (IsMember(name, "Save"))
            return m_document->Save();
        if (IsMember(name, "Range")) {
            // Both Start and End are required here. Start must be at least 0 and End at least
            // Start, so equal values give an empty span; no upper bound is checked at this point.
            const auto start = IntParam(args, 0), end = IntParam(args, 1);
            if (!start || !end)
                return DISP_E_BADPARAMCOUNT;
            if (*start < 0 || *end < *start)
                return E_INVALIDARG;
            Return(result, Variant::Object(std::make_shared<TextSpanObject>(m_document, *start, *end)));
            return S_OK;
        }
        if (IsMember(name, "ComputeStatistics")) {
            const auto statistic = IntParam(args, 0);
            if (!statistic)
                return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
            std::int64_t count = 0;
            const HRESULT hr = m_document->Statistic(*statistic, count);
            if (Failed(hr))
                return hr;
            // Clamped to INT32_MAX as in ReturnCount.
            Return(result, Variant::Int(static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX))));
            return S_OK;
        }
        // SaveAs and SaveAs2 behave the same: only FileName is read, and any further arguments are
        // not used.
        if (IsMember(name, "SaveAs") || IsMember(name, "SaveAs2")) {
            const auto file = TextParam(args, 0);
            if (!file)
                return Param(args, 0) ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
            const auto path = PathFrom(*file);
            return path ? m_document->SaveAs(*path) : E_INVALIDARG;
        }
        if (IsMember(name, "Close")) {
            // SaveChanges defaults to false. Forget runs whether or not Close succeeded, and
            // Close's own HRESULT is returned.
            const HRESULT hr = m_document->Close(FlagFrom(args, 0, false));
            m_application->Forget(m_document);
            return hr;
        }
        return DISP_E_UNKNOWNNAME;
    }

private:
    AppPtr m_application;
    DocPtr m_document;
};

class DocumentsObject final : public IDispatchObject {
public:
    explicit DocumentsObject(AppPtr application) : m_application(std::move(application)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (kind == DISPATCH_PROPERTYGET && IsMember(name, "Count")) {
            Return(result, Variant::Int(static_cast<std::int32_t>(m_application->Count())));
            return S_OK;
        }
        // Open, Add and Close called as a property give DISP_E_MEMBERNOTFOUND; any other name
        // gives DISP_E_UNKNOWNNAME.
        if (kind != DISPATCH_METHOD)
            return IsMember(name, "Open") || IsMember(name, "Add") || IsMember(name, "Close")
                       ? DISP_E_MEMBERNOTFOUND
                       : DISP_E_UNKNOWNNAME;
        if (IsMember(name, "Open")) {
            const auto file = TextParam(args, 0);
            // A FileName that is present but not text gives E_INVALIDARG here, not
            // DISP_E_TYPEMISMATCH.
            if (!file)
                return Param(args, 0) ? E_INVALIDARG : DISP_E_BADPARAMCOUNT;
            DocPtr document;
            const auto path = PathFrom(*file);
            if (!path)
                return E_INVALIDARG;
            const HRESULT hr = m_application->Open(*path, document);
            if (Failed(hr))
                return hr;
            Return(result, Variant::Object(std::make_shared<DocumentObject>(m_application, document)));
            return S_OK;
        }
        if (IsMember(name, "Add")) {
            DocPtr document;
            const HRESULT hr = m_application->Add(document);
            if (Failed(hr))
                return hr;
            Return(result, Variant::Object(std::make_shared<DocumentObject>(m_application, document)));
            return S_OK;
        }
        // SaveChanges defaults to false, and it applies to every open document.
        if (IsMember(name, "Close"))
            return m_application->CloseAll(FlagFrom(args, 0, false));
        return DISP_E_UNKNOWNNAME;
    }

private:
    AppPtr m_application;
};

class ApplicationObject final : public IDispatchObject {
public:
    explicit ApplicationObject(AppPtr application) : m_application(std::move(application)) {}

    HRESULT Invoke(std::string_view name, DispatchKind kind, Args args, Variant* result) override
    {
        if (IsMember(name, "Visible")) {
            // Visible is handled before the kind split, so it serves both put and get. A value
            // that is present but not an integer stores false.
            if (kind == DISPATCH_PROPERTYPUT) {
                // Stored only: the office is always headless.
                if (!Param(args, 0))
                    return DISP_E_BADPARAMCOUNT;
                m_application->visible = FlagFrom(args, 0, false);
                return S_OK;
            }
            if (kind == DISPATCH_PROPERTYGET) {
                Return(result, Variant::Bool(m_application->visible));
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        }
        if (kind == DISPATCH_PROPERTYGET) {
            if (IsMember(name, "Version")) {
                // Start-up asks for the version before any document is
                // needed: answer from the installation when it says, so that
                // asking does not cost an office start.
                if (!m_application->Started()) {
                    if (const auto program = FindOfficeProgram()) {
                        if (const auto version = InstalledProductVersion(*program)) {
                            Return(result, Variant::Text(WordVersionFor(*version)));
                            return S_OK;
                        }
                    }
                }
                // Once the office runs, or when the installation gives no version, the session is
                // fetched and the running product's version is answered.
                std::shared_ptr<OfficeSession> session;
                const HRESULT hr = m_application->Session(session);
                if (Failed(hr))
                    return hr;
                Return(result, Variant::Text(WordVersionFor(session->ProductVersion())));
                return S_OK;
            }
            if (IsMember(name, "Documents")) {
                Return(result, Variant::Object(std::make_shared<DocumentsObject>(m_application)));
                return S_OK;
            }
            if (IsMember(name, "Selection")) {
                // The Selection object keeps the document that was active when it was made, even
                // if another becomes active later.
                auto active = m_application->Active();
                if (!active)
                    return E_FAIL;  // Word: no document is open
                Return(result, Variant::Object(std::make_shared<SelectionObject>(active)));
                return S_OK;
            }
            return DISP_E_UNKNOWNNAME;
        }
        if (kind == DISPATCH_METHOD && IsMember(name, "Quit")) {
            // SaveChanges defaults to false. Quit's outcome is not checked, so this always returns
            // S_OK.
            m_application->Quit(FlagFrom(args, 0, false));
            return S_OK;
        }
        return DISP_E_UNKNOWNNAME;
    }

private:
    AppPtr m_application;
};

}  // namespace

// The root of the object tree; every other object here is reached from it.
DispatchPtr MakeApplicationObject(std::shared_ptr<OfficeApplication> application)
{
    return std::make_shared<ApplicationObject>(std::move(application));
}

}  // namespace office
