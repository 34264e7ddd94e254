/*
 * Sends each content step to the office object held by reference, so a replaced object is picked
 * up; every call does nothing while that object is null.
 */
#include "docengine/ContentSink.h"

#include "word/EzWordAutomation.h"

void WordTyping::Text(const std::u16string& text)
{
    if (m_word && !text.empty())
        m_word->InsertText(text);
}

void WordTyping::BeginRow(std::uint32_t cells)
{
    if (m_word)
        m_word->InsertTable(1, static_cast<std::int32_t>(cells));
}

void WordTyping::NextCell()
{
    if (m_word)
        m_word->MoveSelection(CEzWordAutomation::MOVE_RIGHT, false, 1, CEzWordAutomation::UNIT_CHARACTER);
}

void WordTyping::EndRow()
{
    if (!m_word)
        return;
    // One character right, then one line down, moves the selection from the row's end to below the
    // row.
    m_word->MoveSelection(CEzWordAutomation::MOVE_RIGHT, false, 1, CEzWordAutomation::UNIT_CHARACTER);
    m_word->MoveSelection(CEzWordAutomation::MOVE_DOWN, false, 1, CEzWordAutomation::UNIT_LINE);
}
