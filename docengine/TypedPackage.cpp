/*
 * Builds the WordprocessingML package for one piece of recovered content. DocumentWriter streams
 * document.xml through a libxml2 text writer into a memory buffer. While placing pictures, it
 * records each one it could size in a PieceMedia. WritePackage then derives the content types, the
 * document's relationships and the media parts from that record, so the writer must run first, and
 * only placed pictures become parts. NextPiece chooses where the body may be cut: only before a
 * paragraph, once the settled blocks before it reach the budget.
 */
#include "docengine/TypedPackage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <libxml/xmlwriter.h>

#include "docengine/PictureSize.h"
#include "docxengine/PackageConsistency.h"
#include "docxengine/PackageParts.h"
#include "word/Utf16Text.h"

namespace typed {

namespace {

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kImageRelationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
// 914400 EMU per inch over 1440 twips per inch gives 635.
constexpr std::int64_t kEmuPerTwip = 635;

// The kinds of picture the strategies place, by the extension of their
// names, as media parts.
struct MediaKind {
    std::u16string_view extension;
    const char* fileExtension;
    const char* contentType;
};
// KindOf matches these exactly, so only upper-case extensions are recognised; JPG pictures are
// stored with the file extension jpeg.
constexpr MediaKind kMediaKinds[] = {
    {u"PNG", "png", "image/png"},
    {u"JPG", "jpeg", "image/jpeg"},
    {u"TIF", "tiff", "image/tiff"},
};

const MediaKind* KindOf(std::u16string_view name)
{
    // The last dot counts: "a.b.PNG" yields "PNG". A name with no dot, or with another extension,
    // gives no kind, and the picture is then left out.
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return nullptr;
    const auto extension = name.substr(dot + 1);
    for (const auto& kind : kMediaKinds)
        if (kind.extension == extension)
            return &kind;
    return nullptr;
}

// Text as XML 1.0 allows it, in UTF-8: lone surrogates and the two
// non-characters U+FFFE and U+FFFF become U+FFFD.
std::string XmlText(std::u16string_view text)
{
    // The view is copied so that the two non-characters can be replaced before conversion.
    std::u16string clean(text);
    for (char16_t& c : clean)
        if (c == 0xFFFE || c == 0xFFFF)
            c = 0xFFFD;
    return word::Utf8FromUtf16(clean);
}

std::string Hex6(std::uint32_t wordColor)
{
    // Word keeps 0x00BBGGRR; WordprocessingML writes RRGGBB.
    char text[8];
    // 0x00332211 becomes "112233". Each masked byte takes exactly two digits, so the eight-byte
    // buffer holds the six digits and the NUL.
    std::snprintf(text, sizeof text, "%02X%02X%02X", wordColor & 0xFF, (wordColor >> 8) & 0xFF,
                  (wordColor >> 16) & 0xFF);
    return text;
}

// These let unique_ptr free libxml2 writers and buffers with libxml2's own release functions.
struct WriterDeleter {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// The pictures a piece shows: their parts and relationships.
struct PieceMedia {
    struct Entry {
        std::size_t picture;
        const MediaKind* kind;
        pictures::ShownSize size;
    };
    // Keyed by index, so a picture placed twice is recorded once, and relationships and media
    // parts come out in picture order.
    std::map<std::size_t, Entry> entries;  // by the picture's place in the content
};

// Holds references to the content, look and media it was built with, so these must outlive it; the
// libxml2 writer exists only during Write.
class DocumentWriter {
public:
    DocumentWriter(const RecoveredContent& content, const TypedLook& look, PieceMedia& media)
        : m_content(content), m_look(look), m_media(media), m_font(XmlText(look.fontName)),
          m_size(std::to_string(std::max(1, look.fontPoints * 2))), m_color(Hex6(look.wordColor))
    {
    }

    std::string Write(const Piece& piece)
    {
        // An empty result signals failure, which WritePackage turns into false.
        std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
        if (!buffer)
            return {};
        m_writer.reset(xmlNewTextWriterMemory(buffer.get(), 0));
        if (!m_writer)
            return {};
        xmlTextWriterStartDocument(m_writer.get(), "1.0", "UTF-8", "yes");
        Start("w:document");
        Attribute("xmlns:w", kW);
        Attribute("xmlns:r", kR);
        Attribute("xmlns:wp", kWp);
        Attribute("xmlns:a", kA);
        Attribute("xmlns:pic", kPic);
        Start("w:body");
        const auto& blocks = m_content.Blocks();
        // A last beyond the blocks is clamped rather than read past.
        const std::size_t last = std::min(piece.last, blocks.size());
        for (std::size_t i = piece.first; i < last; ++i) {
            // A block that is not a Paragraph is taken to be a Table.
            if (const auto* paragraph = std::get_if<Paragraph>(&blocks[i])) {
                WriteParagraph(*paragraph);
                continue;
            }
            if (i == piece.first)
                WriteParagraph(Paragraph{});  // the piece starts with a paragraph
            WriteTable(std::get<Table>(blocks[i]));
        }
        // The closing empty paragraph is what the next piece's first paragraph joins. It is also
        // written for an empty piece, such as OfficeTakesFiles' {0, 0}, so the body is never
        // empty.
        if (piece.more || piece.first >= last) {
            Paragraph joined;
            joined.pageBreakBefore = piece.more && piece.moreBreaksPage;
            WriteParagraph(joined);
        }
        End();  // w:body
        End();  // w:document
        xmlTextWriterEndDocument(m_writer.get());
        m_writer.reset();  // flushes into the buffer
        // The content is copied by its stored length rather than up to a terminator.
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                           static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    }

private:
    void Start(const char* name) { xmlTextWriterStartElement(m_writer.get(), BAD_CAST name); }
    void End() { xmlTextWriterEndElement(m_writer.get()); }
    void Attribute(const char* name, const std::string& value)
    {
        xmlTextWriterWriteAttribute(m_writer.get(), BAD_CAST name, BAD_CAST value.c_str());
    }
    void Empty(const char* name)
    {
        Start(name);
        End();
    }
    void Valued(const char* name, const std::string& value)
    {
        Start(name);
        Attribute("w:val", value);
        End();
    }

    // Every run carries the same look, with the font filling all four script slots so text in any
    // script shows in it.
    void RunProperties()
    {
        Start("w:rPr");
        Start("w:rFonts");
        for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"})
            Attribute(slot, m_font);
        End();
        Valued("w:color", m_color);
        Valued("w:sz", m_size);
        Valued("w:szCs", m_size);
        End();
    }

    void WriteText(const std::u16string& text)
    {
        // Tabs are elements of their own; the text between them keeps its
        // spaces.
        std::size_t from = 0;
        while (from <= text.size()) {
            // Text of a, tab, b writes w:t "a", w:tab and w:t "b". A lone tab writes only w:tab,
            // and empty text writes nothing. find's npos is clamped to the size, so the last
            // stretch ends the loop.
            const std::size_t tab = std::min(text.find(u'\t', from), text.size());
            if (tab > from) {
                Start("w:t");
                Attribute("xml:space", "preserve");
                const std::string utf8 = XmlText(std::u16string_view(text).substr(from, tab - from));
                xmlTextWriterWriteString(m_writer.get(), BAD_CAST utf8.c_str());
                End();
            }
            if (tab == text.size())
                break;
            Empty("w:tab");
            from = tab + 1;
        }
    }

    void WriteParagraph(const Paragraph& paragraph)
    {
        Start("w:p");
        if (paragraph.pageBreakBefore) {
            Start("w:pPr");
            Empty("w:pageBreakBefore");
            End();
        }
        // Text and line breaks that follow one another share one w:r with its properties. A
        // picture closes that run, because WritePicture writes its own.
        bool inRun = false;
        const auto closeRun = [&] {
            if (inRun)
                End();
            inRun = false;
        };
        for (const Inline& item : paragraph.content) {
            if (item.kind == Inline::Kind::Picture) {
                closeRun();
                WritePicture(item.picture);
                continue;
            }
            if (!inRun) {
                Start("w:r");
                RunProperties();
                inRun = true;
            }
            if (item.kind == Inline::Kind::LineBreak)
                Empty("w:br");
            else
                WriteText(item.text);
        }
        closeRun();
        End();
    }

    void WritePicture(std::size_t index)
    {
        const auto& pictures = m_content.Pictures();
        // An out-of-range index, an unknown extension or a header without a pixel size leaves the
        // picture out entirely: no drawing and no media entry, so no part and no relationship.
        if (index >= pictures.size())
            return;
        const Picture& picture = pictures[index];
        const MediaKind* kind = KindOf(picture.name);
        const auto pixels = kind ? pictures::ReadPixelSize(picture.bytes) : std::nullopt;
        if (!pixels)
            return;
        // The text width in EMU is the limit given to SizeShown; the default 9638 twips makes
        // 6120130.
        const auto size = pictures::SizeShown(*pixels, m_look.textWidthTwips * kEmuPerTwip);
        // Recording here is what later puts the picture's part and relationship into the package.
        m_media.entries[index] = {index, kind, size};
        // The one-based index names the drawing and, prefixed with rIdPicture, the relationship
        // that WritePackage builds with the same formula; the two must stay in step.
        const std::string id = std::to_string(index + 1);
        // The extent and a:ext carry the same size, so the frame and the picture agree.
        const std::string cx = std::to_string(size.width), cy = std::to_string(size.height);
        Start("w:r");
        Start("w:drawing");
        Start("wp:inline");
        for (const char* distance : {"distT", "distB", "distL", "distR"})
            Attribute(distance, "0");
        Start("wp:extent");
        Attribute("cx", cx);
        Attribute("cy", cy);
        End();
        Start("wp:docPr");
        Attribute("id", id);
        Attribute("name", "Picture " + id);
        End();
        Start("a:graphic");
        Start("a:graphicData");
        Attribute("uri", kPic);
        Start("pic:pic");
        Start("pic:nvPicPr");
        Start("pic:cNvPr");
        Attribute("id", id);
        Attribute("name", XmlText(picture.name));
        End();
        Empty("pic:cNvPicPr");
        End();
        Start("pic:blipFill");
        Start("a:blip");
        Attribute("r:embed", "rIdPicture" + id);
        End();
        Start("a:stretch");
        Empty("a:fillRect");
        End();
        End();  // pic:blipFill
        Start("pic:spPr");
        Start("a:xfrm");
        Start("a:off");
        Attribute("x", "0");
        Attribute("y", "0");
        End();
        Start("a:ext");
        Attribute("cx", cx);
        Attribute("cy", cy);
        End();
        End();  // a:xfrm
        Start("a:prstGeom");
        Attribute("prst", "rect");
        End();
        End();  // pic:spPr
        End();  // pic:pic
        End();  // a:graphicData
        End();  // a:graphic
        End();  // wp:inline
        End();  // w:drawing
        End();  // w:r
    }

    void Border(const char* side)
    {
        Start(side);
        Attribute("w:val", "single");
        // A border's w:sz counts eighths of a point, so 4 is a half-point line.
        Attribute("w:sz", "4");
        Attribute("w:space", "0");
        Attribute("w:color", "000000");
        End();
    }

    void WriteTable(const Table& table)
    {
        // The grid is as wide as the widest row; a narrower row's last cell
        // spans the columns it lacks, so every row keeps its own cells.
        std::size_t columns = 1;
        // Starting at one gives a table without rows or cells one grid column. Rows of 3, 1 and 2
        // cells give 3 columns.
        for (const Row& row : table.rows)
            columns = std::max(columns, row.cells.size());
        // A zero or negative text width still yields a positive table width.
        const std::int64_t width = std::max<std::int64_t>(m_look.textWidthTwips, 1);
        // With the default width, 9638 / 3 = 3212 twips per column. The table then declares 9636,
        // the columns' sum, so rounding never makes the grid and the table disagree.
        const std::int64_t column = std::max<std::int64_t>(width / static_cast<std::int64_t>(columns), 1);
        Start("w:tbl");
        Start("w:tblPr");
        Start("w:tblW");
        Attribute("w:w", std::to_string(column * static_cast<std::int64_t>(columns)));
        Attribute("w:type", "dxa");
        End();
        // Lines around every cell, as a table added by Word's automation has.
        Start("w:tblBorders");
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
            Border(side);
        End();
        End();  // w:tblPr
        Start("w:tblGrid");
        const std::string columnWidth = std::to_string(column);
        for (std::size_t i = 0; i < columns; ++i) {
            Start("w:gridCol");
            Attribute("w:w", columnWidth);
            End();
        }
        End();
        for (const Row& row : table.rows) {
            Start("w:tr");
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                // In a 3-column grid, a row of 2 cells writes spans 1 and 2, the second cell being
                // 6424 twips wide; a one-cell row spans all 3.
                const std::size_t span = c + 1 == row.cells.size() ? columns - c : 1;
                Start("w:tc");
                Start("w:tcPr");
                Start("w:tcW");
                Attribute("w:w", std::to_string(column * static_cast<std::int64_t>(span)));
                Attribute("w:type", "dxa");
                End();
                if (span > 1)
                    Valued("w:gridSpan", std::to_string(span));
                End();  // w:tcPr
                for (const Paragraph& paragraph : row.cells[c].paragraphs)
                    WriteParagraph(paragraph);
                End();  // w:tc
            }
            End();  // w:tr
        }
        End();  // w:tbl
    }

    const RecoveredContent& m_content;
    const TypedLook& m_look;
    PieceMedia& m_media;
    const std::string m_font;
    const std::string m_size;
    const std::string m_color;
    std::unique_ptr<xmlTextWriter, WriterDeleter> m_writer;
};

std::string ContentTypes(const PieceMedia& media)
{
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // A Default is listed only for kinds that a placed picture uses, once per kind however many
    // pictures share it.
    for (const auto& kind : kMediaKinds)
        if (std::any_of(media.entries.begin(), media.entries.end(),
                        [&](const auto& entry) { return entry.second.kind == &kind; }))
            types += std::string("<Default Extension=\"") + kind.fileExtension + "\" ContentType=\"" +
                     kind.contentType + "\"/>";
    types += std::string("<Override PartName=\"/word/document.xml\" ContentType=\"") + docx::kMainDocumentType +
             "\"/></Types>";
    return types;
}

std::string MediaPartName(const PieceMedia::Entry& entry)
{
    // Picture index 2 stored as PNG becomes "media/image3.png". This target is relative to word/,
    // which is where the part is written.
    return "media/image" + std::to_string(entry.picture + 1) + "." + entry.kind->fileExtension;
}

}  // namespace

std::optional<Piece> NextPiece(const RecoveredContent& content, std::uint64_t budget, bool final)
{
    const auto& blocks = content.Blocks();
    // The final piece takes every block with nothing after it, whatever it weighs.
    if (final)
        return Piece{0, blocks.size(), false, false};
    // Below the budget, no cut is sought.
    if (content.Weight() < budget)
        return std::nullopt;
    // The settled blocks up to the first paragraph (settled itself, or the
    // insertion point's) once they weigh the budget.
    const std::size_t settled = content.SettledBlocks();
    std::uint64_t weight = 0;
    // Runs one past the settled blocks, to the insertion point's paragraph, but no further than
    // the blocks go. The weight counts only settled blocks before i.
    for (std::size_t i = 0; i <= settled && i < blocks.size(); ++i) {
        const auto* paragraph = std::get_if<Paragraph>(&blocks[i]);
        // The insertion point's paragraph, while empty, may still give way
        // to a table: the next piece would start with that table.
        const bool mayGoToATable = i == settled && paragraph && paragraph->Empty() && !paragraph->pageBreakBefore;
        // The cut falls before the first paragraph reached once blocks [0, i) weigh the budget; i
        // > 0 keeps a piece from being empty. With budget 100, a settled paragraph of 60 and a
        // table of 50, the paragraph after the table cuts at 2. If that paragraph is the empty
        // insertion-point paragraph without a page break, nothing goes yet.
        if (i > 0 && paragraph && weight >= budget && !mayGoToATable)
            return Piece{0, i, true, paragraph->pageBreakBefore};
        if (i < settled)
            weight += BlockWeight(blocks[i]);
    }
    // Either the weight was not reached or no paragraph follows it within reach, so the content
    // waits.
    return std::nullopt;
}

std::string DocumentXml(const RecoveredContent& content, const Piece& piece, const TypedLook& look)
{
    PieceMedia media;
    // The media record is discarded; only the XML is wanted.
    return DocumentWriter(content, look, media).Write(piece);
}

bool WritePackage(const std::filesystem::path& file, const RecoveredContent& content, const Piece& piece,
                  const TypedLook& look)
{
    PieceMedia media;
    std::string document = DocumentWriter(content, look, media).Write(piece);
    // An empty document means the writer or its buffer could not be created.
    if (document.empty())
        return false;
    // Four fixed parts come first; the media parts are appended after them.
    std::vector<docx::PackagePart> parts(4);
    parts[0].name = "[Content_Types].xml";
    parts[0].content = ContentTypes(media);
    parts[1].name = "_rels/.rels";
    parts[1].content = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                       docx::kOfficeDocumentRelationship + "\" Target=\"word/document.xml\"/></Relationships>";
    std::string relationships = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The targets are the same names the media parts get below, and the ids match those written
    // into the drawings.
    for (const auto& [index, entry] : media.entries)
        relationships += "<Relationship Id=\"rIdPicture" + std::to_string(index + 1) + "\" Type=\"" +
                         kImageRelationship + "\" Target=\"" + MediaPartName(entry) + "\"/>";
    relationships += "</Relationships>";
    parts[2].name = "word/_rels/document.xml.rels";
    parts[2].content = std::move(relationships);
    parts[3].name = "word/document.xml";
    parts[3].content = std::move(document);
    for (const auto& [index, entry] : media.entries) {
        // The index is in range, as WritePicture records only pictures it found. The picture bytes
        // are stored as they are.
        const ByteImage bytes = content.Pictures()[index].bytes;
        docx::PackagePart part;
        part.name = "word/" + MediaPartName(entry);
        part.content = std::string(bytes.begin(), bytes.end());
        parts.push_back(std::move(part));
    }
    return docx::WritePackage(file, parts);
}

}  // namespace typed
