// Where the text strategies put the text and the table rows they recover,
// in document order. Two receivers: the office's document through the
// automation calls, one call per step (WordTyping below), and a model of
// the document that reaches the office afterwards in a few large steps
// (docengine/RecoveredContent.h). Pictures are the engine's to place: it
// owns the picture records the anchors pair with.
#pragma once

#include <cstdint>
#include <string>

class CEzWordAutomation;

class ContentSink {
public:
    virtual ~ContentSink() = default;

    // Text at the insertion point, as Word's TypeText takes it: 0x0D ends a
    // paragraph, 0x0B breaks the line, 0x0C breaks the page, 0x09 is a tab;
    // other control characters are dropped.
    virtual void Text(const std::u16string& text) = 0;
    // A table row of `cells` empty cells at the insertion point, which then
    // stands in its first cell.
    virtual void BeginRow(std::uint32_t cells) = 0;
    // From a cell into the next one; from the row's last cell onto the
    // row's end.
    virtual void NextCell() = 0;
    // From the row's end to below the row, where a next row continues the
    // table and text starts the paragraph after it.
    virtual void EndRow() = 0;
};

// Each step as Word's automation calls: TypeText; Tables.Add of one row at
// the selection; MoveRight by a character; MoveRight and MoveDown by a line.
// Word's answers are not looked at. No document (a null word) takes nothing.
class WordTyping final : public ContentSink {
public:
    explicit WordTyping(CEzWordAutomation*& word) : m_word(word) {}

    void Text(const std::u16string& text) override;
    void BeginRow(std::uint32_t cells) override;
    void NextCell() override;
    void EndRow() override;

private:
    // The engine's office object, which it replaces at the start of a run.
    CEzWordAutomation*& m_word;
};
