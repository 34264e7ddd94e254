/*
 * Reads a WordprocessingML package into a fake document model as if its content were typed.
 * ReadPackageInto unzips the file into a map from part names to contents and hands it to Reader,
 * whose constructor first maps relationship ids to part names so pictures can find their media.
 * Read then walks the body's paragraphs and tables in order, calling TypeText, AddTable,
 * MoveRight, MoveDown and AddPicture on the model. Every element lookup compares local names only,
 * so namespace prefixes don't matter.
 */
#include "fakes/FakePackageReader.h"

#include "docxengine/PackageParts.h"
#include "word/Utf16Text.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace fakeword {

namespace {

struct XmlFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlFree>;

// Network access is off and libxml2's error and warning output is silenced; malformed XML gives a
// null document, which the callers treat as a missing part.
XmlDoc Parse(const std::string& xml)
{
    return XmlDoc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool Is(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::string Attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

class Reader {
public:
    Reader(FakeDocumentModel& model, std::map<std::string, std::string> parts, std::filesystem::path file)
        : m_model(model), m_parts(std::move(parts)), m_file(std::move(file))
    {
        // Each Relationship's Target is taken relative to the word folder, e.g. Id "rId5" with
        // Target "media/image1.png" maps to "word/media/image1.png"; without this part the map
        // stays empty and every picture is skipped.
        if (const auto rels = m_parts.find("word/_rels/document.xml.rels"); rels != m_parts.end())
            if (const auto doc = Parse(rels->second))
                for (const xmlNode* r = xmlDocGetRootElement(doc.get())->children; r; r = r->next)
                    if (Is(r, "Relationship"))
                        m_targets[Attribute(r, "Id")] = "word/" + Attribute(r, "Target");
    }

    bool Read()
    {
        const auto main = m_parts.find("word/document.xml");
        const XmlDoc doc = main == m_parts.end() ? nullptr : Parse(main->second);
        if (!doc)
            return false;
        const xmlNode* body = nullptr;
        for (const xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next)
            if (Is(n, "body"))
                body = n;
        if (!body)
            return false;
        bool first = true;       // joins the text at the insertion point
        bool behindText = false;  // a paragraph stands in front: the next one starts anew
        for (const xmlNode* block = body->children; block; block = block->next) {
            if (Is(block, "p")) {
                const bool breaksPage = BreaksPage(block);
                // Trace for a body of paragraph, table, paragraph: the first paragraph is typed
                // with no separator, a "\r" ends it before the table, and the last paragraph
                // follows the table with none, so it stays open at the insertion point; a
                // pageBreakBefore paragraph gets 0x0C in place of "\r", but nothing when it comes
                // first.
                if (!first && (behindText || breaksPage))
                    m_model.TypeText(breaksPage ? u"\x0C" : u"\r");
                ReadRuns(block);
                behindText = true;
                first = false;
            } else if (Is(block, "tbl")) {
                if (behindText)
                    m_model.TypeText(u"\r");
                ReadTable(block);
                behindText = false;
                first = false;
            }
        }
        return true;
    }

private:
    static bool BreaksPage(const xmlNode* paragraph)
    {
        for (const xmlNode* n = paragraph->children; n; n = n->next)
            if (Is(n, "pPr"))
                for (const xmlNode* p = n->children; p; p = p->next)
                    if (Is(p, "pageBreakBefore"))
                        return true;
        return false;
    }

    // Descends into every element except paragraph and run properties, so text, tabs, breaks and
    // pictures are found inside runs, hyperlinks or drawing wrappers at any depth; every br
    // becomes 0x0B whatever its attributes.
    void ReadRuns(const xmlNode* node)
    {
        for (const xmlNode* n = node->children; n; n = n->next) {
            if (Is(n, "t")) {
                xmlChar* text = xmlNodeGetContent(n);
                m_model.TypeText(word::Utf16FromUtf8(reinterpret_cast<const char*>(text)));
                xmlFree(text);
            } else if (Is(n, "tab")) {
                m_model.TypeText(u"\t");
            } else if (Is(n, "br")) {
                m_model.TypeText(u"\x0B");
            } else if (Is(n, "blip")) {
                Picture(n);
            } else if (n->type == XML_ELEMENT_NODE && !Is(n, "pPr") && !Is(n, "rPr")) {
                ReadRuns(n);
            }
        }
    }

    void Picture(const xmlNode* blip)
    {
        const xmlChar* id = nullptr;
        // The attribute is matched by its local name, so the embed reference is found whatever
        // namespace prefix it carries.
        for (const xmlAttr* a = blip->properties; a; a = a->next)
            if (xmlStrcmp(a->name, BAD_CAST "embed") == 0 && a->children)
                id = a->children->content;
        const auto target = id ? m_targets.find(reinterpret_cast<const char*>(id)) : m_targets.end();
        const auto part = target == m_targets.end() ? m_parts.end() : m_parts.find(target->second);
        // A blip with no embed id, an id with no relationship, or a target part missing from the
        // package adds neither a picture nor any text.
        if (part == m_parts.end())
            return;
        FakePicture picture;
        picture.file = m_file;
        picture.bytes.assign(part->second.begin(), part->second.end());
        m_model.AddPicture(std::move(picture));
    }

    void ReadTable(const xmlNode* table)
    {
        for (const xmlNode* row = table->children; row; row = row->next) {
            if (!Is(row, "tr"))
                continue;
            std::vector<const xmlNode*> cells;
            for (const xmlNode* cell = row->children; cell; cell = cell->next)
                if (Is(cell, "tc"))
                    cells.push_back(cell);
            // Each row becomes its own table of one row and as many columns as it has tc cells; a
            // row with no cells, or one the model refuses, is skipped whole, text included.
            if (cells.empty() || !m_model.AddTable(1, cells.size()))
                continue;
            for (const xmlNode* cell : cells) {
                bool paragraph = false;
                // Only a cell's direct paragraphs are read, separated by "\r", so a table nested
                // in the cell is passed over.
                for (const xmlNode* p = cell->children; p; p = p->next) {
                    if (!Is(p, "p"))
                        continue;
                    if (paragraph)
                        m_model.TypeText(u"\r");
                    ReadRuns(p);
                    paragraph = true;
                }
                m_model.MoveRight(1);
            }
            // After the last cell's MoveRight, one more MoveRight and a MoveDown leave the row, so
            // the next row's table is added right below this one.
            m_model.MoveRight(1);
            m_model.MoveDown(1);
        }
    }

    FakeDocumentModel& m_model;
    std::map<std::string, std::string> m_parts;
    std::filesystem::path m_file;
    std::map<std::string, std::string> m_targets;
};

}  // namespace

bool ReadPackageInto(FakeDocumentModel& model, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto entries = docx::ReadPackageParts(bytes);
    if (!entries)
        return false;
    std::map<std::string, std::string> parts;
    // Entries for which IntactContent yields nothing are left out, so a part or picture stored in
    // them reads as absent.
    for (const auto& entry : *entries)
        if (auto content = docx::IntactContent(entry, 1 << 28))
            parts[entry.name] = std::move(*content);
    return Reader(model, std::move(parts), file).Read();
}

}  // namespace fakeword
