#include "docengine/FibStories.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace wordfile {
namespace {

// Where FibRgLw97 keeps each story's length, in the FIB's order: the macro
// story (0x58) lies between the headers and the comments.
constexpr std::uint64_t kStoryLengthAt[kFibStories] = {0x4C, 0x50, 0x54, 0x5C, 0x60, 0x64, 0x68};
constexpr std::uint64_t kMacroLengthAt = 0x58;

constexpr char16_t kFieldBegin = 0x13, kFieldSeparator = 0x14, kFieldEnd = 0x15;
constexpr std::size_t kMaxFieldDepth = 64;
// The start of a field code kept to tell its kind, at most.
constexpr std::size_t kFieldCodeKept = 24;

// Fields whose result the office works out afresh when it lays the
// document out (page numbers, dates, the file's name and properties): the
// result saved in the file is no part of the text a result must hold.
bool ResultIsRecomputed(const std::u16string& code)
{
    std::u16string kind;
    for (char16_t c : code) {
        if (c == u' ' && kind.empty())
            continue;
        if (c == u' ' || c == u'\\')
            break;
        kind += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    }
    static const char16_t* const kRecomputed[] = {
        u"PAGE", u"NUMPAGES", u"SECTIONPAGES", u"SECTION", u"DATE", u"TIME", u"CREATEDATE", u"SAVEDATE",
        u"PRINTDATE", u"EDITTIME", u"FILENAME", u"FILESIZE", u"NUMWORDS", u"NUMCHARS", u"REVNUM",
        u"LASTSAVEDBY", u"AUTHOR", u"USERNAME", u"USERINITIALS", u"TITLE", u"SUBJECT", u"KEYWORDS",
        u"COMMENTS", u"DOCPROPERTY", u"INFO", u"TEMPLATE", u"PAGEREF", u"="};
    for (const char16_t* name : kRecomputed)
        if (kind == name)
            return true;
    return false;
}

// Reads the characters of the pieces in order, one story after another,
// keeping what a reader sees: field codes go, and so do Word's marks, which
// end a word as a space does.
class StoryReader {
public:
    StoryReader(ByteImage wordDocument, const StoryLengths& lengths, std::uint64_t macro, StoryReading& out)
        : m_wordDocument(wordDocument), m_out(out), m_macro(macro)
    {
        // Word 97's 8-bit pieces are always in code page 1252.
        std::vector<std::uint8_t> bytes(256);
        for (std::size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<std::uint8_t>(b);
        const std::u16string table = platform::WindowsCodePageToUtf16(1252, bytes);
        for (std::size_t b = 0; b < 256; ++b)
            m_cp1252[b] = b < table.size() ? table[b] : u'?';
        std::uint64_t at = 0;
        for (std::size_t i = 0; i < kFibStories; ++i) {
            m_start[i] = at;
            at += lengths.of[i];
            // The macro story's characters follow the headers'.
            if (i == static_cast<std::size_t>(FibStory::Headers))
                at += m_macro;
        }
        m_end = at;
    }

    void Read(const std::vector<Piece>& pieces)
    {
        std::vector<std::uint8_t> eightBit;
        std::uint64_t budget = m_end;  // characters read, at most those promised
        for (const Piece& piece : pieces) {
            if (piece.from >= m_end || budget == 0)
                break;
            const std::uint64_t count = std::min<std::uint64_t>({piece.to, m_end}) - piece.from;
            for (std::uint64_t i = 0; i < count && budget > 0; ++i, --budget) {
                const std::uint64_t cp = piece.from + i;
                const std::uint64_t byte = piece.offset + (piece.eightBit ? i : 2 * i);
                const std::uint64_t width = piece.eightBit ? 1 : 2;
                if (!Fits(m_wordDocument, byte, width)) {
                    ++m_out.lost;
                    m_out.endMissing = true;
                    Put(cp, u' ');
                    continue;
                }
                char16_t c = piece.eightBit
                                 ? m_cp1252[m_wordDocument[byte]]
                                 : static_cast<char16_t>(ReadInt(m_wordDocument, byte, false, false).value_or(0));
                if (c == 0) {
                    // A zero in a sector of nothing but zeros is a block the
                    // disk gave back zeroed: text lost. Other zeros are the
                    // document's own (a form field's blank default, say).
                    if (InZeroedSector(byte))
                        ++m_out.lost;
                    c = u' ';
                }
                Put(cp, c);
            }
        }
    }

private:
    static constexpr std::uint64_t kSector = 512;

    bool InZeroedSector(std::uint64_t byte)
    {
        const std::uint64_t sector = byte / kSector;
        if (sector == m_lastSector)
            return m_lastZeroed;
        const ByteImage bytes = m_wordDocument.subspan(sector * kSector,
                                                       std::min<std::uint64_t>(kSector, m_wordDocument.size() - sector * kSector));
        m_lastSector = sector;
        m_lastZeroed = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
        return m_lastZeroed;
    }

    std::size_t StoryOf(std::uint64_t cp) const
    {
        std::size_t story = 0;
        for (std::size_t i = 0; i < kFibStories; ++i)
            if (cp >= m_start[i])
                story = i;
        return story;
    }

    void Put(std::uint64_t cp, char16_t c)
    {
        const std::size_t story = StoryOf(cp);
        const std::uint64_t storyEnd = m_start[story] + LengthOf(story);
        if (cp >= storyEnd)
            return;  // the macro story, or the mark that ends the last story
        if (story != m_story) {
            m_fields.clear();
            m_hidden = 0;
            m_story = story;
        }
        // A field is its code, then (after the separator) its result; a
        // reader sees the result only, and not even that of a field the
        // office works out afresh.
        if (c == kFieldBegin) {
            if (m_fields.size() < kMaxFieldDepth) {
                m_fields.push_back({});
                ++m_hidden;
            }
            return;
        }
        if (c == kFieldSeparator && !m_fields.empty()) {
            Field& field = m_fields.back();
            if (field.inCode) {
                field.inCode = false;
                field.recomputed = ResultIsRecomputed(field.code);
                m_hidden -= field.recomputed ? 0 : 1;
            }
            return;
        }
        if (c == kFieldEnd && !m_fields.empty()) {
            const Field& field = m_fields.back();
            m_hidden -= field.inCode || field.recomputed ? 1 : 0;
            m_fields.pop_back();
            return;
        }
        if (!m_fields.empty() && m_fields.back().inCode && m_fields.back().code.size() < kFieldCodeKept)
            m_fields.back().code += c;
        if (m_hidden > 0)
            return;
        m_out.text[story] += c < 0x20 ? u' ' : c;
    }

    std::uint64_t LengthOf(std::size_t story) const
    {
        const std::uint64_t next = story + 1 < kFibStories ? m_start[story + 1] : m_end;
        const std::uint64_t macro = story == static_cast<std::size_t>(FibStory::Headers) ? m_macro : 0;
        return next - m_start[story] - macro;
    }

    ByteImage m_wordDocument;
    StoryReading& m_out;
    std::uint64_t m_macro = 0;
    char16_t m_cp1252[256] = {};
    std::uint64_t m_start[kFibStories] = {};
    std::uint64_t m_end = 0;
    std::size_t m_story = 0;
    struct Field {
        bool inCode = true;
        bool recomputed = false;
        std::u16string code;
    };
    std::vector<Field> m_fields;
    std::size_t m_hidden = 0;  // open fields whose code, or recomputed result, is being read
    std::uint64_t m_lastSector = ~std::uint64_t{0};  // the sector last looked at, and whether it is zeroed
    bool m_lastZeroed = false;
};

}  // namespace

const char* FibStoryName(FibStory story)
{
    switch (story) {
    case FibStory::Main: return "main text";
    case FibStory::Footnotes: return "footnotes";
    case FibStory::Headers: return "headers and footers";
    case FibStory::Comments: return "comments";
    case FibStory::Endnotes: return "endnotes";
    case FibStory::TextBoxes: return "text boxes";
    case FibStory::HeaderTextBoxes: return "header text boxes";
    }
    return "";
}

std::uint64_t StoryLengths::Total() const
{
    std::uint64_t total = 0;
    for (std::uint64_t length : of)
        total += length;
    return total;
}

std::optional<StoryLengths> FibStoryLengths(ByteImage wordDocument)
{
    StoryLengths lengths;
    for (std::size_t i = 0; i < kFibStories; ++i) {
        const auto length = ReadInt(wordDocument, kStoryLengthAt[i], false, true);
        if (!length)
            return std::nullopt;
        lengths.of[i] = *length;
    }
    return lengths;
}

std::optional<StoryReading> ReadFibStories(ByteImage wordDocument, const std::vector<Piece>& pieces)
{
    const auto lengths = FibStoryLengths(wordDocument);
    const auto macro = ReadInt(wordDocument, kMacroLengthAt, false, true);
    if (!lengths || !macro || pieces.empty())
        return std::nullopt;
    // The FIB's counts are checked against the piece table before they are
    // trusted: the pieces cover every character the stories count, and the
    // text is no longer than the largest WordDocument could hold.
    const std::uint64_t promised = lengths->Total();
    constexpr std::uint64_t kMostCharacters = 0x7FFFFFFF;
    if (promised == 0 || promised + *macro > kMostCharacters || pieces.back().to < lengths->of[0])
        return std::nullopt;
    StoryReading reading;
    StoryLengths covered = *lengths;
    // Pieces that end before the later stories do leave those stories out
    // rather than the whole reading: a damaged count of a note story must
    // not cost the main text its yardstick.
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < kFibStories; ++i) {
        const std::uint64_t extra = i == static_cast<std::size_t>(FibStory::Headers) ? *macro : 0;
        if (at + covered.of[i] + extra > pieces.back().to) {
            for (std::size_t j = i; j < kFibStories; ++j)
                covered.of[j] = 0;
            break;
        }
        at += covered.of[i] + extra;
    }
    StoryReader reader(wordDocument, covered, *macro, reading);
    reader.Read(pieces);
    // The stories the pieces do not reach are lost as much as zeroed text.
    reading.promised = lengths->Total();
    reading.lost = std::min(reading.promised, reading.lost + (reading.promised - covered.Total()));
    return reading;
}

}  // namespace wordfile
