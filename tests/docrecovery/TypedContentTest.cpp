// The typed document as a model and as the WordprocessingML pieces the
// office takes in: what the text strategies' steps make of it (paragraphs,
// breaks, tables whose rows keep their own cells, pictures), the package
// written from it read back with libxml2, the natural size of the pictures
// placed, and how the body is cut into pieces.
#include "docengine/PictureSize.h"
#include "docengine/RecoveredContent.h"
#include "docengine/TypedPackage.h"
#include "docxengine/PackageParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using typed::Block;
using typed::Inline;
using typed::Paragraph;
using typed::RecoveredContent;
using typed::Table;
using Bytes = std::vector<std::uint8_t>;

// A paragraph's text as a reader sees it: line breaks as '\n', pictures as
// '#'.
std::string Plain(const Paragraph& paragraph)
{
    // A page break before the paragraph is shown as a leading '^', ahead of all its content, so
    // "Four\x0C" "Five" reads as '^Five'.
    std::string out = paragraph.pageBreakBefore ? "^" : "";
    for (const Inline& item : paragraph.content) {
        if (item.kind == Inline::Kind::LineBreak)
            out += '\n';
        else if (item.kind == Inline::Kind::Picture)
            out += '#';
        else
            out += std::string(item.text.begin(), item.text.end());
    }
    return out;
}

// The body as text: paragraphs in quotes, tables as [a|b/c|d] (rows by '/',
// cells by '|', a cell's paragraphs by '~').
std::string Shape(const RecoveredContent& content)
{
    std::string out;
    for (const Block& block : content.Blocks()) {
        if (!out.empty())
            out += ' ';
        if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
            out += "'" + Plain(*paragraph) + "'";
            continue;
        }
        out += '[';
        // Any block that is not a Paragraph is taken as a Table; std::get throws
        // std::bad_variant_access if the block holds anything else.
        const auto& rows = std::get<Table>(block).rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r)
                out += '/';
            for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
                if (c)
                    out += '|';
                const auto& paragraphs = rows[r].cells[c].paragraphs;
                // The first paragraph of a cell has no '~' before it, so an empty cell leaves
                // nothing between its separators, as in "[a|/c]".
                for (std::size_t p = 0; p < paragraphs.size(); ++p)
                    out += (p ? "~" : "") + Plain(paragraphs[p]);
            }
        }
        out += ']';
    }
    return out;
}

// ---- the model, step by step ---------------------------------------------------

// One step of a text strategy: text, a row of n cells ("row n"), "next"
// (the next cell), "end" (below the row), "picture".
using Steps = std::vector<std::string>;

// A step is tested for the "row " prefix first (rfind at position 0 is a starts-with test), then
// for the exact words. Text equal to "next", "end" or "picture" therefore cannot be typed.
// std::stoul throws if no number follows "row ".
void Apply(RecoveredContent& content, const Steps& steps)
{
    // Every picture step gets this one empty buffer; the model tests only look for the '#' that a
    // picture leaves.
    static const Bytes kNoBytes;
    for (const std::string& step : steps) {
        if (step.rfind("row ", 0) == 0)
            content.BeginRow(static_cast<std::uint32_t>(std::stoul(step.substr(4))));
        else if (step == "next")
            content.NextCell();
        else if (step == "end")
            content.EndRow();
        else if (step == "picture")
            content.AddPicture(u"1.PNG", kNoBytes);
        else
            content.Text(std::u16string(step.begin(), step.end()));
    }
}

// One parameterised case: name becomes the test's name suffix and its printed form, steps feed
// Apply, and shape is the expected output of Shape.
struct ModelCase {
    const char* name;
    Steps steps;
    std::string shape;
};

// Without this, gtest would print the case as raw bytes in failure messages.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class ModelCases : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelCases, StepsMakeTheDocumentWordWould)
{
    RecoveredContent content;
    Apply(content, GetParam().steps);
    EXPECT_EQ(Shape(content), GetParam().shape);
}

// Text steps use '\r' to end a paragraph, '\x0B' for a line break and '\x0C' for a page break
// carried by the next paragraph. Tab survives while the other control characters are dropped. Each
// table is followed by its own empty paragraph. The name generator turns each case name into the
// test suffix, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Model, ModelCases,
    ::testing::Values(
        ModelCase{"NewDocumentIsOneEmptyParagraph", {}, "''"},
        ModelCase{"ParagraphsAndBreaks", {"One\rTwo\x0Bthree\rFour\x0C" "Five"}, "'One' 'Two\nthree' 'Four' '^Five'"},
        ModelCase{"TabsStayOtherControlsGo", {"a\tb\x01\x07\x13" "c"}, "'a\tbc'"},
        ModelCase{"TableTakesTheEmptyParagraph",
                  {"Lead\r", "row 2", "A", "next", "B", "next", "end", "\rAfter\r"},
                  "'Lead' [A|B] '' 'After' ''"},
        ModelCase{"TableFollowsTextItIsAddedBehind", {"Lead", "row 1", "A", "next", "end"}, "'Lead' [A] ''"},
        ModelCase{"RowsOfOneTableKeepTheirOwnCells",
                  {"row 3", "a", "next", "b", "next", "c", "next", "end", "row 1", "d", "next", "end", "row 2", "e",
                   "next", "f", "next", "end"},
                  "[a|b|c/d/e|f] ''"},
        ModelCase{"TextBetweenRowsStartsAnotherTable",
                  {"row 1", "a", "next", "end", "\r", "row 1", "b", "next", "end"},
                  "[a] '' [b] ''"},
        ModelCase{"CellsHoldParagraphsAndPictures",
                  {"row 2", "p\rq", "next", "x", "picture", "y", "next", "end"},
                  "[p~q|x#y] ''"},
        ModelCase{"PageBreakInACellIsAParagraph", {"row 1", "p\x0Cq", "next", "end"}, "[p~q] ''"},
        ModelCase{"TextAtTheRowEndGoesToTheLastCell", {"row 2", "a", "next", "b", "next", "!", "end"}, "[a|b!] ''"},
        ModelCase{"ARowLeftOpenIsClosedByTheNext",
                  {"row 2", "a", "next", "row 1", "c", "next", "end"},
                  "[a|/c] ''"},
        ModelCase{"PictureInTheBody", {"x", "picture", "\r"}, "'x#' ''"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecoveredContentCounts, CountEveryParagraphCellAndCharacter)
{
    RecoveredContent content;
    Apply(content, {"Lead\r", "row 2", "p\rq", "next", "x", "next", "end", "row 1", "y", "next", "end", "\rEnd\t."});
    const typed::ContentCounts counts = content.Counts();
    // "row 2" and "row 1" with nothing typed between them join one table, as in
    // RowsOfOneTableKeepTheirOwnCells.
    EXPECT_EQ(counts.tables, 1u);
    EXPECT_EQ(counts.rows, 2u);
    EXPECT_EQ(counts.cells, 3u);
    // Lead, the cells' four, the paragraph below the table and End.
    EXPECT_EQ(counts.paragraphs, 7u);
    // The characters are "Lead" (4), the cell texts p, q, x and y (4), and "End\t." (5), so the
    // tab counts as a character.
    EXPECT_EQ(counts.characters, 4u + 4u + 5u);
}

// ---- natural sizes ---------------------------------------------------------------

void Be32(Bytes& b, std::uint32_t v)
{
    // Writes the most significant byte first; for example, 13 becomes 00 00 00 0D, as PNG and JPEG
    // lengths require.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Be16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Le16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half first, so 8 becomes 08 00 00 00, the order a little-endian ("II") TIFF uses.
void Le32(Bytes& b, std::uint32_t v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// Builds the smallest PNG header the size reader needs: the signature, an IHDR chunk and an IEND
// chunk. A pixelsPerMetre of 0 leaves out the pHYs chunk, so the picture has no stated resolution.
Bytes Png(std::uint32_t width, std::uint32_t height, std::uint32_t pixelsPerMetre)
{
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Be32(b, 13);
    Be32(b, 0x49484452);  // IHDR
    Be32(b, width);
    Be32(b, height);
    // Bit depth 8 and colour type 2, followed by compression, filter and interlace methods of 0.
    b.insert(b.end(), {8, 2, 0, 0, 0});
    Be32(b, 0);  // CRC, not checked
    if (pixelsPerMetre) {
        Be32(b, 9);
        Be32(b, 0x70485973);  // pHYs
        Be32(b, pixelsPerMetre);
        Be32(b, pixelsPerMetre);
        // The unit byte 1 means the two densities are per metre.
        b.push_back(1);
        Be32(b, 0);
    }
    Be32(b, 0);
    Be32(b, 0x49454E44);  // IEND
    Be32(b, 0xAE426082);
    return b;
}

// Builds an SOI marker, a JFIF APP0 segment giving the resolution in dots per inch with no
// thumbnail, a frame header and EOI, with no scan data.
Bytes Jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t dpi)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    Be16(b, 16);
    b.insert(b.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 1});  // version 1.1, units: dots per inch
    Be16(b, dpi);
    Be16(b, dpi);
    b.insert(b.end(), {0, 0});
    b.insert(b.end(), {0xFF, 0xC2});  // a progressive frame
    Be16(b, 11);
    b.push_back(8);
    // A JPEG frame header stores the height before the width, so the reader must swap them back to
    // get width 300 and height 150.
    Be16(b, height);
    Be16(b, width);
    b.insert(b.end(), {1, 1, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Builds the header of a little-endian TIFF. The four 12-byte directory entries follow the 8-byte
// header and the 2-byte count, then a 4-byte zero link, so the XResolution rational (dpi/1) sits
// at byte 8 + 2 + 48 + 4 = 62.
Bytes Tiff(std::uint32_t width, std::uint32_t height, std::uint32_t dpi)
{
    Bytes b = {'I', 'I', 42, 0};
    Le32(b, 8);
    Le16(b, 4);
    const std::uint32_t rational = 8 + 2 + 4 * 12 + 4;
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        Le16(b, tag);
        Le16(b, type);
        Le32(b, 1);
        Le32(b, value);
    };
    // Tag 256 is the width as a LONG, 257 the height as a SHORT, 282 XResolution as a RATIONAL
    // given by offset, and 296 ResolutionUnit with the value 2, meaning inches. A SHORT sits in
    // the low bytes of the value field, so Le32 writes it correctly in little-endian order.
    entry(256, 4, width);
    entry(257, 3, height);
    entry(282, 5, rational);
    entry(296, 3, 2);
    Le32(b, 0);
    Le32(b, dpi);
    Le32(b, 1);
    return b;
}

TEST(PictureSize, HeadersGiveTheirPixelsAndResolution)
{
    // 3780 pixels per metre × 0.0254 = 96.012 dpi, hence the tolerance rather than an exact match.
    const auto png = pictures::ReadPixelSize(Png(640, 480, 3780));  // 96 dpi
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 640u);
    EXPECT_EQ(png->height, 480u);
    EXPECT_NEAR(png->dpiX, 96.0, 0.1);

    const auto jpeg = pictures::ReadPixelSize(Jpeg(300, 150, 300));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 300u);
    EXPECT_EQ(jpeg->height, 150u);
    EXPECT_EQ(jpeg->dpiY, 300.0);

    const auto tiff = pictures::ReadPixelSize(Tiff(200, 100, 72));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->width, 200u);
    EXPECT_EQ(tiff->height, 100u);
    EXPECT_EQ(tiff->dpiX, 72.0);
}

TEST(PictureSize, DamagedHeadersGiveNothing)
{
    Bytes png = Png(640, 480, 0);
    // Bytes 0–7 of the PNG are the signature, 8–11 the IHDR length, 12–15 its type and 16–19 the
    // width. Keeping 7 bytes cuts the signature, 12 stops before the chunk type, and 20 stops
    // before the height.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{7}, std::size_t{12}, std::size_t{20}}) {
        const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(pictures::ReadPixelSize(cut)) << keep;
    }
    EXPECT_FALSE(pictures::ReadPixelSize(Png(0, 480, 0)));
    Bytes jpeg = Jpeg(10, 10, 72);
    // Twelve bytes end inside the APP0 segment, before any frame header is reached.
    jpeg.resize(12);
    EXPECT_FALSE(pictures::ReadPixelSize(jpeg));
    Bytes tiff = Tiff(10, 10, 72);
    // The directory offset becomes 0xF0 = 240, while the whole TIFF is 70 bytes long.
    tiff[4] = 0xF0;  // the directory lies beyond the bytes
    EXPECT_FALSE(pictures::ReadPixelSize(tiff));
    // A GIF signature is not one of the formats the tests above read, so it gives no size.
    EXPECT_FALSE(pictures::ReadPixelSize(Bytes{'G', 'I', 'F', '8', '9', 'a'}));
}

// Shown sizes are in EMU, with 914400 per inch. A resolution of 0 is shown at 96 dpi, as the first
// case gives an inch for 96 pixels, and a limit of 0 leaves the width unscaled.
TEST(PictureSize, ShownAtItsResolutionScaledDownToTheTextWidth)
{
    // 96 pixels at 96 dpi: an inch.
    auto shown = pictures::SizeShown({96, 48, 0, 0}, 0);
    EXPECT_EQ(shown.width, 914400);
    EXPECT_EQ(shown.height, 457200);
    // 600 pixels at 300 dpi make two inches.
    shown = pictures::SizeShown({600, 300, 300, 300}, 0);
    EXPECT_EQ(shown.width, 2 * 914400);
    // Ten inches wide into six: six inches, the proportions kept.
    shown = pictures::SizeShown({960, 480, 0, 0}, 6 * 914400);
    EXPECT_EQ(shown.width, 6 * 914400);
    EXPECT_EQ(shown.height, 3 * 914400);
}

// ---- the package ---------------------------------------------------------------

struct XmlFree {
    // A deleter, so the unique_ptr from Parse frees the parsed tree with xmlFreeDoc.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::unique_ptr<xmlDoc, XmlFree> Parse(const std::string& xml)
{
    // XML_PARSE_NONET stops libxml2 from fetching anything over the network. Malformed input gives
    // a null pointer, which XmlShape reports as "unreadable".
    return std::unique_ptr<xmlDoc, XmlFree>(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr, XML_PARSE_NONET));
}

bool Is(const xmlNode* node, const char* name)
{
    // node->name is the local name without its prefix, so "p" matches w:p and "extent" would match
    // wp:extent.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::vector<const xmlNode*> Children(const xmlNode* node, const char* name)
{
    std::vector<const xmlNode*> out;
    // Only direct children are collected, in document order; deeper matches are not.
    for (const xmlNode* child = node->children; child; child = child->next)
        if (Is(child, name))
            out.push_back(child);
    return out;
}

// The body of document.xml the way Shape prints the model; a paragraph's
// w:t, w:tab, w:br and w:drawing read as its text, '\t', '\n' and '#'.
std::string XmlShape(const std::string& xml)
{
    const auto doc = Parse(xml);
    if (!doc)
        return "unreadable";
    // at(0) throws std::out_of_range if the root has no body element.
    const xmlNode* body = Children(xmlDocGetRootElement(doc.get()), "body").at(0);
    // Held in a std::function so the lambda can call itself. It descends into runs, paragraph
    // properties and drawings' parents, so a pageBreakBefore inside pPr yields '^' before the
    // runs' text. The contents of rPr are never read.
    std::function<std::string(const xmlNode*)> text = [&](const xmlNode* node) {
        std::string out;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (Is(child, "pageBreakBefore"))
                out += '^';
            else if (Is(child, "tab"))
                out += '\t';
            else if (Is(child, "br"))
                out += '\n';
            else if (Is(child, "drawing"))
                out += '#';
            else if (Is(child, "t")) {
                // xmlNodeGetContent returns a new copy of the text, which must be released with
                // xmlFree.
                xmlChar* content = xmlNodeGetContent(child);
                out += reinterpret_cast<const char*>(content);
                xmlFree(content);
            } else if (child->type == XML_ELEMENT_NODE && !Is(child, "rPr"))
                out += text(child);
        }
        return out;
    };
    std::string out;
    for (const xmlNode* block = body->children; block; block = block->next) {
        if (block->type != XML_ELEMENT_NODE)
            continue;
        if (!out.empty())
            out += ' ';
        if (Is(block, "p")) {
            out += "'" + text(block) + "'";
            continue;
        }
        // Every element of the body other than a paragraph is printed as a table.
        out += '[';
        bool firstRow = true;
        for (const xmlNode* row : Children(block, "tr")) {
            out += firstRow ? "" : "/";
            firstRow = false;
            bool firstCell = true;
            for (const xmlNode* cell : Children(row, "tc")) {
                out += firstCell ? "" : "|";
                firstCell = false;
                bool firstParagraph = true;
                for (const xmlNode* paragraph : Children(cell, "p")) {
                    out += (firstParagraph ? "" : "~") + text(paragraph);
                    firstParagraph = false;
                }
            }
        }
        out += ']';
    }
    return out;
}

TEST(TypedPackage, DocumentXmlHoldsTheModel)
{
    RecoveredContent content;
    // The '&' and '<' in the text must be escaped in document.xml, or Parse would fail and the
    // shape would read "unreadable".
    Apply(content, {"Lead & <more>\tx\x0By\r", "row 3", "a", "next", "b\rc", "next", "d", "next", "end", "row 1",
                    "e", "next", "end", "\rNext\x0C" "Page"});
    const auto blocks = content.Blocks().size();
    // The range {first, last, more} takes blocks first to last; with more false, nothing is added
    // after the last block.
    EXPECT_EQ(XmlShape(typed::DocumentXml(content, {0, blocks, false}, {})), Shape(content));
    // A piece followed by more ends with the empty paragraph the next one
    // joins; one starting at a table starts with an empty paragraph.
    EXPECT_EQ(XmlShape(typed::DocumentXml(content, {0, 1, true}, {})), "'Lead & <more>\tx\ny' ''");
    EXPECT_EQ(XmlShape(typed::DocumentXml(content, {1, 2, true}, {})), "'' [a|b~c|d/e] ''");
}

TEST(TypedPackage, NarrowRowsSpanTheGridAndKeepTheirCells)
{
    RecoveredContent content;
    // The grid takes its width from the widest row (3 columns), and the one-cell row spans all
    // three through gridSpan, so it is not split into a table of its own.
    Apply(content, {"row 3", "a", "next", "b", "next", "c", "next", "end", "row 1", "d", "next", "end"});
    const auto doc = Parse(typed::DocumentXml(content, {0, content.Blocks().size(), false}, {}));
    ASSERT_TRUE(doc);
    const xmlNode* body = Children(xmlDocGetRootElement(doc.get()), "body").at(0);
    const auto tables = Children(body, "tbl");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(Children(Children(tables[0], "tblGrid").at(0), "gridCol").size(), 3u);
    const auto rows = Children(tables[0], "tr");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Children(rows[0], "tc").size(), 3u);
    const auto narrow = Children(rows[1], "tc");
    ASSERT_EQ(narrow.size(), 1u);
    const auto span = Children(Children(narrow[0], "tcPr").at(0), "gridSpan");
    ASSERT_EQ(span.size(), 1u);
    xmlChar* value = xmlGetProp(span[0], BAD_CAST "val");
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "3");
    xmlFree(value);
}

TEST(TypedPackage, TextIsWellFormedWhateverItHolds)
{
    RecoveredContent content;
    std::u16string odd = u"a";
    // A lone surrogate cannot be encoded in UTF-8.
    odd += char16_t{0xD800};  // a lone surrogate
    odd += u"b";
    odd += char16_t{0xFFFE};
    odd += u"\u00E9\U0001F600";
    content.Text(odd);
    const std::string xml = typed::DocumentXml(content, {0, 1, false}, {});
    // The lone surrogate and U+FFFE each become U+FFFD (EF BF BD), while é (C3 A9) and the
    // surrogate pair for U+1F600 (F0 9F 98 80) are encoded as UTF-8.
    EXPECT_EQ(XmlShape(xml), "'a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80'");
}

TEST(TypedPackage, PackageHoldsThePicturesItShows)
{
    testsupport::ScratchDir scratch;
    // The broken picture has only the first four bytes of a PNG signature, so no size can be read
    // from it.
    const Bytes png = Png(192, 96, 0), jpeg = Jpeg(50, 50, 72), broken = {0x89, 'P', 'N', 'G'};
    RecoveredContent content;
    content.Text(u"x");
    content.AddPicture(u"1.PNG", png);
    content.AddPicture(u"2.JPG", jpeg);
    content.AddPicture(u"3.PNG", broken);  // no size: left out
    const auto file = scratch.path() / "piece.docx";
    ASSERT_TRUE(typed::WritePackage(file, content, {0, 1, false}, {}));

    const Bytes bytes = testsupport::ReadFileBytes(file);
    const auto parts = docx::ReadPackageParts(bytes);
    ASSERT_TRUE(parts);
    std::map<std::string, std::string> byName;
    for (const auto& part : *parts)
        byName[part.name] = docx::IntactContent(part, 1 << 24).value_or("<damaged>");
    ASSERT_EQ(byName.count("word/media/image1.png"), 1u);
    EXPECT_EQ(byName["word/media/image1.png"], std::string(png.begin(), png.end()));
    // Media are numbered in the order the pictures were added, and a .JPG is stored with a "jpeg"
    // extension.
    EXPECT_EQ(byName["word/media/image2.jpeg"], std::string(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(byName.count("word/media/image3.png"), 0u);
    EXPECT_NE(byName["[Content_Types].xml"].find("Extension=\"jpeg\" ContentType=\"image/jpeg\""), std::string::npos);
    EXPECT_NE(byName["word/_rels/document.xml.rels"].find("Target=\"media/image2.jpeg\""), std::string::npos);
    const std::string& xml = byName["word/document.xml"];
    // The two readable pictures give two drawings; the broken one leaves no mark in the text.
    EXPECT_EQ(XmlShape(xml), "'x##'");
    // Two inches wide at 96 dpi; an inch high.
    EXPECT_NE(xml.find("<wp:extent cx=\"1828800\" cy=\"914400\"/>"), std::string::npos);
    // A file that exists is not written over.
    EXPECT_FALSE(typed::WritePackage(file, content, {0, 1, false}, {}));
}

// ---- pieces ----------------------------------------------------------------------

std::uint64_t SumOfBlocks(const RecoveredContent& content)
{
    std::uint64_t sum = 0;
    for (const Block& block : content.Blocks())
        sum += typed::BlockWeight(block);
    return sum;
}

// The content handed on piece by piece while it grows, as the engine does
// after each stretch it scans: every piece ends before a paragraph, never
// inside a table rows may still join, and the pieces together are the
// whole document.
TEST(TypedPieces, GoAsTheyAreSettledAndMakeTheWholeDocument)
{
    RecoveredContent content, whole;
    std::vector<std::string> pieces;
    // Takes pieces with a budget of 1000 while NextPiece gives them. Since DropFront removes what
    // was sent, each piece starts at block 0. A piece with more false ends the document, so the
    // content is reset.
    const auto handOn = [&](bool final) {
        while (const auto piece = typed::NextPiece(content, 1000, final)) {
            EXPECT_EQ(piece->first, 0u);
            EXPECT_LE(piece->last, content.Blocks().size());
            if (piece->more) {
                // more implies that a block follows last, so indexing at last is within range.
                const auto* next = std::get_if<Paragraph>(&content.Blocks()[piece->last]);
                ASSERT_TRUE(next) << "a piece ends before a table";
                EXPECT_EQ(piece->moreBreaksPage, next->pageBreakBefore);
            }
            pieces.push_back(XmlShape(typed::DocumentXml(content, *piece, {})));
            if (!piece->more) {
                content = RecoveredContent();
                break;
            }
            content.DropFront(piece->last);
            EXPECT_EQ(content.Weight(), SumOfBlocks(content));
        }
    };
    // Forty lines of 100 characters each. At i = 4, 13, 22 and 31, a two-row table comes instead,
    // followed by a paragraph with a page break before it.
    const std::string line(100, 'x');
    for (int i = 0; i < 40; ++i) {
        Steps steps = {line + "\r"};
        if (i % 9 == 4)
            steps = {"row 2", line, "next", "b", "next", "end", "row 1", "c", "next", "end", "\x0C" + line + "\r"};
        Apply(content, steps);
        Apply(whole, steps);
        EXPECT_EQ(content.Weight(), SumOfBlocks(content));
        handOn(false);
    }
    // With a budget of 1000, settled blocks leave promptly, so the weight held stays below three
    // budgets.
    EXPECT_LT(content.Weight(), 3000u);  // never much more than a piece is held
    handOn(true);
    // Each piece but the last ends with the empty paragraph the next one's
    // first joins, taking its page break: joined, they are the document.
    ASSERT_GT(pieces.size(), 3u);
    std::string joined = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        bool breaks = false;
        // The paragraph ending the previous piece is removed: "'^'" if it carries a page break,
        // otherwise "''". The next piece's opening quote and any '^' are then replaced. For
        // example, "'a' '^'" followed by "'b' ''" joins to "'a' '^b' ''".
        if (joined.size() >= 3 && joined.compare(joined.size() - 3, 3, "'^'") == 0) {
            breaks = true;
            joined.resize(joined.size() - 3);
        } else {
            ASSERT_TRUE(joined.size() >= 2 && joined.compare(joined.size() - 2, 2, "''") == 0) << joined;
            joined.resize(joined.size() - 2);
        }
        ASSERT_EQ(pieces[i].front(), '\'') << pieces[i];
        std::string rest = pieces[i].substr(1);
        if (!rest.empty() && rest.front() == '^')
            rest.erase(0, 1);  // the joined paragraph keeps the properties it is joined to
        joined += std::string("'") + (breaks ? "^" : "") + rest;
    }
    EXPECT_EQ(joined, Shape(whole));
}

TEST(TypedPieces, ATableOfNothingButRowsIsCutAtWordsLimit)
{
    RecoveredContent content;
    // Empty one-cell rows with no text between them would form one table, but rows beyond
    // kMostRows start a second one, giving 2 tables in all.
    for (std::size_t i = 0; i < typed::kMostRows + 5; ++i) {
        content.BeginRow(1);
        content.NextCell();
        content.EndRow();
    }
    const auto counts = content.Counts();
    EXPECT_EQ(counts.tables, 2u);
    EXPECT_EQ(counts.rows, typed::kMostRows + 5);
    // The first table is settled and goes; the paragraph below it starts
    // the next piece.
    const auto piece = typed::NextPiece(content, 1000, false);
    ASSERT_TRUE(piece);
    // Only the first, full table is in the piece, because the second is still open and more rows
    // may join it.
    EXPECT_EQ(piece->last, 1u);
}

}  // namespace
