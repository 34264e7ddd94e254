/*
 * Turns a main part into a bare Word package. ParagraphTexts parses the main part with libxml2 and
 * takes its paragraph texts through TextOfPart. WriteMinimalDocument escapes each text into one
 * run of its own paragraph and hands three parts to WritePackage: the content types, the root
 * relationships and the main part.
 */
#include "docxengine/MinimalDocument.h"

#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "docxengine/PackageConsistency.h"
#include "docxengine/PackageParts.h"
#include "docxengine/PartText.h"
#include "docxengine/XmlDoc.h"

namespace docx {

namespace {

// Only &, < and > are replaced. The text only ever lands in element content, never inside an
// attribute, so quotes can stay as they are.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ParagraphTexts(const std::string& mainXml)
{
    // xmlReadMemory takes an int length, so a larger text is turned away here rather than cut
    // short by the cast.
    if (mainXml.empty() || mainXml.size() > static_cast<std::size_t>(INT32_MAX))
        return {};
    // XML_PARSE_RECOVER lets libxml2 build a tree from salvaged markup that is not well formed, so
    // the paragraphs before a break still come out.
    XmlDocPtr doc(xmlReadMemory(
        mainXml.data(), static_cast<int>(mainXml.size()), "document.xml", nullptr,
        XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    return TextOfPart(doc.get()).paragraphs;
}

bool WriteMinimalDocument(const std::filesystem::path& file, const std::vector<std::string>& paragraphs)
{
    std::string body;
    for (const auto& text : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + Escaped(text) + "</w:t></w:r></w:p>";
    // With no paragraphs at all, the body still gets one empty paragraph rather than being left
    // empty.
    if (paragraphs.empty())
        body = "<w:p/>";
    PackagePart types, rels, document;
    types.name = "[Content_Types].xml";
    // The main part has its own Override; any other .xml name would fall back to the
    // application/xml Default.
    types.content = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                    kMainDocumentType + "\"/></Types>";
    rels.name = "_rels/.rels";
    rels.content = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" +
                   kOfficeDocumentRelationship + "\" Target=\"word/document.xml\"/></Relationships>";
    document.name = "word/document.xml";
    document.content = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                       body + "</w:body></w:document>";
    return WritePackage(file, {types, rels, document});
}

}  // namespace docx
