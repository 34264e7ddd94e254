#include "docxengine/XmlRepair.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>

#include "docxengine/InflateSalvage.h"
#include "docxengine/MarkupJudge.h"
#include "docxengine/WorkBudget.h"
#include "docxengine/XmlDoc.h"

namespace docx {

namespace {

bool AllowedInXml(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the valid UTF-8 sequence at s[i] and its code point; 0 when
// the bytes there are not one.
std::size_t Utf8At(std::string_view s, std::size_t i, std::uint32_t& c)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3Fu);
    }
    return c < min ? 0 : n;  // overlong forms are not UTF-8
}

bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.' || u >= 0x80;
}

bool IsNameStart(char c)
{
    return IsNameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

// True when text[at] ('&') starts a reference XML knows without a document
// type: one of the five named ones or a character reference.
bool ReferenceAt(std::string_view text, std::size_t at)
{
    // Only the next few bytes: a text full of '&' without a ';' must not be
    // searched to its end for every one of them.
    const auto semicolon = text.substr(at, 11).find(';');
    if (semicolon == std::string_view::npos)
        return false;
    const std::string_view body = text.substr(at + 1, semicolon - 1);
    if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
        return true;
    if (body.size() < 2 || body[0] != '#')
        return false;
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7)
        return false;
    std::uint32_t code = 0;
    for (char c : digits) {
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
        if (d < 0)
            return false;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    return AllowedInXml(code);
}

// A stretch between lost marks, cut back to its last complete markup and,
// unless it starts the part, moved on to its first tag.
std::string_view Trimmed(std::string_view stretch, bool startsThePart)
{
    if (!startsThePart) {
        const auto lt = stretch.find('<');
        stretch = lt == std::string_view::npos ? std::string_view() : stretch.substr(lt);
    }
    const auto lastLt = stretch.rfind('<');
    const auto lastGt = stretch.rfind('>');
    if (lastLt != std::string_view::npos && (lastGt == std::string_view::npos || lastGt < lastLt))
        stretch = stretch.substr(0, lastLt);
    return stretch;
}

// The element rules that keep a table readable when a seam joins text from
// two places: a cell belongs in a row, a row in a table.
const char* RequiredParent(std::string_view name)
{
    if (name == "w:tc")
        return "w:tr";
    if (name == "w:tr")
        return "w:tbl";
    return nullptr;
}

class TagBalancer {
public:
    explicit TagBalancer(WorkBudget* budget) : m_budget(budget) {}

    // False when the budget stopped the work.
    bool Feed(std::string_view text)
    {
        std::size_t i = 0;
        std::size_t counted = 0;
        while (i < text.size()) {
            if (i - counted >= WorkBudget::kPollBytes) {
                if (!Spend(m_budget, i - counted))
                    return false;
                counted = i;
            }
            if (text[i] != '<') {
                const auto lt = text.find('<', i);
                const auto end = lt == std::string_view::npos ? text.size() : lt;
                if (!m_open.empty())
                    AppendText(text.substr(i, end - i));
                i = end;
                continue;
            }
            const std::size_t next = Markup(text, i);
            if (next == std::string_view::npos)
                break;  // an unfinished tag ends the stretch
            i = next;
        }
        return Spend(m_budget, text.size() - counted);
    }

    std::string Finish()
    {
        while (!m_open.empty()) {
            Close(m_open.back());
            PopOpen();
        }
        return std::move(m_out);
    }

private:
    // Handles the markup at text[i] (a '<'); the position after it, or npos
    // when it does not end.
    std::size_t Markup(std::string_view text, std::size_t i)
    {
        const std::string_view rest = text.substr(i);
        auto keepUntil = [&](std::string_view terminator, bool keep) {
            const auto end = rest.find(terminator);
            if (end == std::string_view::npos)
                return std::string_view::npos;
            if (keep && !m_rootClosed)
                m_out.append(rest.substr(0, end + terminator.size()));
            return i + end + terminator.size();
        };
        if (rest.starts_with("<?"))
            return keepUntil("?>", m_out.empty());  // the declaration; no instruction elsewhere is wanted
        if (rest.starts_with("<!--"))
            return keepUntil("-->", !m_open.empty() || m_out.empty() || !m_rootClosed);
        if (rest.starts_with("<![CDATA["))
            return keepUntil("]]>", !m_open.empty());
        if (rest.starts_with("<!"))
            return keepUntil(">", false);  // a document type: never wanted here
        if (rest.starts_with("</"))
            return EndTag(rest, i);
        return StartTag(rest, i);
    }

    std::size_t EndTag(std::string_view rest, std::size_t i)
    {
        const auto gt = rest.find('>');
        if (gt == std::string_view::npos)
            return std::string_view::npos;
        std::size_t n = 2;
        while (n < gt && IsNameChar(rest[n]))
            ++n;
        const std::string name(rest.substr(2, n - 2));
        const std::size_t after = i + gt + 1;
        if (name.empty())
            return after;
        // The root and a document's body close at the end, whatever comes
        // before: an end tag of theirs in noise would otherwise shut out
        // every paragraph behind it.
        if ((!m_open.empty() && m_open.front() == name) || (m_open.size() > 1 && m_open[1] == name && name == "w:body"))
            return after;
        if (!m_open.empty() && m_open.back() == name) {
            Close(name);
            PopOpen();
            if (m_open.empty())
                m_rootClosed = true;
            return after;
        }
        auto passed = m_passedOver.find(name);
        if (passed != m_passedOver.end() && passed->second > 0) {
            --passed->second;  // the end of a start tag that was passed over
            return after;
        }
        for (std::size_t k = m_open.size(); k-- > 0;) {
            if (m_open[k] != name)
                continue;
            while (m_open.size() > k) {
                Close(m_open.back());
                PopOpen();
            }
            if (m_open.empty())
                m_rootClosed = true;
            return after;
        }
        return after;  // nothing open by that name: a stray end tag
    }

    std::size_t StartTag(std::string_view rest, std::size_t i)
    {
        // The tag ends at the first '>' outside a quoted attribute value.
        char quote = 0;
        std::size_t gt = std::string_view::npos;
        for (std::size_t k = 1; k < rest.size(); ++k) {
            const char c = rest[k];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return i + k;  // a tag without its end: passed over
            } else if (c == '>') {
                gt = k;
                break;
            }
        }
        if (gt == std::string_view::npos)
            return std::string_view::npos;
        const std::size_t after = i + gt + 1;
        if (rest.size() < 2 || !IsNameStart(rest[1]) || m_rootClosed)
            return after;  // not a tag, or content after the root
        std::size_t n = 1;
        while (n < gt && IsNameChar(rest[n]))
            ++n;
        const std::string name(rest.substr(1, n - 1));
        const bool empty = rest[gt - 1] == '/';
        std::vector<std::string> declared;
        auto tag = Rebuilt(name, rest.substr(n, (empty ? gt - 1 : gt) - n), empty, declared);
        if (tag && !PrefixesKnown(name, *tag, declared))
            tag.reset();
        const char* parent = RequiredParent(name);
        const bool misplaced = parent && (m_open.empty() || m_open.back() != parent);
        if (!tag || misplaced || (!empty && m_open.size() >= kMaxXmlDepth)) {
            // A tag whose attributes do not read (noise where inflating went
            // astray) is passed over like a misplaced one; its end tag then
            // closes nothing else.
            if (!empty)
                ++m_passedOver[name];
            return after;
        }
        if (m_afterSeam) {
            // The first element after a lost stretch: in a document's body,
            // anything that cannot stand there on its own goes into a
            // paragraph of its own.
            m_afterSeam = false;
            if (!m_open.empty() && m_open.back() == "w:body" && !StandsInBody(name)) {
                m_out += "<w:p>";
                m_open.push_back("w:p");
                m_declared.emplace_back();
            }
        }
        m_out += *tag;
        if (!empty) {
            m_open.push_back(name);
            m_declared.push_back(std::move(declared));
        }
        return after;
    }

    static bool StandsInBody(std::string_view name)
    {
        for (const char* element : {"w:p", "w:tbl", "w:sdt", "w:sectPr", "w:bookmarkStart", "w:bookmarkEnd",
                                    "w:customXml", "w:permStart", "w:permEnd", "w:proofErr", "w:altChunk"})
            if (name == element)
                return true;
        return false;
    }

public:
    // A stretch of the part was lost here: what follows comes from a later
    // place whose depth is unknown. Whatever was open inside the document's
    // body closes (or, in other parts, inside the root), so that later
    // text does not end up inside a text box, a field or a table cell that
    // was open before the loss; the end tags that follow and close nothing
    // any more are dropped as strays.
    void Seam()
    {
        std::size_t keep = m_open.empty() ? 0 : 1;
        for (std::size_t k = 0; k < m_open.size(); ++k)
            if (m_open[k] == "w:body")
                keep = k + 1;
        while (m_open.size() > keep) {
            Close(m_open.back());
            PopOpen();
        }
        m_passedOver.clear();
        m_afterSeam = true;
    }

private:

    static std::string_view PrefixOf(std::string_view qualified)
    {
        const auto colon = qualified.find(':');
        return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
    }

    bool Declared(std::string_view prefix, const std::vector<std::string>& own) const
    {
        if (prefix.empty() || prefix == "xml" || prefix == "xmlns")
            return true;
        if (std::find(own.begin(), own.end(), prefix) != own.end())
            return true;
        for (const auto& scope : m_declared)
            if (std::find(scope.begin(), scope.end(), prefix) != scope.end())
                return true;
        return false;
    }

    // Office parts qualify every name with a declared prefix; where
    // inflating went astray, names come out with prefixes nobody declared.
    bool PrefixesKnown(const std::string& name, const std::string& tag, const std::vector<std::string>& own) const
    {
        if (!Declared(PrefixOf(name), own))
            return false;
        // The attribute names of the rebuilt tag: each follows a space.
        for (std::size_t k = tag.find(' '); k != std::string::npos; k = tag.find(" ", k + 1)) {
            const auto eq = tag.find('=', k);
            if (eq == std::string::npos)
                break;
            if (!Declared(PrefixOf(std::string_view(tag).substr(k + 1, eq - k - 1)), own))
                return false;
            k = tag.find('"', tag.find('"', eq) + 1);  // past the value
            if (k == std::string::npos)
                break;
        }
        return true;
    }

    // The start tag written anew from its attributes (name="value" pairs,
    // each name once, values quoted with '"' and their '&' escaped where
    // they start no reference); nullopt when the attributes do not read.
    static std::optional<std::string> Rebuilt(const std::string& name, std::string_view attrs, bool empty,
                                              std::vector<std::string>& declared)
    {
        std::string tag = "<" + name;
        std::vector<std::string> seen;
        std::size_t k = 0;
        auto skipSpace = [&] {
            while (k < attrs.size() && (attrs[k] == ' ' || attrs[k] == '\t' || attrs[k] == '\r' || attrs[k] == '\n'))
                ++k;
        };
        for (;;) {
            const std::size_t before = k;
            skipSpace();
            if (k == attrs.size())
                break;
            if (k == before || !IsNameStart(attrs[k]))
                return std::nullopt;
            const std::size_t keyStart = k;
            while (k < attrs.size() && IsNameChar(attrs[k]))
                ++k;
            const std::string key(attrs.substr(keyStart, k - keyStart));
            skipSpace();
            if (k == attrs.size() || attrs[k] != '=')
                return std::nullopt;
            ++k;
            skipSpace();
            if (k == attrs.size() || (attrs[k] != '"' && attrs[k] != '\''))
                return std::nullopt;
            const char quote = attrs[k++];
            const auto close = attrs.find(quote, k);
            if (close == std::string_view::npos)
                return std::nullopt;
            const std::string_view value = attrs.substr(k, close - k);
            k = close + 1;
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
            if (key.starts_with("xmlns:"))
                declared.push_back(key.substr(6));
            tag += " " + key + "=\"";
            for (std::size_t v = 0; v < value.size(); ++v) {
                if (value[v] == '"')
                    tag += "&quot;";
                else if (value[v] == '&' && !ReferenceAt(value, v))
                    tag += "&amp;";
                else
                    tag.push_back(value[v]);
            }
            tag += '"';
        }
        tag += empty ? "/>" : ">";
        return tag;
    }

    void AppendText(std::string_view text)
    {
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '&' && !ReferenceAt(text, k))
                m_out += "&amp;";
            else
                m_out.push_back(text[k]);
        }
    }

    void PopOpen()
    {
        m_open.pop_back();
        m_declared.pop_back();
    }

    void Close(const std::string& name)
    {
        m_out += "</";
        m_out += name;
        m_out += '>';
    }

    WorkBudget* m_budget;
    std::string m_out;
    std::vector<std::string> m_open;
    std::vector<std::vector<std::string>> m_declared;  // the prefixes each open element declares
    std::map<std::string, std::size_t> m_passedOver;
    bool m_rootClosed = false;
    bool m_afterSeam = false;
};

// Parses text in pieces, each counted on the budget, so that a part of
// many megabytes does not keep a cancel waiting. Null when the budget
// stopped it, or without recover at the first error.
XmlDocPtr ParseInPieces(std::string_view text, int options, WorkBudget* budget)
{
    constexpr std::size_t kPiece = WorkBudget::kPollBytes;
    struct ContextFree {
        void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    };
    // The default handlers with a silent structured error handler: the
    // push parser reports some errors ("huge text node") past
    // XML_PARSE_NOERROR, and nothing of a part's damage belongs on the
    // user's terminal.
    xmlSAXHandler handlers;
    xmlSAXVersion(&handlers, 2);
    handlers.serror = [](void*, xmlErrorPtr) {};
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlCreatePushParserCtxt(&handlers, nullptr, nullptr, 0, "part.xml"));
    if (!context)
        return nullptr;
    xmlCtxtUseOptions(context.get(), options);
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    // Switched to UTF-8 before the first piece, the parser takes a byte
    // order mark for text in front of the declaration and the part for
    // malformed: Word's own writers put one in front of some parts.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const bool recover = (options & XML_PARSE_RECOVER) != 0;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        const int status = xmlParseChunk(context.get(), text.data() + at, static_cast<int>(n), 0);
        if ((!recover && (status != 0 || !context->wellFormed)) || !Spend(budget, n)) {
            XmlDocPtr partial(context->myDoc);
            context->myDoc = nullptr;
            return nullptr;
        }
    }
    xmlParseChunk(context.get(), nullptr, 0, 1);
    XmlDocPtr doc(context->myDoc);
    context->myDoc = nullptr;
    if (!recover && !context->wellFormed)
        return nullptr;
    return doc;
}

}  // namespace

std::string KeepXmlCharacters(std::string_view bytes, WorkBudget* budget)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    std::size_t counted = 0;
    while (i < bytes.size()) {
        if (i - counted >= WorkBudget::kPollBytes) {
            if (!Spend(budget, i - counted))
                return out;
            counted = i;
        }
        if (bytes[i] == kLostByte) {
            out.push_back(kLostByte);
            ++i;
            continue;
        }
        std::uint32_t c = 0;
        const std::size_t n = Utf8At(bytes, i, c);
        if (n == 0) {
            ++i;
            continue;
        }
        if (AllowedInXml(c))
            out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string BalanceTags(std::string_view text, WorkBudget* budget)
{
    TagBalancer balancer(budget);
    bool first = true;
    std::size_t i = 0;
    while (i <= text.size()) {
        const auto mark = text.find(kLostByte, i);
        const auto end = mark == std::string_view::npos ? text.size() : mark;
        if (!first)
            balancer.Seam();
        if ((end > i || first) && !balancer.Feed(Trimmed(text.substr(i, end - i), first)))
            break;
        first = false;
        if (mark == std::string_view::npos)
            break;
        i = mark + 1;
    }
    return balancer.Finish();
}

XmlDocPtr ParseWellFormed(std::string_view text, WorkBudget* budget)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    XmlDocPtr doc = ParseInPieces(text, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING, budget);
    if (doc && !xmlDocGetRootElement(doc.get()))
        doc.reset();
    return doc;
}

bool IsWellFormedXml(std::string_view text, WorkBudget* budget)
{
    return ParseWellFormed(text, budget) != nullptr;
}

std::optional<std::string> RepairXml(std::string_view salvaged, WorkBudget* budget)
{
    // One step after the other, each copy let go when the next is made: a
    // part of tens of megabytes is held a few times, not all at once.
    std::string balanced;
    {
        const std::string kept = KeepXmlCharacters(ExciseNoise(salvaged, budget), budget);
        balanced = BalanceTags(kept, budget);
    }
    if (balanced.empty() || balanced.size() > static_cast<std::size_t>(INT32_MAX) ||
        (budget && budget->Stopped() != WorkBudget::Stop::None))
        return std::nullopt;
    // No network, no entity expansion, no messages on stderr; libxml2's
    // default depth limit stays in force (no XML_PARSE_HUGE).
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const XmlDocPtr doc = ParseInPieces(balanced, options, budget);
    std::string().swap(balanced);
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return std::nullopt;
    // A damaged declaration may name a version no parser accepts ("0.0");
    // libxml2 recovers past it but would write it back as it stands.
    if (doc->version)
        xmlFree(const_cast<xmlChar*>(doc->version));
    doc->version = xmlStrdup(reinterpret_cast<const xmlChar*>("1.0"));
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &dumped, &size, "UTF-8");
    if (!dumped)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(size));
    xmlFree(dumped);
    return result;
}

}  // namespace docx
