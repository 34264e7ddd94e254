// CEzWordAutomation: the one class that drives Word, by member name through
// the late-binding seam. Every operation answers an integer status: 0 success,
// 1 Word is not installed ("Word.Application" is not registered), a negative
// value the failing call's status; E_FAIL also means that Word is not started
// or that there is no current document. Nothing throws.
#pragma once

#include "word/Dispatch.h"
#include "word/DocumentContent.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class CEzWordAutomation {
public:
    // Where MoveSelection moves the insertion point.
    enum MoveKind : int {
        MOVE_LEFT = 1,
        MOVE_RIGHT = 2,
        MOVE_UP = 3,
        MOVE_DOWN = 4,
    };
    // Units of the Selection moves.
    static constexpr std::int32_t UNIT_CHARACTER = 1;
    static constexpr std::int32_t UNIT_LINE = 5;

    CEzWordAutomation() = default;
    // Letting the object go does not end Word.
    virtual ~CEzWordAutomation() = default;
    CEzWordAutomation(const CEzWordAutomation&) = delete;
    CEzWordAutomation& operator=(const CEzWordAutomation&) = delete;

    // Calls member name of object. The arguments are given last parameter
    // first, the order a dispatch parameter block keeps them in. E_FAIL when
    // there is no object; otherwise the object's own status.
    template <class... Args>
        requires(std::is_same_v<std::remove_cvref_t<Args>, Variant> && ...)
    static HRESULT InvokeByName(DispatchKind kind, Variant* result, const DispatchPtr& object, std::string_view name,
                                Args&&... args)
    {
        const std::array<Variant, sizeof...(Args)> block{std::forward<Args>(args)...};
        return InvokeWithBlock(kind, result, object, name, block);
    }

    HRESULT StartWord(bool visible);
    // A null path (nullopt) reaches Word as a null string.
    HRESULT OpenDocument(const std::optional<std::filesystem::path>& path, bool visible);
    HRESULT AddDocument(bool visible);
    HRESULT SaveDocument();
    // 0 when Word is not started (nothing is done), Word's failure when
    // SaveAs failed, otherwise 1.
    HRESULT SaveDocumentAs(const std::filesystem::path& path);
    HRESULT CloseDocument(bool saveChanges);
    // Word's Document.ComputeStatistics on the open document: value receives
    // the count asked for (one of the kStatistic constants). E_FAIL when no
    // document is open; value is left alone on any failure.
    static constexpr std::int32_t kStatisticWords = 0;
    static constexpr std::int32_t kStatisticCharacters = 3;
    static constexpr std::int32_t kStatisticParagraphs = 4;
    HRESULT ComputeStatistics(std::int32_t statistic, std::int64_t& value);
    // The open document's counts (ComputeStatistics, Tables.Count,
    // InlineShapes.Count), the text of every story (StoryRanges(n).Text,
    // over which the words are counted) and the first textChars characters
    // of the main text (Range(0, textChars).Text). A count the office does
    // not give stays -1; E_FAIL when no document is open.
    HRESULT ReadContent(DocumentContent& content, std::int64_t textChars);
    HRESULT CloseAllDocuments(bool saveChanges);
    // Lets go of the application and asks Word to close; always 1.
    HRESULT ReleaseWord();
    // Application.Quit, then lets go of the application: Word ends, even
    // where a run of repairs would keep it for the next one. For a Word left
    // unwell by what it read. Always 1.
    HRESULT QuitWord();
    // The Version text fetched when Word was started (kept after ReleaseWord).
    std::string GetWordVersion() const { return m_version; }

    HRESULT InsertText(const std::u16string& text);
    HRESULT SetFont(const std::u16string& name, std::int32_t size, bool bold, bool italic, std::int32_t color);
    // kind is one of MoveKind; moves up and down always go by line.
    HRESULT MoveSelection(int kind, bool extend, std::int32_t count, std::int32_t unit);
    HRESULT InsertPicture(const std::filesystem::path& path);
    // Selection.InsertFile: the whole content of a document file at the
    // insertion point, in one call. E_FAIL without application or document;
    // else the office's answer (DISP_E_UNKNOWNNAME from one that cannot).
    HRESULT InsertFile(const std::filesystem::path& path);
    // Only the low 8 bits of each count reach Word.
    HRESULT InsertTable(std::int32_t rows, std::int32_t columns);

    HRESULT LastResult() const { return m_lastResult; }
    bool HasApplication() const { return m_pApplication != nullptr; }
    bool HasDocument() const { return m_pDocument != nullptr; }

private:
    // Every story's text into content, and the words counted over them.
    void ReadStories(DocumentContent& content);
    static HRESULT InvokeWithBlock(DispatchKind kind, Variant* result, const DispatchPtr& object, std::string_view name,
                                   std::span<const Variant> args);
    // Documents.Open or Documents.Add, starting Word first when needed.
    template <class OpenCall>
    HRESULT OpenOrAdd(bool visible, OpenCall call);
    // The current insertion point, reached afresh through the document's
    // application; null when any step fails.
    DispatchPtr CurrentSelection() const;
    bool ReadyForEditing() const { return m_pApplication && m_pDocument; }

    DispatchPtr m_pApplication;
    DispatchPtr m_pDocuments;
    DispatchPtr m_pDocument;
    HRESULT m_lastResult = 0;
    std::string m_version;
};
