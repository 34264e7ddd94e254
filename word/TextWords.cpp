/*
 * Splits UTF-16 text into words and counts them as multisets. ForEachWord walks the text one unit
 * at a time: KindOf sorts each unit, Folded lowers capitals, and Joins lets a mark stay inside a
 * word. Each finished word goes to a visitor. WordBag's visitor keeps a count per word and a
 * running total of all repetitions. HeldBy, TakeFrom and ShortIn compare two bags word by word,
 * and CountWords counts without keeping the words.
 */
#include "word/TextWords.h"

#include <algorithm>

namespace words {
namespace {

// Letter extends the word under way, Separator ends it, and WordOfItsOwn ends it and then counts
// as a one-unit word.
enum class CharKind { Separator, Letter, WordOfItsOwn };

CharKind KindOf(char16_t c)
{
    // ASCII control marks and punctuation fall here as separators, since only digits and Latin
    // letters count as letters.
    if (c < 0x80) {
        const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        return alnum ? CharKind::Letter : CharKind::Separator;
    }
    // Latin-1's spaces, punctuation and signs, and the two operators.
    if ((c >= 0xA0 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7)
        return CharKind::Separator;
    // General punctuation, letterlike signs and symbols up to the
    // supplemental arrows, CJK punctuation, full-width punctuation, the
    // replacement character and the symbol fonts' private characters.
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20CF) || (c >= 0x2190 && c <= 0x2BFF) ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F) ||
        (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||
        c == 0xFFFD || c == 0xFEFF || (c >= 0xF000 && c <= 0xF0FF))
        return CharKind::Separator;
    // Kana and the unified ideographs.
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF))
        return CharKind::WordOfItsOwn;
    // Any unit outside the listed ranges counts as a letter, including accented letters such as
    // 0xE9 and both halves of a surrogate pair, so a character above U+FFFF stays inside its word.
    return CharKind::Letter;
}

char16_t Folded(char16_t c)
{
    // Adds 0x20 to ASCII, Latin-1, Greek and Cyrillic capitals, skipping 0xD7 in the Latin-1
    // range: 'A' 0x41 becomes 0x61, and Cyrillic 0x410 becomes 0x430.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 0x20);
    // These sixteen Cyrillic capitals lie 0x50 below their small letters, so 0x400 becomes 0x450.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    return c;
}

// Marks that join the letters on either side into one word, as word
// processors count them: "don't", "e-mail", "97-SR2", "3.14", "1,000".
bool Joins(char16_t c)
{
    return c == u'\'' || c == 0x2019 || c == u'-' || c == 0x2011 || c == u'.' || c == u',' || c == 0x1E ||
           c == 0x1F || c == 0xAD;
}

// A join needs a word already under way and a letter right after it. So "don't" is one word, but
// "a--b" gives "a" and "b": the first '-' is followed by '-', and the second has no word under
// way.
template <typename Visit>
void ForEachWord(std::u16string_view text, Visit visit)
{
    // One buffer is reused for every word, so a visitor that keeps a word must copy it before the
    // clear below.
    std::u16string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const CharKind kind = KindOf(c);
        if (kind == CharKind::Letter) {
            word += Folded(c);
            continue;
        }
        if (!word.empty() && Joins(c) && i + 1 < text.size() && KindOf(text[i + 1]) == CharKind::Letter) {
            word += c;
            continue;
        }
        if (!word.empty()) {
            visit(word);
            word.clear();
        }
        // Any pending word is emitted first, so "ab中" gives "ab" and then "中".
        if (kind == CharKind::WordOfItsOwn)
            visit(std::u16string(1, c));
    }
    if (!word.empty())
        visit(word);
}

}  // namespace

void WordBag::Add(std::u16string_view text)
{
    ForEachWord(text, [&](const std::u16string& word) {
        // The map key is copied from the reused buffer on first insertion; the total counts every
        // repetition.
        ++m_counts[word];
        ++m_total;
    });
}

void WordBag::Merge(const WordBag& other)
{
    for (const auto& [word, count] : other.m_counts)
        m_counts[word] += count;
    m_total += other.m_total;
}

// Sums the smaller of the two counts for each word. For example, {the:3, cat:1} against {the:2}
// gives 2. Words missing from either bag add nothing, so the result is the same whichever bag is
// asked.
std::uint64_t WordBag::HeldBy(const WordBag& other) const
{
    std::uint64_t held = 0;
    for (const auto& [word, count] : m_counts)
        held += std::min(count, other.Count(word));
    return held;
}

std::uint64_t WordBag::TakeFrom(WordBag& pool) const
{
    std::uint64_t held = 0;
    for (const auto& [word, count] : m_counts) {
        const auto it = pool.m_counts.find(word);
        if (it == pool.m_counts.end())
            continue;
        const std::uint32_t taken = std::min(count, it->second);
        held += taken;
        pool.m_total -= taken;
        // An entry drained to zero is erased, so Distinct() of the pool counts only words still
        // held.
        if ((it->second -= taken) == 0)
            pool.m_counts.erase(it);
    }
    return held;
}

std::uint32_t WordBag::Count(const std::u16string& word) const
{
    const auto it = m_counts.find(word);
    return it == m_counts.end() ? 0 : it->second;
}

// Words come in unordered_map order, so which short words a small limit keeps is unspecified; a
// limit of 0 gives an empty list.
std::vector<std::pair<std::u16string, std::uint32_t>> WordBag::ShortIn(const WordBag& other, std::size_t limit) const
{
    std::vector<std::pair<std::u16string, std::uint32_t>> shortWords;
    for (const auto& [word, count] : m_counts) {
        if (shortWords.size() >= limit)
            break;
        if (const std::uint32_t held = other.Count(word); held < count)
            shortWords.emplace_back(word, count - held);
    }
    return shortWords;
}

WordBag BagOf(std::u16string_view text)
{
    WordBag bag;
    bag.Add(text);
    return bag;
}

std::uint64_t CountWords(std::u16string_view text)
{
    std::uint64_t count = 0;
    ForEachWord(text, [&](const std::u16string&) { ++count; });
    return count;
}

}  // namespace words
