#include "docengine/ParagraphMarks.h"

#include <algorithm>
#include <map>
#include <optional>

#include "repair/EngineHost.h"

namespace wordfile {

namespace {

constexpr std::size_t kPage = 512;
constexpr std::uint8_t kMostRuns = 0x1D;  // a paragraph page's limit
constexpr std::size_t kRunEntryBytes = 13;  // offset byte and the paragraph height
constexpr std::size_t kHugeLimit = 0x3FA2;  // the longest property list kept in Data

constexpr std::uint16_t kSprmPFInTable = 0x2416;
constexpr std::uint16_t kSprmPFTtp = 0x2417;
constexpr std::uint16_t kSprmPHugePapx = 0x6646;
constexpr std::uint16_t kSprmTDefTable10 = 0xD606;
constexpr std::uint16_t kSprmTDefTable = 0xD608;
constexpr std::uint16_t kSprmPChgTabs = 0xC615;

// Groups of a sprm: a paragraph's properties hold paragraph ones, and a
// row end's the table ones of its row.
constexpr unsigned kParagraphGroup = 1;
constexpr unsigned kTableGroup = 5;

std::uint32_t Le16(ByteImage b, std::size_t at) { return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8)); }

bool IsParagraphMark(std::uint8_t c) { return c == 0x0D || c == 0x07 || c == 0x0C; }

// A paragraph ends behind its mark, one byte of 8-bit text or one unit of
// 16-bit text.
bool EndsAtMark(ByteImage text, std::uint32_t end)
{
    if (end < 2 || end > text.size())
        return false;
    const std::uint8_t last = text[end - 1];
    return IsParagraphMark(last) || (last == 0 && IsParagraphMark(text[end - 2]));
}

// The bytes of a sprm's operand at `at`; nothing when they cannot be told.
std::optional<std::size_t> OperandBytes(std::uint32_t sprm, ByteImage list, std::size_t at)
{
    switch (sprm >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: break;
    }
    if (sprm == kSprmTDefTable || sprm == kSprmTDefTable10) {
        // Its size counts the rest of the operand, plus one.
        if (at + 2 > list.size())
            return std::nullopt;
        return Le16(list, at) + 1;
    }
    if (at >= list.size())
        return std::nullopt;
    // A tab change of the longer form is counted from its contents.
    if (sprm == kSprmPChgTabs && list[at] == 0xFF)
        return std::nullopt;
    return std::size_t{list[at]} + 1;
}

struct Properties {
    bool inTable = false;
    bool rowEnd = false;
    std::uint8_t cells = 0;
    bool known = true;  // false: a list in Data that could not be read
};

class PropertyReader {
public:
    PropertyReader(ByteImage data, std::uint64_t hugeBudget) : m_data(data), m_hugeBudget(hugeBudget) {}

    // The sprms of list; false when they do not fill it exactly (one pad
    // byte aside) or are of another group: no paragraph's properties.
    bool Read(ByteImage list, Properties& properties, bool inData)
    {
        std::size_t at = 0;
        while (at + 2 <= list.size()) {
            const std::uint32_t sprm = Le16(list, at);
            const unsigned group = (sprm >> 10) & 7;
            if (group != kParagraphGroup && group != kTableGroup)
                return false;
            at += 2;
            const auto size = OperandBytes(sprm, list, at);
            if (!size || *size > list.size() - at)
                return false;
            const ByteImage operand = list.subspan(at, *size);
            if (sprm == kSprmPFInTable)
                properties.inTable = operand[0] != 0;
            else if (sprm == kSprmPFTtp)
                properties.rowEnd = operand[0] != 0;
            else if ((sprm == kSprmTDefTable || sprm == kSprmTDefTable10) && operand.size() >= 3)
                properties.cells = operand[2];
            else if (sprm == kSprmPHugePapx && !inData)
                ReadHuge(ReadInt(operand, 0, false, true).value_or(UINT32_MAX), properties);
            at += *size;
        }
        return list.size() - at <= 1;
    }

private:
    // A property list too long for its page, in Data: its length, then
    // the sprms.
    void ReadHuge(std::uint64_t offset, Properties& properties)
    {
        const auto length = ReadInt(m_data, offset, false, false);
        if (!length || *length > kHugeLimit || !Fits(m_data, offset + 2, *length) || *length > m_hugeBudget ||
            !Read(m_data.subspan(static_cast<std::size_t>(offset + 2), *length), properties, true)) {
            properties.known = false;
            return;
        }
        m_hugeBudget -= *length;
    }

    ByteImage m_data;
    // Bytes of Data the lists may still take: a crafted file naming the
    // same long list from every page costs no more than its size allows.
    std::uint64_t m_hugeBudget;
};

// The runs of the page at pageStart when it holds together as a paragraph
// property page of this text.
bool ReadPage(ByteImage wordDocument, std::size_t pageStart, PropertyReader& reader, std::vector<ParagraphMark>& runs,
              bool& saysAnything)
{
    saysAnything = false;
    const ByteImage page = wordDocument.subspan(pageStart, kPage);
    const std::size_t count = page[kPage - 1];
    const std::size_t entries = 4 * (count + 1);
    if (count == 0 || count > kMostRuns)
        return false;
    std::uint32_t ends[kMostRuns + 1];
    for (std::size_t i = 0; i <= count; ++i) {
        ends[i] = *ReadInt(page, 4 * i, false, true);
        if (i > 0 && ends[i] <= ends[i - 1])
            return false;
    }
    if (ends[count] > wordDocument.size())
        return false;
    runs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (!EndsAtMark(wordDocument, ends[i + 1]))
            return false;
        Properties properties;
        if (const std::size_t at = 2 * std::size_t{page[entries + kRunEntryBytes * i]}; at != 0) {
            saysAnything = true;
            if (at < entries + kRunEntryBytes * count || at >= kPage - 1)
                return false;
            // One byte of size in words, less one; or a zero and then the
            // size in words.
            std::size_t start = at + 1, size = 2 * std::size_t{page[at]};
            if (size == 0) {
                start = at + 2;
                size = 2 * std::size_t{page[at + 1]};
            } else {
                --size;
            }
            if (size < 2 || start + size > kPage - 1)
                return false;
            // The style comes first, the sprms behind it.
            if (!reader.Read(page.subspan(start + 2, size - 2), properties, false))
                return false;
        }
        if (properties.known)
            runs.push_back({ends[i], ends[i + 1], properties.inTable, properties.rowEnd, properties.cells});
    }
    return true;
}

}  // namespace

ParagraphMarks ParagraphMarks::Find(ByteImage wordDocument, ByteImage data, const std::atomic<std::int32_t>* running)
{
    ParagraphMarks found;
    PropertyReader reader(data, 16 * std::uint64_t{data.size()});
    struct Page {
        std::uint32_t number;
        std::vector<ParagraphMark> runs;
        bool saysAnything;
    };
    std::vector<Page> pages;
    std::vector<ParagraphMark> runs;
    for (std::size_t at = 0; at + kPage <= wordDocument.size(); at += kPage) {
        if (running && (at / kPage) % 256 == 0 && !repair::StillRunning(*running))
            return {};
        bool saysAnything = false;
        if (ReadPage(wordDocument, at, reader, runs, saysAnything))
            pages.push_back({static_cast<std::uint32_t>(at / kPage), runs, saysAnything});
    }
    // A page further on was written later: where runs overlap, it stands and
    // the earlier page goes whole. A page that gives no paragraph any
    // property (a character page can look like one: a run or two, nothing
    // set) only fills a gap the others leave.
    std::map<std::uint32_t, ParagraphMark> byStart;
    const auto overlaps = [&](const ParagraphMark& run) {
        auto after = byStart.lower_bound(run.start);
        if (after != byStart.end() && after->second.start < run.end)
            return true;
        return after != byStart.begin() && std::prev(after)->second.end > run.start;
    };
    for (const bool saying : {true, false})
        for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
            if (page->saysAnything != saying || std::any_of(page->runs.begin(), page->runs.end(), overlaps))
                continue;
            for (const auto& run : page->runs)
                byStart.emplace(run.start, run);
            found.m_pages.push_back(page->number);
        }
    std::sort(found.m_pages.begin(), found.m_pages.end());
    found.m_marks.reserve(byStart.size());
    for (const auto& [start, run] : byStart)
        found.m_marks.push_back(run);
    return found;
}

const ParagraphMark* ParagraphMarks::Holding(std::uint64_t offset) const
{
    auto after = std::upper_bound(m_marks.begin(), m_marks.end(), offset,
                                  [](std::uint64_t value, const ParagraphMark& mark) { return value < mark.start; });
    if (after == m_marks.begin())
        return nullptr;
    const ParagraphMark& mark = *std::prev(after);
    return offset < mark.end ? &mark : nullptr;
}

const ParagraphMark* ParagraphMarks::Next(const ParagraphMark& mark) const
{
    const std::size_t index = static_cast<std::size_t>(&mark - m_marks.data());
    if (index + 1 >= m_marks.size() || m_marks[index + 1].start != mark.end)
        return nullptr;
    return &m_marks[index + 1];
}

const ParagraphMark* ParagraphMarks::Previous(const ParagraphMark& mark) const
{
    const std::size_t index = static_cast<std::size_t>(&mark - m_marks.data());
    if (index == 0 || index >= m_marks.size() || m_marks[index - 1].end != mark.start)
        return nullptr;
    return &m_marks[index - 1];
}

}  // namespace wordfile
