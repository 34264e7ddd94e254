#include "docxengine/MarkupJudge.h"

#include <algorithm>

#include "docxengine/InflateSalvage.h"
#include "docxengine/WorkBudget.h"

namespace docx {

namespace {

// A byte repeated this often in a row is noise: a zeroed stretch decodes
// into one symbol over and over.
constexpr std::size_t kLongestRun = 256;
// The longest unfinished tag carried into the next block; beyond it, noise.
constexpr std::size_t kLongestCarry = 4096;

bool NameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.' || u >= 0x80;
}

bool NameStart(char c)
{
    return NameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ':';
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters a document repeats on purpose (rules, leaders, form lines).
bool Filler(char c) { return Space(c) || c == '_' || c == '.' || c == '-' || c == '=' || c == '*' || c == '~'; }

// Namespaces Office parts declare. A declaration one character away from
// one of these without being it (and not merely in its version digits) is
// a damaged byte or a decoder gone astray: it would make the office read
// nothing of the part. Namespaces a step apart on purpose ("…/chart" and
// "…/chartex") are both listed.
constexpr std::string_view kKnownNamespaces[] = {
    "http://purl.oclc.org/ooxml/drawingml/chart",
    "http://purl.oclc.org/ooxml/drawingml/diagram",
    "http://purl.oclc.org/ooxml/drawingml/main",
    "http://purl.oclc.org/ooxml/drawingml/picture",
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
    "http://purl.oclc.org/ooxml/officeDocument/customXml",
    "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes",
    "http://purl.oclc.org/ooxml/officeDocument/extendedProperties",
    "http://purl.oclc.org/ooxml/officeDocument/math",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
    "http://purl.oclc.org/ooxml/wordprocessingml/main",
    "http://schemas.microsoft.com/office/2004/7/core",
    "http://schemas.microsoft.com/office/2006/coverPageProps",
    "http://schemas.microsoft.com/office/2006/digsig",
    "http://schemas.microsoft.com/office/2006/documentManagement/types",
    "http://schemas.microsoft.com/office/2006/metadata/contentType",
    "http://schemas.microsoft.com/office/2006/metadata/properties",
    "http://schemas.microsoft.com/office/2006/metadata/properties/metaAttributes",
    "http://schemas.microsoft.com/office/drawing/2007/8/2/chart",
    "http://schemas.microsoft.com/office/drawing/2008/diagram",
    "http://schemas.microsoft.com/office/drawing/2010/main",
    "http://schemas.microsoft.com/office/drawing/2012/chartStyle",
    "http://schemas.microsoft.com/office/drawing/2014/chart",
    "http://schemas.microsoft.com/office/drawing/2014/chartex",
    "http://schemas.microsoft.com/office/drawing/2015/06/chart",
    "http://schemas.microsoft.com/office/drawing/2015/10/21/chartex",
    "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/10/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/11/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/12/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/13/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/14/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/5/9/chartex",
    "http://schemas.microsoft.com/office/drawing/2016/ink",
    "http://schemas.microsoft.com/office/drawing/2017/model3d",
    "http://schemas.microsoft.com/office/infopath/2007/PartnerControls",
    "http://schemas.microsoft.com/office/mac/drawingml/2008/main",
    "http://schemas.microsoft.com/office/mac/office/2008/main",
    "http://schemas.microsoft.com/office/thememl/2012/main",
    "http://schemas.microsoft.com/office/word/2006/wordml",
    "http://schemas.microsoft.com/office/word/2010/11/wordml",
    "http://schemas.microsoft.com/office/word/2010/wordml",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingInk",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
    "http://schemas.microsoft.com/office/word/2012/wordml",
    "http://schemas.microsoft.com/office/word/2015/wordml/symex",
    "http://schemas.microsoft.com/office/word/2016/wordml/cid",
    "http://schemas.microsoft.com/office/word/2018/wordml",
    "http://schemas.microsoft.com/office/word/2018/wordml/cex",
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/compatibility",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "http://schemas.openxmlformats.org/officeDocument/2006/bibliography",
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/customXml",
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/math",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/package/2006/content-types",
    "http://schemas.openxmlformats.org/package/2006/digital-signature",
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
    "http://schemas.openxmlformats.org/package/2006/relationships",
    "http://schemas.openxmlformats.org/schemaLibrary/2006/main",
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "urn:schemas-microsoft-com:mac:vml",
    "urn:schemas-microsoft-com:office:excel",
    "urn:schemas-microsoft-com:office:office",
    "urn:schemas-microsoft-com:office:powerpoint",
    "urn:schemas-microsoft-com:office:word",
    "urn:schemas-microsoft-com:vml",
};

std::string WithoutDigits(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c < '0' || c > '9')
            out.push_back(c);
    return out;
}

// True when a and b are at most one insertion, deletion or change apart.
bool WithinOneEdit(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    std::size_t ea = a.size(), eb = b.size();
    while (ea > i && eb > i && a[ea - 1] == b[eb - 1])
        --ea, --eb;
    a = a.substr(i, ea - i);
    b = b.substr(i, eb - i);
    // What differs is short: a small table decides.
    if (b.size() > 16)
        return false;
    std::size_t row[17];
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t x = 1; x <= a.size(); ++x) {
        std::size_t diagonal = row[0];
        row[0] = x;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[x - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()] <= 1;
}

bool NearlyAKnownNamespace(std::string_view uri)
{
    for (std::string_view known : kKnownNamespaces) {
        if (uri == known)
            return false;
    }
    for (std::string_view known : kKnownNamespaces) {
        if (WithinOneEdit(uri, known) && WithoutDigits(uri) != WithoutDigits(known))
            return true;
    }
    return false;
}

// The length of the UTF-8 sequence that starts text (whose first byte is
// not ASCII), or 0 when it is no valid sequence. A sequence cut by the end
// of text is judged on the bytes there are: the rest comes with the next
// block.
std::size_t Utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size())
            return length;
        const auto c = static_cast<unsigned char>(text[k]);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
            return 0;
    }
    return length;
}

// cutAtEnd: text may end inside a character (the rest is still to come).
bool ValidUtf8(std::string_view text, bool cutAtEnd = false)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80)
            continue;
        const std::size_t length = Utf8Length(text.substr(i));
        if (length == 0 || (i + length > text.size() && !cutAtEnd))
            return false;
        i += length - 1;
    }
    return true;
}

std::string_view PrefixOf(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

}  // namespace

bool MarkupJudge::Declared(std::string_view prefix) const
{
    if (prefix.empty() || prefix == "xml" || prefix == "xmlns")
        return true;
    // The prefixes Office declares for its own namespaces: a part may
    // declare one on an element whose start was lost, and its children are
    // no noise for that.
    static const char* const office[] = {"w",   "r",   "wp",   "a",   "pic", "mc",   "v",    "o",   "w10",
                                         "w14", "w15", "w16se", "wps", "wpg", "wpc", "wpi", "wne", "wp14",
                                         "a14", "m",   "c",    "dgm", "ve",  "sl",  "cx",  "aink", "am3d"};
    for (const char* known : office)
        if (prefix == known)
            return true;
    for (std::size_t at = m_prefixes.find(prefix); at != std::string::npos; at = m_prefixes.find(prefix, at + 1)) {
        const std::size_t end = at + prefix.size();
        if ((at == 0 || m_prefixes[at - 1] == ' ') && (end == m_prefixes.size() || m_prefixes[end] == ' '))
            return true;
    }
    return false;
}

// tag is the text between '<' and '>'.
bool MarkupJudge::TagReads(std::string_view tag)
{
    if (tag.empty())
        return false;
    if (tag[0] == '?' || tag[0] == '!')
        return true;  // declarations and comments are not judged
    std::size_t k = tag[0] == '/' ? 1 : 0;
    const bool end = k == 1;
    if (k >= tag.size() || !NameStart(tag[k]))
        return false;
    const std::size_t nameStart = k;
    while (k < tag.size() && NameChar(tag[k]))
        ++k;
    const std::string_view name = tag.substr(nameStart, k - nameStart);
    std::vector<std::string> declaredHere;
    std::vector<std::string_view> attributePrefixes;
    for (;;) {
        const std::size_t before = k;
        while (k < tag.size() && Space(tag[k]))
            ++k;
        if (k == tag.size())
            break;
        if (!end && tag[k] == '/' && k + 1 == tag.size())
            break;
        if (end || k == before || !NameStart(tag[k]))
            return false;
        const std::size_t keyStart = k;
        while (k < tag.size() && NameChar(tag[k]))
            ++k;
        const std::string_view key = tag.substr(keyStart, k - keyStart);
        while (k < tag.size() && Space(tag[k]))
            ++k;
        if (k == tag.size() || tag[k] != '=')
            return false;
        ++k;
        while (k < tag.size() && Space(tag[k]))
            ++k;
        if (k == tag.size() || (tag[k] != '"' && tag[k] != '\''))
            return false;
        const char quote = tag[k++];
        const auto close = tag.find(quote, k);
        if (close == std::string_view::npos)
            return false;
        if ((key == "xmlns" || key.starts_with("xmlns:")) && NearlyAKnownNamespace(tag.substr(k, close - k)))
            return false;
        if (key.starts_with("xmlns:"))
            declaredHere.emplace_back(key.substr(6));
        else
            attributePrefixes.push_back(PrefixOf(key));
        k = close + 1;
    }
    for (auto& p : declaredHere)
        if (!Declared(p))
            m_prefixes.append(m_prefixes.empty() ? "" : " ").append(p);
    if (!Declared(PrefixOf(name)))
        return false;
    return std::all_of(attributePrefixes.begin(), attributePrefixes.end(),
                       [&](std::string_view p) { return Declared(p); });
}

std::size_t MarkupJudge::FirstNoise(std::string_view block)
{
    // Offsets count in block; the carried tag start lies before it.
    if (m_carry.empty()) {
        TextFinders finders(block);
        return Judge(block, 0, 0, finders);
    }
    const std::size_t carried = m_carry.size();
    std::string text = std::move(m_carry);
    m_carry.clear();
    text.append(block);
    TextFinders finders(text);
    return Judge(text, 0, carried, finders);
}

std::size_t MarkupJudge::FirstNoiseIn(std::string_view text, std::size_t from, TextFinders& finders)
{
    m_carry.clear();
    return Judge(text, from, 0, finders);
}

std::size_t MarkupJudge::Judge(std::string_view text, std::size_t from, std::size_t carried, TextFinders& finders)
{
    // Offsets are given from `from` on; the carried tag start lies before it.
    auto inBlock = [&](std::size_t at) { return at < from + carried ? std::size_t{0} : at - from - carried; };
    m_noiseWasTag = false;
    auto badTag = [&](std::size_t at) {
        m_noiseWasTag = true;
        return inBlock(at);
    };
    // What is left unjudged at the end is carried into the next block: a
    // tag start no longer than a tag may be; a longer one is noise.
    auto carry = [&](std::size_t at) {
        if (text.size() - at > kLongestCarry)
            return inBlock(at);
        m_carry.assign(text.substr(at));
        return kClean;
    };

    std::size_t run = 0;
    std::size_t i = from;
    // The rest of a character the previous block ended in.
    for (; m_utf8Pending > 0 && carried == 0 && i < text.size(); ++i, --m_utf8Pending) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 || c > 0xBF) {
            m_utf8Pending = 0;
            return inBlock(i);
        }
    }
    m_utf8Pending = 0;
    std::size_t counted = i;
    for (; i < text.size(); ++i) {
        if (i - counted >= WorkBudget::kPollBytes) {
            if (!Spend(m_budget, i - counted))
                return kClean;
            counted = i;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (text[i] == kLostByte) {
            run = 0;  // copied from the stretch that was lost: not noise
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return inBlock(i);
        if (c >= 0x80 && m_checkCharacters) {
            // Office writes its parts in UTF-8; a byte that cannot stand
            // where it stands is the decoder's, not the writer's.
            const std::size_t length = Utf8Length(text.substr(i));
            if (length == 0)
                return inBlock(i);
            run = 0;
            if (i + length > text.size()) {
                m_utf8Pending = i + length - text.size();
                return kClean;
            }
            i += length - 1;
            continue;
        }
        run = i > from && text[i] == text[i - 1] && !Filler(text[i]) ? run + 1 : 1;
        if (run >= kLongestRun)
            return inBlock(i + 1 - run);
        if (text[i] == '>' )
            continue;
        if (text[i] != '<')
            continue;
        const auto gt = finders.gt.From(i + 1);
        const auto nextLt = finders.lt.From(i + 1);
        if (gt == std::string_view::npos) {
            if (nextLt != std::string_view::npos) {
                if (finders.lost.From(i) >= nextLt)
                    return inBlock(i);  // a tag that never ends
                i = nextLt - 1;
                run = 0;
                continue;
            }
            // Judged whole with the next block; bytes no character has
            // are noise already.
            if (m_checkCharacters && !ValidUtf8(text.substr(i), /*cutAtEnd=*/true))
                return badTag(i);
            return carry(i);
        }
        if (nextLt < gt) {
            // A tag whose end was lost is no noise; one that never ends is.
            if (finders.lost.From(i) >= nextLt)
                return badTag(i);
            i = nextLt - 1;
            run = 0;
            continue;
        }
        const std::string_view inner = text.substr(i + 1, gt - i - 1);
        // Comments and processing instructions may hold '>' : skip them whole.
        if (inner.starts_with("!--")) {
            const auto close = finders.commentEnd.From(i + 4);
            if (close == std::string_view::npos)
                return carry(i);
            i = close + 2;
            run = 0;
            continue;
        }
        // A tag partly lost cannot be judged; the repair drops it.
        if (finders.lost.From(i + 1) >= gt && ((m_checkCharacters && !ValidUtf8(inner)) || !TagReads(inner)))
            return badTag(i);
        i = gt;
        run = 0;
    }
    return kClean;
}

std::size_t MarkupJudge::CleanRestart(std::string_view text, std::size_t from)
{
    TextFinders finders(text);
    return CleanRestart(text, from, finders);
}

std::size_t MarkupJudge::CleanRestart(std::string_view text, std::size_t from, TextFinders& finders)
{
    for (std::size_t p = finders.lt.From(from); p != std::string_view::npos; p = finders.lt.From(p + 1)) {
        std::size_t q = p;
        int good = 0;
        bool bad = false;
        while (good < kCleanRun && q != std::string_view::npos) {
            const auto gt = finders.gt.From(q + 1);
            const auto lt = finders.lt.From(q + 1);
            if (gt == std::string_view::npos || lt < gt) {
                bad = gt != std::string_view::npos;
                break;
            }
            const std::string_view inner = text.substr(q + 1, gt - q - 1);
            if (finders.lost.From(q + 1) < gt || !TagReads(inner)) {
                bad = true;
                break;
            }
            // the text up to the next tag holds no control character
            const std::string_view between = text.substr(gt + 1, lt == std::string_view::npos ? 0 : lt - gt - 1);
            if (std::any_of(between.begin(), between.end(), [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
                })) {
                bad = true;
                break;
            }
            ++good;
            q = lt;
        }
        if (!bad)
            return p;
    }
    return text.size();
}

bool MarkupJudge::Plausible(std::string_view block)
{
    std::size_t known = 0, printable = 0, markup = 0;
    for (char ch : block) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == kLostByte)
            continue;
        ++known;
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' || c >= 0x80)
            ++printable;
        markup += c == '<';
    }
    // A block that copies much from the lost stretch keeps few bytes of
    // its own; those must still read as text.
    if (known == 0 || printable * 100 < known * 97 || (known >= 2048 && markup == 0 && known * 2 > block.size()))
        return false;
    const std::string carry = std::move(m_carry);
    m_carry.clear();
    const auto lt = block.find('<');
    const bool clean = lt == std::string_view::npos || FirstNoise(block.substr(lt)) == kClean;
    m_carry = clean ? std::string() : carry;
    return clean;
}

std::string ExciseNoise(std::string_view text, WorkBudget* budget)
{
    MarkupJudge judge(/*checkCharacters=*/false);
    judge.CountOn(budget);
    // One set of finders for the whole text: the judge goes through it
    // front to back, and no byte is searched again for every stretch of
    // noise (which made this quadratic in the part).
    TextFinders finders(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t noise = judge.FirstNoiseIn(text, pos, finders);
        if (noise == MarkupJudge::kClean) {
            out.append(text.substr(pos));
            break;
        }
        const std::size_t at = pos + noise;
        out.append(text.substr(pos, at - pos));
        const std::size_t before = pos;
        if (judge.NoiseWasTag()) {
            // A tag that does not read goes alone, with any markup debris
            // right behind it ("6/w:rPr>"); the words after it stay.
            // (text[at] is the tag's '<': the searches go on from after it.)
            const auto gt = finders.gt.From(at + 1);
            const auto lt = finders.lt.From(at + 1);
            std::size_t end = gt != std::string_view::npos && (lt == std::string_view::npos || gt < lt)
                                  ? gt + 1
                                  : (lt == std::string_view::npos ? text.size() : lt);
            const auto next = finders.lt.From(end);
            const std::string_view following = text.substr(end, next == std::string_view::npos ? std::string_view::npos
                                                                                                 : next - end);
            const auto debris = following.rfind('>');
            if (debris != std::string_view::npos)
                end += debris + 1;
            pos = end;
        } else {
            // Bytes no text holds: everything up to where markup reads
            // again goes, from the last complete tag before them.
            const auto gt = out.rfind('>');
            const auto mark = out.rfind(kLostByte);
            const std::size_t keep = gt == std::string::npos ? 0 : gt + 1;
            if (mark == std::string::npos || mark < keep)
                out.resize(keep);
            out.push_back(kLostByte);
            judge.Resumed();
            pos = judge.CleanRestart(text, at + 1, finders);
        }
        if (!Spend(budget, pos - before + 1))
            return out;
    }
    return out;
}

}  // namespace docx
