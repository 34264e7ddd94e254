/*
 * Fakes the Word automation objects that the program drives, each answering the members it models
 * from state that all objects share. Every call goes through FakeObject::Invoke, which under the
 * state's mutex checks whether the application still runs, any failure a test injected for that
 * member, and whether the object is still usable, and only then lets the object's Answer act. It
 * then records the call in the journal and clears the result of a failed call. Objects hold only
 * the shared state and the indices of their application and document, so every object made for one
 * document reads and changes the same record. Calls lead from the Application to Documents and
 * Selection, and from there to the objects bound to one document.
 */
#include "fakes/FakeObjects.h"
#include "fakes/FakePackageReader.h"

#include "word/Utf16Text.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace fakeword {

namespace {

// Word's answer to a call it cannot carry out (file not found, no document
// open, object deleted).
constexpr HRESULT kWordError = DISP_E_EXCEPTION;

// The i-th parameter in declaration order (args arrive last parameter first).
const Variant* Param(std::span<const Variant> args, std::size_t i)
{
    // With three arguments, parameter 0 is args[2]; an index past the end gives nullptr.
    return i < args.size() ? &args[args.size() - 1 - i] : nullptr;
}

std::optional<std::int64_t> Number(const Variant* value)
{
    std::int64_t n = 0;
    // A missing or non-convertible value gives nullopt, which the callers answer with
    // DISP_E_TYPEMISMATCH.
    if (value && value->ToInt(n))
        return n;
    return std::nullopt;
}

bool ArgCountIn(std::span<const Variant> args, std::size_t least, std::size_t most)
{
    return args.size() >= least && args.size() <= most;
}

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, with no error reported.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteWhole(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write decides the result, so a file that cannot be created
    // gives false.
    return static_cast<bool>(out);
}

// What a save writes: an opened document goes back as it was read; a new one
// as a marker line and its text.
std::vector<std::uint8_t> SavedForm(const FakeDocumentRecord& document)
{
    // An opened document writes the bytes it was loaded with, whatever was typed since; a new one
    // holding "hi" writes "FAKEWORD\n", then "hi" and a 0x0D, as UTF-8.
    if (document.openedFrom)
        return document.loadedBytes;
    const std::string text = "FAKEWORD\n" + word::Utf8FromUtf16(document.model.Text());
    return {text.begin(), text.end()};
}

// Word's statistics 0 (words), 3 (characters without marks) and 4
// (paragraphs with text) over the whole model.
std::optional<std::int64_t> CountStatistic(const FakeDocumentModel& model, std::int64_t statistic)
{
    const std::u16string text = model.Text();
    auto isMark = [](char16_t c) { return c == 0x0D || c == 0x07; };
    auto isSpace = [&](char16_t c) { return c == u' ' || c == u'\t' || c == 0x0B || isMark(c); };
    std::int64_t count = 0;
    // A word starts at each change from a separator to another character: "a b" followed by a
    // paragraph mark counts 2.
    if (statistic == 0) {
        bool inWord = false;
        for (char16_t c : text) {
            if (!isSpace(c) && !inWord)
                ++count;
            inWord = !isSpace(c);
        }
    } else if (statistic == 3) {
        // Spaces and tabs count here, so "a b" followed by a paragraph mark gives 3.
        for (char16_t c : text)
            count += isMark(c) ? 0 : 1;
    } else if (statistic == 4) {
        // Only body paragraphs are looked at, so text inside table cells never adds to this count.
        for (const auto& paragraph : model.Paragraphs())
            count += paragraph.empty() ? 0 : 1;
    } else {
        // Any other statistic gives nullopt, which ComputeStatistics answers with E_INVALIDARG.
        return std::nullopt;
    }
    return count;
}

HRESULT SaveTo(FakeDocumentRecord& document, const std::filesystem::path& file)
{
    // A document that never got a path fails here; the path and the save count change only after a
    // successful write.
    if (file.empty() || !WriteWhole(file, SavedForm(document)))
        return kWordError;
    document.path = file;
    ++document.saves;
    return S_OK;
}

HRESULT DefaultOpenJudge(const std::filesystem::path& file)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return std::filesystem::is_regular_file(file, error) ? S_OK : kWordError;
}

// Objects that belong to one document.
class DocumentBound : public FakeObject {
public:
    DocumentBound(std::shared_ptr<FakeWordState> state, std::string kind, std::size_t application,
                  std::size_t document)
        : FakeObject(std::move(state), std::move(kind), application), m_document(document)
    {
    }

protected:
    // Invoke calls this before Answer, so once the document is closed every object bound to it
    // fails with kWordError.
    HRESULT Usable() const override { return Document().closed ? kWordError : S_OK; }
    // A reference into the shared documents vector: a push_back there, as Documents.Add and Open
    // do, can move it, so take it again after one.
    FakeDocumentRecord& Document() const { return State().documents[m_document]; }
    std::size_t DocumentIndex() const { return m_document; }
    template <class T>
    Variant Make() const
    {
        // The new object is bound to the same application and document as this one.
        return Variant::Object(std::make_shared<T>(SharedState(), Application(), m_document));
    }

private:
    std::size_t m_document;
};

class FakeInlineShape final : public DocumentBound {
public:
    FakeInlineShape(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d)
        : DocumentBound(std::move(s), "InlineShape", a, d) {}

protected:
    HRESULT Answer(std::string_view, DispatchKind, std::span<const Variant>, Variant&) override
    {
        return DISP_E_UNKNOWNNAME;
    }
};

class FakeRange final : public DocumentBound {
public:
    FakeRange(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d) : DocumentBound(std::move(s), "Range", a, d) {}
    // Document.Range(Start, End): the characters between the two positions.
    FakeRange(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d, std::int64_t start, std::int64_t end)
        : DocumentBound(std::move(s), "Range", a, d), m_start(start), m_end(end) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name != "Text")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET || !args.empty())
            return DISP_E_MEMBERNOTFOUND;
        const std::u16string text = Document().model.Text();
        // Both ends are clamped to the text's length: with a text of length 4, Range(1, 10) gives
        // characters 1 to 3; a start past the end gives "".
        const auto from = static_cast<std::size_t>(std::min<std::int64_t>(m_start, static_cast<std::int64_t>(text.size())));
        const auto to = static_cast<std::size_t>(std::min<std::int64_t>(m_end, static_cast<std::int64_t>(text.size())));
        result = Variant::Text(text.substr(from, to - from));
        return S_OK;
    }

private:
    std::int64_t m_start = 0, m_end = INT64_MAX;
};

// StoryRanges(n).Text: the body is the document's text, every other story
// what the test gave the document.
class FakeStoryRange final : public DocumentBound {
public:
    FakeStoryRange(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d, int story)
        : DocumentBound(std::move(s), "StoryRange", a, d), m_story(story) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name != "Text")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET || !args.empty())
            return DISP_E_MEMBERNOTFOUND;
        const auto& model = Document().model;
        // Story 1 is the body, read from the model; every other number is looked up in what the
        // test stored.
        if (m_story == 1) {
            result = Variant::Text(model.Text());
            return S_OK;
        }
        const auto it = model.otherStories.find(m_story);
        // Word has no range for a story the document lacks.
        if (it == model.otherStories.end())
            return kWordError;
        result = Variant::Text(it->second);
        return S_OK;
    }

private:
    int m_story;
};

class FakeStoryRanges final : public DocumentBound {
public:
    FakeStoryRanges(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d)
        : DocumentBound(std::move(s), "StoryRanges", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name != "Item")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        const auto story = Number(Param(args, 0));
        if (!story)
            return DISP_E_TYPEMISMATCH;
        // A number outside 1 to 11 fails at once; a number in range that the document lacks fails
        // only when its Text is read.
        if (*story < 1 || *story > 11)
            return kWordError;
        result = Variant::Object(
            std::make_shared<FakeStoryRange>(SharedState(), Application(), DocumentIndex(), static_cast<int>(*story)));
        return S_OK;
    }
};

class FakeFontObject final : public DocumentBound {
public:
    FakeFontObject(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d) : DocumentBound(std::move(s), "Font", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        // The font is the document's one shared FakeFont, so a change made through one Font object
        // shows through every other.
        FakeFont& font = Document().model.font;
        if (name != "Name" && name != "Size" && name != "Color" && name != "Bold" && name != "Italic")
            return DISP_E_UNKNOWNNAME;
        if (kind == DISPATCH_PROPERTYGET) {
            if (!args.empty())
                return DISP_E_BADPARAMCOUNT;
            if (name == "Name") result = Variant::Text(font.name);
            else if (name == "Size") result = Variant::Int(font.size);
            else if (name == "Color") result = Variant::Int(font.color);
            else if (name == "Bold") result = Variant::Int(font.bold ? 1 : 0);
            else result = Variant::Int(font.italic ? 1 : 0);
            return S_OK;
        }
        if (kind != DISPATCH_PROPERTYPUT)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        if (name == "Name") {
            const auto* text = args[0].AsText();
            if (!text)
                return DISP_E_TYPEMISMATCH;
            font.name = *text;
            return S_OK;
        }
        // Size, Color, Bold and Italic take any value Number can convert; Bold and Italic become
        // true for any nonzero value.
        const auto value = Number(&args[0]);
        if (!value)
            return DISP_E_TYPEMISMATCH;
        // Size and Color are cast to 32 bits, so larger values wrap.
        if (name == "Size") font.size = static_cast<std::int32_t>(*value);
        else if (name == "Color") font.color = static_cast<std::int32_t>(*value);
        else if (name == "Bold") font.bold = *value != 0;
        else font.italic = *value != 0;
        return S_OK;
    }
};

class FakeShapes final : public DocumentBound {
public:
    FakeShapes(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d) : DocumentBound(std::move(s), "Shapes", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant>, Variant& result) override
    {
        if (name != "Count")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        // Count is answered whatever arguments come with it.
        result = Variant::Int(Document().model.floatingShapes);
        return S_OK;
    }
};

class FakeInlineShapes final : public DocumentBound {
public:
    FakeInlineShapes(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d)
        : DocumentBound(std::move(s), "InlineShapes", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name == "Count" && kind == DISPATCH_PROPERTYGET) {
            result = Variant::Int(static_cast<std::int32_t>(Document().model.Pictures().size()));
            return S_OK;
        }
        if (name != "AddPicture")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (!ArgCountIn(args, 1, 3))
            return DISP_E_BADPARAMCOUNT;
        // AddPicture(FileName, LinkToFile, SaveWithDocument): omitted trailing arguments default
        // to 0 for the link and 1 for saving.
        const auto* fileName = Param(args, 0)->AsText();
        const auto link = args.size() > 1 ? Number(Param(args, 1)) : std::optional<std::int64_t>(0);
        const auto save = args.size() > 2 ? Number(Param(args, 2)) : std::optional<std::int64_t>(1);
        if (!fileName || !link || !save)
            return DISP_E_TYPEMISMATCH;
        FakePicture picture;
        picture.file = word::Utf8FromUtf16(*fileName);
        std::error_code error;
        // A path that is not a regular file fails with kWordError before anything is added to the
        // model.
        if (!std::filesystem::is_regular_file(picture.file, error))
            return kWordError;
        // The bytes are read now, so later changes to the file do not alter the picture as
        // recorded.
        picture.bytes = ReadWhole(picture.file);
        picture.linkToFile = *link != 0;
        picture.saveWithDocument = *save != 0;
        Document().model.AddPicture(std::move(picture));
        result = Make<FakeInlineShape>();
        return S_OK;
    }
};

class FakeTables final : public DocumentBound {
public:
    FakeTables(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d) : DocumentBound(std::move(s), "Tables", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name == "Count" && kind == DISPATCH_PROPERTYGET) {
            result = Variant::Int(static_cast<std::int32_t>(Document().model.Tables().size()));
            return S_OK;
        }
        if (name != "Add")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (!ArgCountIn(args, 3, 5))
            return DISP_E_BADPARAMCOUNT;
        // Parameter 0 must be a fake Range; its position is not used, as the model puts the table
        // at its own insertion point.
        const auto range = Param(args, 0)->AsObject();
        const auto rows = Number(Param(args, 1));
        const auto columns = Number(Param(args, 2));
        if (KindOf(range) != "Range" || !rows || !columns)
            return DISP_E_TYPEMISMATCH;
        // Word takes 1 to 32767 rows and 1 to 63 columns.
        if (*rows < 1 || *rows > 32767 || *columns < 1 || *columns > 63)
            return kWordError;
        // The model refuses a table inside a cell, which is reported as kWordError.
        if (!Document().model.AddTable(static_cast<std::size_t>(*rows), static_cast<std::size_t>(*columns)))
            return kWordError;
        result = Variant::Object(std::make_shared<FakeTables>(SharedState(), Application(), DocumentIndex()));
        return S_OK;
    }
};

class FakeSelection final : public DocumentBound {
public:
    FakeSelection(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d)
        : DocumentBound(std::move(s), "Selection", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name == "TypeText")
            return TypeText(kind, args);
        // Without takesFiles set in the state, InsertFile falls through to the checks below and is
        // answered as an unknown name.
        if (name == "InsertFile" && State().takesFiles)
            return InsertFile(kind, args);
        if (name == "MoveLeft" || name == "MoveRight" || name == "MoveUp" || name == "MoveDown")
            return Move(name, kind, args);
        // Font, InlineShapes and Range are get-only and take no arguments; each get returns a new
        // object bound to this document.
        if (name != "Font" && name != "InlineShapes" && name != "Range")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        if (!args.empty())
            return DISP_E_BADPARAMCOUNT;
        if (name == "Font") result = Make<FakeFontObject>();
        else if (name == "InlineShapes") result = Make<FakeInlineShapes>();
        else result = Make<FakeRange>();
        return S_OK;
    }

private:
    HRESULT TypeText(DispatchKind kind, std::span<const Variant> args)
    {
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        const auto* text = args[0].AsText();
        if (!text)
            return DISP_E_TYPEMISMATCH;
        Document().model.TypeText(*text);
        return S_OK;
    }

    // InsertFile(FileName, ...): the package's content at the insertion
    // point.
    HRESULT InsertFile(DispatchKind kind, std::span<const Variant> args)
    {
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.empty())
            return DISP_E_BADPARAMCOUNT;
        const auto* file = Param(args, 0)->AsText();
        if (!file)
            return DISP_E_TYPEMISMATCH;
        // The file name goes to ReadPackageInto as a UTF-8 path; a false result becomes
        // kWordError.
        return ReadPackageInto(Document().model, word::Utf8FromUtf16(*file)) ? S_OK : kWordError;
    }

    // Move*(Unit, Count, Extend), every parameter optional as in Word.
    HRESULT Move(std::string_view name, DispatchKind kind, std::span<const Variant> args)
    {
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() > 3)
            return DISP_E_BADPARAMCOUNT;
        // Omitted arguments default to unit 1, count 1 and extend 0; extend is only type-checked.
        const auto unit = args.size() > 0 ? Number(Param(args, 0)) : std::optional<std::int64_t>(1);
        const auto count = args.size() > 1 ? Number(Param(args, 1)) : std::optional<std::int64_t>(1);
        const auto extend = args.size() > 2 ? Number(Param(args, 2)) : std::optional<std::int64_t>(0);
        if (!unit || !count || !extend)
            return DISP_E_TYPEMISMATCH;
        auto& model = Document().model;
        // Only MoveRight by unit 1 and MoveDown by unit 5 change the model; any other move still
        // answers S_OK, so it is only journaled.
        if (name == "MoveRight" && *unit == 1)
            model.MoveRight(*count);
        else if (name == "MoveDown" && *unit == 5)
            model.MoveDown(*count);
        return S_OK;
    }
};

class FakeDocumentObject final : public DocumentBound {
public:
    FakeDocumentObject(std::shared_ptr<FakeWordState> s, std::size_t a, std::size_t d)
        : DocumentBound(std::move(s), "Document", a, d) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override;
};

// Objects that belong to the application itself.
class FakeDocuments final : public FakeObject {
public:
    FakeDocuments(std::shared_ptr<FakeWordState> s, std::size_t a) : FakeObject(std::move(s), "Documents", a) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        if (name == "Count" && kind == DISPATCH_PROPERTYGET) {
            // Only documents of this application that are not closed are counted.
            result = Variant::Int(static_cast<std::int32_t>(OpenDocuments().size()));
            return S_OK;
        }
        if (name != "Open" && name != "Add" && name != "Close")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (name == "Open")
            return Open(args, result);
        if (name == "Add") {
            if (args.size() > 4)
                return DISP_E_BADPARAMCOUNT;
            // Up to four arguments are accepted and ignored; the new document has no path, so Save
            // fails on it until a SaveAs succeeds.
            result = NewDocument({}, {});
            return S_OK;
        }
        return CloseAll(args);
    }

private:
    std::vector<std::size_t> OpenDocuments() const
    {
        std::vector<std::size_t> open;
        // An application lists its documents as indices into the shared documents vector.
        for (std::size_t i : State().applications[Application()].documents)
            if (!State().documents[i].closed)
                open.push_back(i);
        return open;
    }

    Variant NewDocument(std::optional<std::filesystem::path> openedFrom, std::vector<std::uint8_t> bytes)
    {
        FakeDocumentRecord record;
        record.application = Application();
        if (openedFrom)
            record.path = *openedFrom;
        record.openedFrom = std::move(openedFrom);
        record.loadedBytes = std::move(bytes);
        State().documents.push_back(std::move(record));
        // The new record is the last one in the shared vector, so its index is size() - 1, and it
        // is also added to this application's list.
        const std::size_t index = State().documents.size() - 1;
        State().applications[Application()].documents.push_back(index);
        return Variant::Object(std::make_shared<FakeDocumentObject>(SharedState(), Application(), index));
    }

    HRESULT Open(std::span<const Variant> args, Variant& result)
    {
        if (args.empty())
            return DISP_E_BADPARAMCOUNT;
        const Variant* fileName = Param(args, 0);
        // A null file name fails as Word would, before the type check that rejects other non-text
        // values.
        if (fileName->IsNullText())
            return kWordError;
        const auto* text = fileName->AsText();
        if (!text)
            return DISP_E_TYPEMISMATCH;
        const std::filesystem::path file = word::Utf8FromUtf16(*text);
        // A judge the test set decides; without one, any regular file opens.
        const HRESULT verdict = State().openJudge ? State().openJudge(file) : DefaultOpenJudge(file);
        // An office that died on the file: its application answers nothing
        // more, as a real one whose process is gone.
        if (verdict == RPC_E_DISCONNECTED)
            State().applications[Application()].running = false;
        if (Failed(verdict))
            return verdict;
        // NewDocument pushes the record, so documents.back() is this new document; the optional
        // hooks then fill its text, through TypeText so that 0x0D starts paragraphs, its other
        // stories and its shape count.
        result = NewDocument(file, ReadWhole(file));
        if (State().openedText)
            State().documents.back().model.TypeText(State().openedText(file));
        if (State().openedStories)
            State().documents.back().model.otherStories = State().openedStories(file);
        if (State().openedShapes)
            State().documents.back().model.floatingShapes = State().openedShapes(file);
        return S_OK;
    }

    HRESULT CloseAll(std::span<const Variant> args)
    {
        if (args.size() > 1)
            return DISP_E_BADPARAMCOUNT;
        // SaveChanges defaults to 0; when nonzero, each open document with a path is saved, a
        // failed save is ignored, and every open document is closed.
        const auto save = args.empty() ? std::optional<std::int64_t>(0) : Number(Param(args, 0));
        if (!save)
            return DISP_E_TYPEMISMATCH;
        for (std::size_t i : OpenDocuments()) {
            auto& document = State().documents[i];
            if (*save && !document.path.empty())
                SaveTo(document, document.path);
            document.closed = true;
        }
        return S_OK;
    }
};

class FakeApplication final : public FakeObject {
public:
    FakeApplication(std::shared_ptr<FakeWordState> s, std::size_t a) : FakeObject(std::move(s), "Application", a) {}

protected:
    HRESULT Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant& result) override
    {
        auto& application = State().applications[Application()];
        // The put of Visible is handled before the name check below; any nonzero number makes the
        // application visible.
        if (name == "Visible" && kind == DISPATCH_PROPERTYPUT) {
            if (args.size() != 1)
                return DISP_E_BADPARAMCOUNT;
            const auto value = Number(&args[0]);
            if (!value)
                return DISP_E_TYPEMISMATCH;
            application.visible = *value != 0;
            return S_OK;
        }
        if (name == "Quit" && kind == DISPATCH_METHOD) {
            // Quit itself succeeds; from then on Invoke answers RPC_E_DISCONNECTED for every
            // object of this application.
            application.running = false;
            return S_OK;
        }
        if (name != "Visible" && name != "Version" && name != "Documents" && name != "Selection")
            return DISP_E_UNKNOWNNAME;
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        if (!args.empty())
            return DISP_E_BADPARAMCOUNT;
        if (name == "Visible") {
            result = Variant::Int(application.visible ? 1 : 0);
        } else if (name == "Version") {
            result = Variant::Text(State().version);
        } else if (name == "Documents") {
            result = Variant::Object(std::make_shared<FakeDocuments>(SharedState(), Application()));
        } else {
            // The insertion point of the active document: the newest one open.
            const auto& documents = application.documents;
            // Scans from the newest document back; with none open, Selection fails with
            // kWordError.
            for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
                if (!State().documents[*it].closed) {
                    result = Variant::Object(std::make_shared<FakeSelection>(SharedState(), Application(), *it));
                    return S_OK;
                }
            }
            return kWordError;
        }
        return S_OK;
    }
};

HRESULT FakeDocumentObject::Answer(std::string_view name, DispatchKind kind, std::span<const Variant> args,
                                   Variant& result)
{
    if (name == "Application" || name == "Tables" || name == "InlineShapes" || name == "StoryRanges" ||
        name == "Shapes") {
        if (kind != DISPATCH_PROPERTYGET)
            return DISP_E_MEMBERNOTFOUND;
        if (!args.empty())
            return DISP_E_BADPARAMCOUNT;
        // A new Application object for the same application index, so it shares that application's
        // state.
        if (name == "Application")
            result = Variant::Object(std::make_shared<FakeApplication>(SharedState(), Application()));
        else if (name == "Tables")
            result = Make<FakeTables>();
        else if (name == "StoryRanges")
            result = Make<FakeStoryRanges>();
        else if (name == "Shapes")
            result = Make<FakeShapes>();
        else
            result = Make<FakeInlineShapes>();
        return S_OK;
    }
    if (name == "Range") {
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 2)
            return DISP_E_BADPARAMCOUNT;
        // Range(Start, End) needs exactly two numbers; a negative start or an end before the start
        // fails, while an end past the text is clamped when Text is read.
        const auto start = Number(Param(args, 0)), end = Number(Param(args, 1));
        if (!start || !end)
            return DISP_E_TYPEMISMATCH;
        if (*start < 0 || *end < *start)
            return kWordError;
        result = Variant::Object(std::make_shared<FakeRange>(SharedState(), Application(), DocumentIndex(), *start, *end));
        return S_OK;
    }
    if (name == "ComputeStatistics") {
        if (kind != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        const auto statistic = Number(Param(args, 0));
        if (!statistic)
            return DISP_E_TYPEMISMATCH;
        const auto count = CountStatistic(Document().model, *statistic);
        if (!count)
            return E_INVALIDARG;
        // The count is cast to 32 bits for the answer.
        result = Variant::Int(static_cast<std::int32_t>(*count));
        return S_OK;
    }
    if (name != "Save" && name != "SaveAs" && name != "Close")
        return DISP_E_UNKNOWNNAME;
    if (kind != DISPATCH_METHOD)
        return DISP_E_MEMBERNOTFOUND;
    auto& document = Document();
    if (name == "Save") {
        if (!args.empty())
            return DISP_E_BADPARAMCOUNT;
        // With no path yet, SaveTo fails with kWordError.
        return SaveTo(document, document.path);
    }
    if (name == "SaveAs") {
        // SaveAs(FileName, FileFormat, ...): only the name is looked at.
        if (args.empty() || args.size() > 16)
            return DISP_E_BADPARAMCOUNT;
        const auto* fileName = Param(args, 0)->AsText();
        if (!fileName)
            return DISP_E_TYPEMISMATCH;
        const std::filesystem::path file = word::Utf8FromUtf16(*fileName);
        // The name is recorded in savedAs before the write, so a failed SaveAs is listed as well;
        // the path changes only if the write succeeds.
        document.savedAs.push_back(file);
        return SaveTo(document, file);
    }
    // Close(SaveChanges, ...): up to three arguments, of which only the first is read; a failed
    // save is ignored and the document closes anyway.
    if (args.size() > 3)
        return DISP_E_BADPARAMCOUNT;
    const auto save = args.empty() ? std::optional<std::int64_t>(0) : Number(Param(args, 0));
    if (!save)
        return DISP_E_TYPEMISMATCH;
    if (*save && !document.path.empty())
        SaveTo(document, document.path);
    document.closed = true;
    return S_OK;
}

}  // namespace

HRESULT FakeObject::Invoke(std::string_view name, DispatchKind kind, std::span<const Variant> args, Variant* result)
{
    // The arguments are converted to journal form before the state lock is taken.
    Call call{m_kind, std::string(name), kind, {}, S_OK};
    call.args.reserve(args.size());
    for (const auto& arg : args)
        call.args.push_back(Arg::From(arg));

    Variant answer;
    {
        std::lock_guard lock(m_state->mutex);
        const auto failure = m_state->failures.find({m_kind, std::string(name)});
        // The checks go in this order: a stopped application gives RPC_E_DISCONNECTED, then a
        // failure injected for this kind and member, then Usable, and only then Answer; any
        // earlier failure means Answer never runs and changes nothing.
        if (!m_state->applications[m_application].running)
            call.status = RPC_E_DISCONNECTED;
        else if (failure != m_state->failures.end())
            call.status = failure->second;
        else if (const HRESULT usable = Usable(); Failed(usable))
            call.status = usable;
        else
            call.status = Answer(name, kind, args, answer);
    }
    // The call is passed to the journal after the state lock is released; the journal takes its
    // own mutex.
    m_state->journal.Record(call);
    if (result)
        *result = Failed(call.status) ? Variant() : std::move(answer);
    return call.status;
}

std::string KindOf(const DispatchPtr& object)
{
    const auto* fake = dynamic_cast<const FakeObject*>(object.get());
    // A null object or one that is not a fake gives "".
    return fake ? fake->Kind() : std::string();
}

DispatchPtr MakeApplication(const std::shared_ptr<FakeWordState>& state)
{
    std::lock_guard lock(state->mutex);
    state->applications.emplace_back();
    // Each call adds an application record; its index is its position, which every object made
    // from it carries.
    return std::make_shared<FakeApplication>(state, state->applications.size() - 1);
}

}  // namespace fakeword
