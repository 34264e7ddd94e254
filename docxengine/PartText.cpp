/*
 * Turns WordprocessingML into the plain text a reader sees, by two routes: TextOfPart walks a
 * parsed libxml2 tree, while TextOfFragment and FragmentHoldsObjects scan raw bytes that may be
 * cut anywhere, tag by tag, through WalkFragment. Both routes keep w:t text, turn tabs into '\t'
 * and breaks into spaces, and leave out deleted text, field instructions and mc:Fallback copies.
 * The tree walk fills a PartText with one UTF-8 string per paragraph and flags tables, drawings
 * and objects. JoinedText then turns those paragraphs into UTF-16 text, and ReadableWords turns
 * such text into a word bag.
 */
#include "docxengine/PartText.h"

#include <cstdlib>

#include "docxengine/XmlDoc.h"
#include "word/Utf16Text.h"

namespace docx {

namespace {

// Deeper nesting is passed over: the parser's own limit keeps parts within
// it, and the walk must not outgrow the stack on a part built to be deep.
constexpr int kDeepestWalk = 512;

// Only these four local names count as objects. Collect never descends into delText, instrText or
// Fallback, so an object inside them never reaches this test.
bool IsObject(const xmlNode* node)
{
    return IsElement(node, "tbl") || IsElement(node, "drawing") || IsElement(node, "pict") ||
           IsElement(node, "object");
}

// Appends the text of node's subtree to text; a nested paragraph is a
// paragraph of its own.
void Collect(const xmlNode* node, std::string& text, PartText& part, int depth)
{
    // Past the limit the whole subtree is dropped, both its text and any objects in it.
    if (depth > kDeepestWalk)
        return;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (IsObject(child))
            part.holdsObjects = true;
        // A paragraph gets its own buffer and is pushed only once its subtree has been walked. A
        // paragraph nested in a text box or cell therefore lands in paragraphs before the one that
        // encloses it, and the outer paragraph's text around it stays in one string.
        if (IsElement(child, "p")) {
            std::string inner;
            Collect(child, inner, part, depth + 1);
            part.paragraphs.push_back(std::move(inner));
        } else if (IsElement(child, "t")) {
            // xmlNodeGetContent gathers the text of the whole w:t subtree as a new UTF-8 string
            // that the caller owns, hence the xmlFree.
            xmlChar* content = xmlNodeGetContent(child);
            if (content)
                text += reinterpret_cast<const char*>(content);
            xmlFree(content);
        } else if (IsElement(child, "tab")) {
            text.push_back('\t');
        } else if (IsElement(child, "br") || IsElement(child, "cr")) {
            text.push_back(' ');
        } else if (!IsElement(child, "delText") && !IsElement(child, "instrText") && !IsElement(child, "Fallback")) {
            Collect(child, text, part, depth + 1);
        }
    }
}

void AppendUtf8(std::string& out, unsigned long c)
{
    // Zero and values past the Unicode range append nothing. Zero is also what strtoul returns for
    // a numeric reference with no readable digits, so such a reference vanishes.
    if (c == 0 || c > 0x10FFFF)
        return;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Character data with its references read.
void AppendCharacterData(std::string& out, std::string_view data)
{
    static const std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '&') {
            out.push_back(data[i]);
            continue;
        }
        const auto semicolon = data.find(';', i + 1);
        // A '&' with no ';' within the next 12 bytes becomes a space. Scanning resumes right after
        // it, so the bytes that follow are still kept as text.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out.push_back(' ');
            continue;
        }
        const std::string_view name = data.substr(i + 1, semicolon - i - 1);
        bool known = false;
        for (const auto& [entity, c] : kNamed)
            if (name == entity) {
                out.push_back(c);
                known = true;
            }
        // For "#x41" the digits "41" are read in base 16 and append 'A'; "#65" gives the same in
        // base 10. An unknown name such as "copy" becomes a single space.
        if (!known && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            AppendUtf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
        } else if (!known) {
            out.push_back(' ');
        }
        // The loop's ++i then steps past the ';'.
        i = semicolon;
    }
}

// Cuts the tag text at the first whitespace or '/', then drops any prefix. For example, "w:t
// xml:space=..." gives "t" and "w:br/" gives "br".
std::string_view LocalName(std::string_view tag)
{
    std::size_t end = 0;
    while (end < tag.size() && tag[end] != ' ' && tag[end] != '/' && tag[end] != '\t' && tag[end] != '\r' &&
           tag[end] != '\n')
        ++end;
    const std::string_view name = tag.substr(0, end);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

const char* StoryName(PartStory story)
{
    switch (story) {
    case PartStory::Main: return "main text";
    case PartStory::HeadersAndFooters: return "headers and footers";
    case PartStory::Footnotes: return "footnotes";
    case PartStory::Endnotes: return "endnotes";
    case PartStory::Comments: return "comments";
    case PartStory::Glossary: return "placeholder texts";
    case PartStory::None: break;
    }
    // None yields an empty name.
    return "";
}

PartStory StoryOfRoot(std::string_view localName)
{
    if (localName == "document")
        return PartStory::Main;
    if (localName == "hdr" || localName == "ftr")
        return PartStory::HeadersAndFooters;
    if (localName == "footnotes")
        return PartStory::Footnotes;
    if (localName == "endnotes")
        return PartStory::Endnotes;
    if (localName == "comments")
        return PartStory::Comments;
    if (localName == "glossaryDocument")
        return PartStory::Glossary;
    return PartStory::None;
}

PartText TextOfPart(const xmlDoc* doc)
{
    PartText part;
    // A null document, or one without a root, gives an empty PartText whose story is None.
    const xmlNode* root = doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
    if (!root)
        return part;
    // libxml2 keeps an element's prefix apart from its name, so root->name is already the local
    // name that StoryOfRoot compares.
    part.story = StoryOfRoot(reinterpret_cast<const char*>(root->name));
    std::string loose;
    Collect(root, loose, part, 0);
    // Text found outside every w:p, such as runs directly under the root, is kept as one last
    // paragraph.
    if (!loose.empty())
        part.paragraphs.push_back(std::move(loose));
    return part;
}

namespace {

// Walks the tags of bytes that need not be well-formed, outside the
// fallback copies: visit(localName, closing, empty, textAfter) for each,
// textAfter the character data up to the next tag.
template <typename Visit>
void WalkFragment(std::string_view bytes, Visit visit)
{
    std::size_t fallback = 0;  // open mc:Fallback elements
    std::size_t at = bytes.find('<');
    while (at != std::string_view::npos) {
        const auto gt = bytes.find('>', at + 1);
        if (gt == std::string_view::npos)
            return;
        const std::string_view tag = bytes.substr(at + 1, gt - at - 1);
        const auto next = bytes.find('<', gt + 1);
        // The text runs from just after '>' up to the next '<', or to the end of the bytes when no
        // tag follows.
        const std::string_view text =
            bytes.substr(gt + 1, next == std::string_view::npos ? std::string_view::npos : next - gt - 1);
        at = next;
        // Tags starting with '?' or '!' (declarations, instructions, comments, CDATA openings) are
        // never visited.
        if (tag.empty() || tag[0] == '?' || tag[0] == '!')
            continue;
        const bool closing = tag[0] == '/';
        // A tag ending in '/' opens nothing, so an empty Fallback leaves the count alone.
        const bool empty = tag.back() == '/';
        const std::string_view name = LocalName(closing ? tag.substr(1) : tag);
        // A closing Fallback with none open, as where the fragment was cut inside one, is ignored;
        // the text before it has already been visited.
        if (name == "Fallback") {
            if (closing && fallback > 0)
                --fallback;
            else if (!closing && !empty)
                ++fallback;
            continue;
        }
        if (fallback == 0)
            visit(name, closing, empty, text);
    }
}

}  // namespace

std::u16string TextOfFragment(std::string_view bytes)
{
    std::string text;
    WalkFragment(bytes, [&](std::string_view name, bool closing, bool empty, std::string_view after) {
        // Only a non-empty w:t start tag contributes the character data after it. A tab or break
        // counts whether it is written empty or as a start tag. Only a w:p end tag gives '\r', so
        // an empty <w:p/> adds no mark.
        if (name == "t" && !closing && !empty)
            AppendCharacterData(text, after);
        else if (!closing && name == "tab")
            text.push_back('\t');
        else if (!closing && (name == "br" || name == "cr"))
            text.push_back(' ');
        else if (closing && name == "p")
            text.push_back('\r');
    });
    return word::Utf16FromUtf8(text);
}

bool FragmentHoldsObjects(std::string_view bytes)
{
    bool holds = false;
    WalkFragment(bytes, [&](std::string_view name, bool closing, bool, std::string_view) {
        // Any start or empty tag with one of the four object names sets the flag, and it then
        // stays set; end tags alone never set it.
        holds = holds || (!closing && (name == "tbl" || name == "drawing" || name == "pict" || name == "object"));
    });
    return holds;
}

words::WordBag ReadableWords(std::u16string_view text)
{
    static constexpr std::u16string_view kSpaces = u" \t\r\n\v\f";
    words::WordBag bag;
    std::size_t start = 0;
    // Each whitespace character ends a run. In "ab  cd" the runs are "ab", an empty one that is
    // skipped, and "cd". A run of 257 or more characters is dropped whole.
    while (start < text.size()) {
        const auto space = text.find_first_of(kSpaces, start);
        const std::size_t end = space == std::u16string_view::npos ? text.size() : space;
        if (end > start && end - start <= kLongestRun)
            bag.Add(text.substr(start, end - start));
        // After the last run, end + 1 exceeds text.size(), which ends the loop.
        start = end + 1;
    }
    return bag;
}

std::u16string JoinedText(const std::vector<std::string>& paragraphs)
{
    std::u16string text;
    // Every paragraph, the last one included, is followed by '\r'; an empty vector gives an empty
    // string.
    for (const auto& paragraph : paragraphs) {
        text += word::Utf16FromUtf8(paragraph);
        text += u'\r';
    }
    return text;
}

}  // namespace docx
