/*
 * Drives the office through member-name calls on three objects held as shared pointers: the
 * application, its Documents collection and the current document. StartWord creates the
 * application from the class registry. OpenDocument and AddDocument start it on demand and then
 * set the documents and document pointers, which the editing, saving and reading methods need.
 * Arguments are passed last parameter first, so Range(0, n) is written with n before 0. Closing
 * and quitting drop the pointers, so later calls on them answer E_FAIL.
 */
#include "word/EzWordAutomation.h"

#include "word/OfficeActivity.h"
#include "word/TextWords.h"
#include "word/Utf16Text.h"
#include "word/WordProcess.h"

namespace {

// The registry name that is looked up and created; a missing registration is reported as status 1,
// not as a negative error.
constexpr const char* kWordProgId = "Word.Application";
// Tables.Add: let Word size the columns to the window.
constexpr std::uint8_t kDefaultTableBehavior = 2;

Variant PathArgument(const std::filesystem::path& path)
{
    // The native narrow path is taken as UTF-8 and sent as UTF-16 text.
    return Variant::Text(word::Utf16FromUtf8(path.native()));
}

// Switches go to the office as the integers 1 and 0; Close and Quit pass Variant::Bool instead.
Variant Flag(bool on) { return Variant::Int(on ? 1 : 0); }

// Keeps only the low 8 bits: 300 becomes 44, and -1 becomes 255.
Variant Byte(std::int32_t value) { return Variant::Byte(static_cast<std::uint8_t>(value)); }

// A property get that hands back the returned object (null on failure).
DispatchPtr GetObject(const DispatchPtr& object, std::string_view name)
{
    Variant value;
    if (Failed(CEzWordAutomation::InvokeByName(DISPATCH_PROPERTYGET, &value, object, name)))
        return nullptr;
    // A result that is not an object also gives null, so a chain of GetObject calls yields null
    // from its first missing step onward.
    return value.AsObject();
}

}  // namespace

HRESULT CEzWordAutomation::InvokeWithBlock(DispatchKind kind, Variant* result, const DispatchPtr& object,
                                           std::string_view name, std::span<const Variant> args)
{
    // Checked before the result is cleared, so a null object leaves the caller's result untouched.
    if (!object)
        return E_FAIL;
    // Cleared so that a call which returns nothing leaves Empty, not the caller's earlier value.
    if (result)
        *result = Variant();
    return object->Invoke(name, kind, args, result);
}

HRESULT CEzWordAutomation::StartWord(bool visible)
{
    // 1 is the not-installed status. It is set before the check so that LastResult agrees when the
    // function returns early.
    m_lastResult = 1;
    if (!ClassRegistry::IsRegistered(kWordProgId))
        return 1;
    // On failure the pointer is cleared; the Visible and Version calls then meet a null object,
    // answer E_FAIL, and that is returned.
    m_lastResult = ClassRegistry::Create(kWordProgId, m_pApplication);
    if (Failed(m_lastResult))
        m_pApplication.reset();
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, m_pApplication, "Visible", Flag(visible));
    Variant version;
    m_lastResult = InvokeByName(DISPATCH_PROPERTYGET, &version, m_pApplication, "Version");
    // Any non-zero status, positive ones included, is returned and leaves the stored version
    // unchanged.
    if (m_lastResult != 0)
        return m_lastResult;
    const auto* text = version.AsText();
    // A Version that is not text leaves an empty version string.
    m_version = text ? word::Utf8FromUtf16(*text) : std::string();
    return 0;
}

template <class OpenCall>
HRESULT CEzWordAutomation::OpenOrAdd(bool visible, OpenCall call)
{
    // Word is started only when no application is held; later calls reuse it and only fetch
    // Documents again.
    if (!m_pApplication) {
        const HRESULT status = StartWord(visible);
        m_lastResult = status;
        // Status 1 (not installed) is not negative, so it is tested separately to stop before any
        // call is made.
        if (Failed(status) || status == 1)
            return status;
    }
    Variant documents;
    // A failed Documents fetch leaves m_pDocuments null, and the open or add call then answers
    // E_FAIL.
    m_lastResult = InvokeByName(DISPATCH_PROPERTYGET, &documents, m_pApplication, "Documents");
    m_pDocuments = documents.AsObject();
    Variant document;
    m_lastResult = call(document);
    // Replaced even on failure: it becomes null when the call returned no object.
    m_pDocument = document.AsObject();
    return m_lastResult;
}

HRESULT CEzWordAutomation::OpenDocument(const std::optional<std::filesystem::path>& path, bool visible)
{
    // The scope object lives for the whole call, including any start of Word inside OpenOrAdd.
    const word::OfficeWorkScope loading(word::OfficeWork::Loading);
    return OpenOrAdd(visible, [&](Variant& document) {
        // With no path the office gets a null string, which is distinct from empty text.
        const Variant fileName = path ? PathArgument(*path) : Variant::Null();
        return InvokeByName(DISPATCH_METHOD, &document, m_pDocuments, "Open", fileName);
    });
}

HRESULT CEzWordAutomation::AddDocument(bool visible)
{
    // The office starts with the first document it is asked for.
    const word::OfficeWorkScope loading(word::OfficeWork::Loading);
    return OpenOrAdd(visible, [&](Variant& document) {
        return InvokeByName(DISPATCH_METHOD, &document, m_pDocuments, "Add");
    });
}

HRESULT CEzWordAutomation::SaveDocument()
{
    // Unlike SaveDocumentAs, a Word that was never started is a failure here.
    if (!m_pApplication)
        return E_FAIL;
    const word::OfficeWorkScope saving(word::OfficeWork::Saving);
    return InvokeByName(DISPATCH_METHOD, nullptr, m_pDocument, "Save");
}

HRESULT CEzWordAutomation::SaveDocumentAs(const std::filesystem::path& path)
{
    if (!m_pApplication)
        return 0;
    // What the office answered travels on: a save that failed must not
    // pass for one that wrote the file.
    const word::OfficeWorkScope saving(word::OfficeWork::Saving);
    const HRESULT saved = InvokeByName(DISPATCH_METHOD, nullptr, m_pDocument, "SaveAs", PathArgument(path));
    // Any non-negative answer, 0 included, becomes 1, so 1 means the file was written and 0 means
    // nothing was attempted.
    return saved < 0 ? saved : 1;
}

HRESULT CEzWordAutomation::ComputeStatistics(std::int32_t statistic, std::int64_t& value)
{
    if (!m_pApplication || !m_pDocument)
        return E_FAIL;
    Variant result;
    const HRESULT hr =
        InvokeByName(DISPATCH_METHOD, &result, m_pDocument, "ComputeStatistics", Variant::Int(statistic));
    if (hr < 0)
        return hr;
    std::int64_t count = 0;
    // A boolean answer counts as 0 or 1. Text, objects and negative counts are rejected, and value
    // keeps what it held.
    if (!result.ToInt(count) || count < 0)
        return DISP_E_TYPEMISMATCH;
    value = count;
    return S_OK;
}

HRESULT CEzWordAutomation::ReadContent(DocumentContent& content, std::int64_t textChars)
{
    if (!m_pApplication || !m_pDocument)
        return E_FAIL;
    // Reset first, so every count starts at -1 and no stories or text from an earlier read
    // survive.
    content = DocumentContent{};
    auto statistic = [&](std::int32_t which, std::int64_t& value) {
        std::int64_t count = 0;
        // A failed statistic leaves the field at its -1 default.
        if (ComputeStatistics(which, count) >= 0)
            value = count;
    };
    statistic(kStatisticWords, content.words);
    statistic(kStatisticCharacters, content.characters);
    statistic(kStatisticParagraphs, content.paragraphs);
    auto count = [&](std::string_view collection, std::int64_t& value) {
        Variant result;
        std::int64_t number = 0;
        // A missing collection makes GetObject return null, so the Count call fails and the field
        // stays -1.
        if (InvokeByName(DISPATCH_PROPERTYGET, &result, GetObject(m_pDocument, collection), "Count") >= 0 &&
            result.ToInt(number) && number >= 0)
            value = number;
    };
    count("Tables", content.tables);
    count("InlineShapes", content.pictures);
    count("Shapes", content.shapes);
    // Runs after the statistics, so when any story is read its word total replaces the office's
    // own word count.
    ReadStories(content);
    Variant range;
    // The block reads as Range(Start = 0, End = textChars), with the end clamped to INT32_MAX. For
    // example, 500 gives the first 500 characters, while zero or a negative value skips the text.
    if (textChars > 0 && InvokeByName(DISPATCH_METHOD, &range, m_pDocument, "Range", Variant::Int(static_cast<std::int32_t>(
                                                                                          std::min<std::int64_t>(textChars, INT32_MAX))),
                                      Variant::Int(0)) >= 0) {
        Variant text;
        if (InvokeByName(DISPATCH_PROPERTYGET, &text, range.AsObject(), "Text") >= 0 && text.AsText())
            content.text = *text.AsText();
    }
    // Succeeds whenever a document is open, however many reads failed; the fields still at -1 show
    // which ones.
    return S_OK;
}

void CEzWordAutomation::ReadStories(DocumentContent& content)
{
    // Headers, notes, comments and text boxes are the document's text as
    // much as its body: a result that lost them has lost words, so every
    // count of words is taken over all of them. An office that cannot
    // give the stories leaves its own word count standing.
    const DispatchPtr stories = GetObject(m_pDocument, "StoryRanges");
    if (!stories)
        return;
    std::uint64_t words = 0;
    bool read = false;
    // Tries all eleven story numbers; a story the office lacks, or whose text it cannot give, is
    // skipped.
    for (int kind = kFirstStory; kind <= kLastStory; ++kind) {
        Variant story;
        if (InvokeByName(DISPATCH_METHOD, &story, stories, "Item", Variant::Int(kind)) < 0 || !story.AsObject())
            continue;
        Variant text;
        if (InvokeByName(DISPATCH_PROPERTYGET, &text, story.AsObject(), "Text") < 0 || !text.AsText())
            continue;
        // A story that was read but is empty still counts as read, so a document whose stories are
        // all empty reports 0 words.
        read = true;
        words += words::CountWords(*text.AsText());
        // Only stories holding text are kept, in StoryKind order.
        if (!text.AsText()->empty())
            content.stories.emplace_back(static_cast<StoryKind>(kind), *text.AsText());
    }
    if (read)
        content.words = static_cast<std::int64_t>(words);
}

HRESULT CEzWordAutomation::CloseDocument(bool saveChanges)
{
    if (!m_pApplication)
        return E_FAIL;
    m_lastResult = InvokeByName(DISPATCH_METHOD, nullptr, m_pDocument, "Close", Variant::Bool(saveChanges));
    // The document pointer is dropped whether or not Close succeeded.
    m_pDocument.reset();
    return m_lastResult;
}

HRESULT CEzWordAutomation::CloseAllDocuments(bool saveChanges)
{
    if (!m_pApplication)
        return E_FAIL;
    // Closes through the collection, so every open document is closed; then both pointers are
    // dropped.
    m_lastResult = InvokeByName(DISPATCH_METHOD, nullptr, m_pDocuments, "Close", Variant::Bool(saveChanges));
    m_pDocuments.reset();
    m_pDocument.reset();
    return m_lastResult;
}

HRESULT CEzWordAutomation::QuitWord()
{
    if (m_pApplication) {
        // Quit's status is not checked; false declines saving, and ReleaseWord runs in every case.
        InvokeByName(DISPATCH_METHOD, nullptr, m_pApplication, "Quit", Variant::Bool(false));
        m_pDocument.reset();
        m_pDocuments.reset();
    }
    return ReleaseWord();
}

HRESULT CEzWordAutomation::ReleaseWord()
{
    if (m_pApplication) {
        m_pApplication.reset();
        // The close request is posted only when an application was held, so a second call does
        // nothing more.
        PostCloseToWord();
    }
    return 1;
}

DispatchPtr CEzWordAutomation::CurrentSelection() const
{
    // Goes through the document's Application property rather than m_pApplication, so it reaches
    // the selection of the office that owns the document.
    return GetObject(GetObject(m_pDocument, "Application"), "Selection");
}

HRESULT CEzWordAutomation::InsertText(const std::u16string& text)
{
    if (!ReadyForEditing())
        return E_FAIL;
    InvokeByName(DISPATCH_METHOD, nullptr, CurrentSelection(), "TypeText", Variant::Text(text));
    return m_lastResult;
}

HRESULT CEzWordAutomation::SetFont(const std::u16string& name, std::int32_t size, bool bold, bool italic,
                                   std::int32_t color)
{
    if (!ReadyForEditing())
        return E_FAIL;
    const DispatchPtr font = GetObject(CurrentSelection(), "Font");
    // Each put overwrites m_lastResult, so the status returned is that of the Italic put.
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, font, "Name", Variant::Text(name));
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, font, "Size", Variant::Int(size));
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, font, "Color", Variant::Int(color));
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, font, "Bold", Flag(bold));
    m_lastResult = InvokeByName(DISPATCH_PROPERTYPUT, nullptr, font, "Italic", Flag(italic));
    return m_lastResult;
}

HRESULT CEzWordAutomation::MoveSelection(int kind, bool extend, std::int32_t count, std::int32_t unit)
{
    if (!ReadyForEditing())
        return E_FAIL;
    const DispatchPtr selection = CurrentSelection();
    const char* member = nullptr;
    switch (kind) {
    case MOVE_LEFT: member = "MoveLeft"; break;
    case MOVE_RIGHT: member = "MoveRight"; break;
    // Up and down only make sense by line, whatever unit the caller names.
    case MOVE_UP: member = "MoveUp"; unit = UNIT_LINE; break;
    case MOVE_DOWN: member = "MoveDown"; unit = UNIT_LINE; break;
    default: return m_lastResult;
    }
    // Read in parameter order, the call is MoveLeft/Right/Up/Down(Unit, Count, Extend).
    InvokeByName(DISPATCH_METHOD, nullptr, selection, member, Flag(extend), Variant::Int(count), Variant::Int(unit));
    return m_lastResult;
}

HRESULT CEzWordAutomation::InsertPicture(const std::filesystem::path& path)
{
    if (!ReadyForEditing())
        return E_FAIL;
    const DispatchPtr shapes = GetObject(CurrentSelection(), "InlineShapes");
    // AddPicture(FileName, LinkToFile = 0, SaveWithDocument = 1): embedded,
    // never a link to the work file, which is deleted after the repair.
    return InvokeByName(DISPATCH_METHOD, nullptr, shapes, "AddPicture", Variant::Byte(1), Variant::Byte(0),
                        PathArgument(path));
}

HRESULT CEzWordAutomation::InsertFile(const std::filesystem::path& path)
{
    if (!ReadyForEditing())
        return E_FAIL;
    // One call with the path; the selection comes from CurrentSelection, so a failed lookup gives
    // E_FAIL from InvokeByName.
    return InvokeByName(DISPATCH_METHOD, nullptr, CurrentSelection(), "InsertFile", PathArgument(path));
}

HRESULT CEzWordAutomation::InsertTable(std::int32_t rows, std::int32_t columns)
{
    if (!ReadyForEditing())
        return E_FAIL;
    const DispatchPtr tables = GetObject(m_pDocument, "Tables");
    const DispatchPtr range = GetObject(CurrentSelection(), "Range");
    // Read in parameter order, this is Tables.Add(Range, NumRows, NumColumns,
    // DefaultTableBehavior), which places the table at the selection's range.
    return InvokeByName(DISPATCH_METHOD, nullptr, tables, "Add", Variant::Byte(kDefaultTableBehavior), Byte(columns),
                        Byte(rows), Variant::Object(range));
}
