#include "docxengine/MarkupJudge.h"

#include <algorithm>

#include "docxengine/InflateSalvage.h"

namespace docx {

namespace {

// A byte repeated this often in a row is noise: a zeroed stretch decodes
// into one symbol over and over.
constexpr std::size_t kLongestRun = 256;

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
    return std::find(m_prefixes.begin(), m_prefixes.end(), prefix) != m_prefixes.end();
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
        if (key.starts_with("xmlns:"))
            declaredHere.emplace_back(key.substr(6));
        else
            attributePrefixes.push_back(PrefixOf(key));
        k = close + 1;
    }
    for (auto& p : declaredHere)
        if (!Declared(p))
            m_prefixes.push_back(std::move(p));
    if (!Declared(PrefixOf(name)))
        return false;
    return std::all_of(attributePrefixes.begin(), attributePrefixes.end(),
                       [&](std::string_view p) { return Declared(p); });
}

std::size_t MarkupJudge::FirstNoise(std::string_view block)
{
    // Offsets count in block; the carried tag start lies before it.
    const std::size_t carried = m_carry.size();
    std::string text = std::move(m_carry);
    m_carry.clear();
    text.append(block);
    auto inBlock = [&](std::size_t at) { return at < carried ? std::size_t{0} : at - carried; };
    m_noiseWasTag = false;
    auto badTag = [&](std::size_t at) {
        m_noiseWasTag = true;
        return inBlock(at);
    };

    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (text[i] == kLostByte) {
            run = 0;  // copied from the stretch that was lost: not noise
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return inBlock(i);
        run = i > 0 && text[i] == text[i - 1] && !Filler(text[i]) ? run + 1 : 1;
        if (run >= kLongestRun)
            return inBlock(i + 1 - run);
        if (text[i] == '>' )
            continue;
        if (text[i] != '<')
            continue;
        const auto gt = text.find('>', i + 1);
        const auto nextLt = text.find('<', i + 1);
        if (gt == std::string::npos) {
            if (nextLt != std::string::npos) {
                if (std::string_view(text).substr(i, nextLt - i).find(kLostByte) == std::string_view::npos)
                    return inBlock(i);  // a tag that never ends
                i = nextLt - 1;
                run = 0;
                continue;
            }
            m_carry = text.substr(i);  // judged with the next block
            if (m_carry.size() > 4096)
                return inBlock(i);
            return kClean;
        }
        if (nextLt < gt) {
            // A tag whose end was lost is no noise; one that never ends is.
            if (std::string_view(text).substr(i, nextLt - i).find(kLostByte) == std::string_view::npos)
                return badTag(i);
            i = nextLt - 1;
            run = 0;
            continue;
        }
        const std::string_view inner = std::string_view(text).substr(i + 1, gt - i - 1);
        // Comments and processing instructions may hold '>' : skip them whole.
        if (inner.starts_with("!--")) {
            const auto close = text.find("-->", i + 4);
            if (close == std::string::npos) {
                m_carry = text.substr(i);
                return m_carry.size() > 4096 ? inBlock(i) : kClean;
            }
            i = close + 2;
            run = 0;
            continue;
        }
        // A tag partly lost cannot be judged; the repair drops it.
        if (inner.find(kLostByte) == std::string_view::npos && !TagReads(inner))
            return badTag(i);
        i = gt;
        run = 0;
    }
    return kClean;
}

std::size_t MarkupJudge::CleanRestart(std::string_view text, std::size_t from)
{
    for (std::size_t p = text.find('<', from); p != std::string_view::npos; p = text.find('<', p + 1)) {
        std::size_t q = p;
        int good = 0;
        bool bad = false;
        while (good < kCleanRun && q != std::string_view::npos) {
            const auto gt = text.find('>', q + 1);
            const auto lt = text.find('<', q + 1);
            if (gt == std::string_view::npos || lt < gt) {
                bad = gt != std::string_view::npos;
                break;
            }
            const std::string_view inner = text.substr(q + 1, gt - q - 1);
            if (inner.find(kLostByte) != std::string_view::npos || !TagReads(inner)) {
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

std::string ExciseNoise(std::string_view text)
{
    MarkupJudge judge;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t noise = judge.FirstNoise(text.substr(pos));
        if (noise == MarkupJudge::kClean) {
            out.append(text.substr(pos));
            break;
        }
        const std::size_t at = pos + noise;
        out.append(text.substr(pos, at - pos));
        if (judge.NoiseWasTag()) {
            // A tag that does not read goes alone, with any markup debris
            // right behind it ("6/w:rPr>"); the words after it stay.
            const auto gt = text.find('>', at);
            const auto lt = text.find('<', at + 1);
            std::size_t end = gt != std::string_view::npos && (lt == std::string_view::npos || gt < lt)
                                  ? gt + 1
                                  : (lt == std::string_view::npos ? text.size() : lt);
            const auto next = text.find('<', end);
            const std::string_view following = text.substr(end, next == std::string_view::npos ? std::string_view::npos
                                                                                                 : next - end);
            const auto debris = following.rfind('>');
            if (debris != std::string_view::npos)
                end += debris + 1;
            pos = end;
            continue;
        }
        // Bytes no text holds: everything up to where markup reads again
        // goes, from the last complete tag before them.
        const auto gt = out.rfind('>');
        const auto mark = out.rfind(kLostByte);
        const std::size_t keep = gt == std::string::npos ? 0 : gt + 1;
        if (mark == std::string::npos || mark < keep)
            out.resize(keep);
        out.push_back(kLostByte);
        judge.Resumed();
        pos = judge.CleanRestart(text, at + 1);
    }
    return out;
}

}  // namespace docx
