// Tells inflated XML from noise, block by block. A flipped or zeroed bit in
// a deflate stream rarely stops zlib: the decoder goes astray silently and
// yields bytes until it happens to fall back into step, and later blocks
// copy those bytes on. What it yields then is no longer XML as an office
// writes it: tags whose names or attributes do not read, prefixes nobody
// declared, control characters, a byte repeated hundreds of times.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace docx {

class WorkBudget;

// Where the next byte (or string) lies at or after a position, for a text
// read front to back: while the positions asked for only grow, no byte is
// looked at twice.
class NextOf {
public:
    NextOf(std::string_view text, std::string_view what) : m_text(text), m_what(what) {}
    std::size_t From(std::size_t at)
    {
        if (!m_valid || at < m_from || (m_found != std::string_view::npos && m_found < at)) {
            m_found = at > m_text.size() ? std::string_view::npos : m_text.find(m_what, at);
            m_valid = true;
        }
        m_from = at;
        return m_found;
    }

private:
    std::string_view m_text, m_what;
    std::size_t m_from = 0, m_found = std::string_view::npos;
    bool m_valid = false;
};

// The searches the judge makes in one text.
struct TextFinders {
    explicit TextFinders(std::string_view text)
        : lt(text, "<"), gt(text, ">"), lost(text, std::string_view("\x01", 1)), commentEnd(text, "-->")
    {
    }
    NextOf lt, gt, lost, commentEnd;
};

class MarkupJudge {
public:
    // checkCharacters: bytes no UTF-8 text holds are noise. Off for text
    // that was not inflated here (a part whole but badly written), where
    // such bytes are the writer's and only they go.
    explicit MarkupJudge(bool checkCharacters = true) : m_checkCharacters(checkCharacters) {}

    static constexpr std::size_t kClean = static_cast<std::size_t>(-1);

    // The mend's bounds: a long stretch of clean markup counts its work
    // there as it is judged; once they say stop, the rest reads as clean
    // (the caller sees the budget stopped and gives the part up).
    void CountOn(WorkBudget* budget) { m_budget = budget; }

    // The offset in block of the first noise, or kClean. Blocks come in
    // the order they were inflated; a tag cut by the block's end is judged
    // with the next block.
    std::size_t FirstNoise(std::string_view block);
    // The same for text from `from` on, the offset counted from there, with
    // finders kept across calls over one text (nothing is carried).
    std::size_t FirstNoiseIn(std::string_view text, std::size_t from, TextFinders& finders);
    // True when the last noise found was a tag that does not read (rather
    // than bytes no text holds).
    bool NoiseWasTag() const { return m_noiseWasTag; }
    // Inflating went on at a later place: what was carried over is dropped.
    void Resumed()
    {
        m_carry.clear();
        m_utf8Pending = 0;
    }
    // Where, at or after from, markup reads right again: the first tag of
    // a run of kCleanRun tags that all read; text.size() when none does.
    std::size_t CleanRestart(std::string_view text, std::size_t from);
    std::size_t CleanRestart(std::string_view text, std::size_t from, TextFinders& finders);
    static constexpr int kCleanRun = 3;

    // True when block reads as the start of a run of XML blocks (used for
    // a resume point): clean, printable, with markup in it when long.
    bool Plausible(std::string_view block);

private:
    std::size_t Judge(std::string_view text, std::size_t from, std::size_t carried, TextFinders& finders);
    bool TagReads(std::string_view tag);
    bool Declared(std::string_view prefix) const;

    bool m_checkCharacters = true;
    WorkBudget* m_budget = nullptr;
    bool m_noiseWasTag = false;
    std::string m_carry;  // an unfinished tag from the previous block
    std::size_t m_utf8Pending = 0;  // bytes of a character cut by the block's end
    // Declared so far (xmlns:p), separated by spaces: one string, as the
    // judge is copied for every trial of a mended byte.
    std::string m_prefixes;
};

// The text with every stretch of noise replaced by one kLostByte: from the
// last complete tag before the noise to where markup reads right again.
// Linear in the text; stops (with what it has) when the budget says so.
std::string ExciseNoise(std::string_view text, WorkBudget* budget = nullptr);

}  // namespace docx
