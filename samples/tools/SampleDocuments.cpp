#include "samples/tools/SampleDocuments.h"

#include "docengine/CompoundFileWriter.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace samples {
namespace {

// The text of both samples: a short letter, one paragraph per line.
constexpr std::array<std::string_view, 9> kParagraphs = {
    "Quorvel sample document",
    "This letter was written by the Quorvel sample generator so that the repair can be tried on a file that "
    "belongs to nobody. It is damaged on purpose: the structures that tell a reader where the text lies have "
    "been wiped, while the text itself is still in the file.",
    "Dear reader,",
    "thank you for trying Quorvel. When the repair works, you are reading this letter in a new document that "
    "Word or a compatible office suite has saved. Every paragraph below should be there, in the same order.",
    "First paragraph: the quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.",
    "Second paragraph: sphinx of black quartz, judge my vow. How vexingly quick daft zebras jump.",
    "Third paragraph: the five boxing wizards jump quickly. Jackdaws love my big sphinx of quartz.",
    "With kind regards,",
    "The Quorvel team",
};

void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void Append16(Bytes& b, std::uint16_t v)
{
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

void Append32(Bytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

void AppendText(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

Bytes ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- the binary document ----------------------------------------------------

constexpr std::uint32_t kTextOffset = 0x400;  // where Word 97 puts the text in WordDocument
constexpr std::size_t kFcLcbStart = 0x9A;     // the FIB's table of (offset, size) pairs
constexpr std::size_t kFcLcbCount = 93;       // as many pairs as Word 97 writes
constexpr std::size_t kStshfOrigPair = 0;     // the style sheet's pairs
constexpr std::size_t kStshfPair = 1;
constexpr std::size_t kClxPair = 33;          // the piece table's pair

// A style sheet with the one style every document has: Normal. Its header
// is what identifies a table stream (cbSTDBaseInFile 10, style names
// written).
Bytes StyleSheet()
{
    Bytes stsh;
    Append16(stsh, 18);      // cbStshi
    Append16(stsh, 1);       // cstd
    Append16(stsh, 10);      // cbSTDBaseInFile
    Append16(stsh, 1);       // fStdStylenamesWritten
    Append16(stsh, 0x5B);    // stiMaxWhenSaved
    Append16(stsh, 0x0F);    // istdMaxFixedWhenSaved
    Append16(stsh, 0);       // nVerBuiltInNamesWhenSaved
    Append16(stsh, 0);       // rgftcStandardChpStsh: three fonts, all the first
    Append16(stsh, 0);
    Append16(stsh, 0);

    Bytes std;
    Append16(std, 0x0000);             // sti 0: Normal
    Append16(std, 0x0FFF << 4 | 1);    // paragraph style, no base style
    Append16(std, 0x0000 << 4 | 2);    // two property groups, next style Normal
    Append16(std, 0);                  // bchUpe
    Append16(std, 0);                  // grfstd
    const std::string_view name = "Normal";
    Append16(std, static_cast<std::uint16_t>(name.size()));
    for (char c : name)
        Append16(std, static_cast<std::uint8_t>(c));
    Append16(std, 0);
    Append16(std, 2);                  // paragraph properties: the style index only
    Append16(std, 0);
    Append16(std, 0);                  // character properties: none
    Append16(stsh, static_cast<std::uint16_t>(std.size()));
    stsh.insert(stsh.end(), std.begin(), std.end());
    return stsh;
}

// The file information block of a Word 97 document with ccpText characters
// of main text and nothing else; in 1Table the style sheet comes first, the
// piece table at clxOffset.
Bytes FileInformationBlock(std::uint32_t cbMac, std::uint32_t ccpText, std::uint32_t stshSize, std::uint32_t clxOffset,
                           std::uint32_t clxSize)
{
    Bytes fib(kTextOffset, 0);
    Put16(fib, 0x00, 0xA5EC);  // wIdent
    Put16(fib, 0x02, 0x00C1);  // nFib: Word 97
    Put16(fib, 0x06, 0x0409);  // lid: English (United States)
    Put16(fib, 0x0A, 0x1200);  // fWhichTblStm (1Table), fExtChar
    Put16(fib, 0x0C, 0x00BF);  // nFibBack
    Put16(fib, 0x20, 14);      // csw
    Put16(fib, 0x3E, 22);      // cslw
    Put32(fib, 0x40, cbMac);       // the bytes of WordDocument in use
    Put32(fib, 0x4C, ccpText);     // ccpText; the other stories are empty
    Put16(fib, 0x98, static_cast<std::uint16_t>(kFcLcbCount));
    for (std::size_t pair : {kStshfOrigPair, kStshfPair}) {
        Put32(fib, kFcLcbStart + pair * 8, 0);  // the style sheet starts 1Table
        Put32(fib, kFcLcbStart + pair * 8 + 4, stshSize);
    }
    Put32(fib, kFcLcbStart + kClxPair * 8, clxOffset);
    Put32(fib, kFcLcbStart + kClxPair * 8 + 4, clxSize);
    Put16(fib, kFcLcbStart + kFcLcbCount * 8, 0);         // cswNew
    return fib;
}

// One piece: all ccpText characters, 8-bit, at kTextOffset.
Bytes PieceTable(std::uint32_t ccpText)
{
    Bytes plcPcd;
    Append32(plcPcd, 0);
    Append32(plcPcd, ccpText);
    Append16(plcPcd, 0);                               // piece flags
    Append32(plcPcd, (kTextOffset * 2) | 0x40000000);  // 8-bit text at kTextOffset
    Append16(plcPcd, 0);                               // no property modifier
    Bytes clx = {0x02};                                // Pcdt
    Append32(clx, static_cast<std::uint32_t>(plcPcd.size()));
    clx.insert(clx.end(), plcPcd.begin(), plcPcd.end());
    return clx;
}

// ---- the package -----------------------------------------------------------------

std::uint32_t Crc32(const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (auto byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string XmlEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string DocumentXml()
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (auto paragraph : kParagraphs)
        xml += "<w:p><w:r><w:t xml:space=\"preserve\">" + XmlEscaped(paragraph) + "</w:t></w:r></w:p>";
    xml += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
           "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" "
           "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return xml;
}

struct Entry {
    std::string name;
    std::string content;
};

std::vector<Entry> PackageEntries()
{
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"docProps/core.xml\"/></Relationships>"},
        {"word/document.xml", DocumentXml()},
        {"docProps/core.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:title>Quorvel sample document</dc:title><dc:creator>Quorvel sample generator</dc:creator>"
         "</cp:coreProperties>"},
    };
}

constexpr std::uint16_t kDos1980 = 0x0021;  // 1 January 1980, the date Word writes

}  // namespace

Bytes IntactDocument(const std::filesystem::path& scratch)
{
    Bytes text;
    for (auto paragraph : kParagraphs) {
        AppendText(text, paragraph);
        text.push_back('\r');
    }
    const auto ccpText = static_cast<std::uint32_t>(text.size());
    // Word keeps its table stream at 4096 bytes or more, as a stream of its
    // own sectors right behind WordDocument: style sheet, then piece table.
    Bytes table = StyleSheet();
    const auto stshSize = static_cast<std::uint32_t>(table.size());
    const auto clxOffset = static_cast<std::uint32_t>(table.size());
    const auto clx = PieceTable(ccpText);
    table.insert(table.end(), clx.begin(), clx.end());
    table.resize(4096, 0);

    // Room behind the text, as Word leaves it: at least four empty sectors.
    const std::uint32_t used = kTextOffset + ccpText;
    const std::uint32_t streamSize = (used + 4 * 512 + 511) / 512 * 512;
    Bytes wordDocument =
        FileInformationBlock(used, ccpText, stshSize, clxOffset, static_cast<std::uint32_t>(clx.size()));
    wordDocument.insert(wordDocument.end(), text.begin(), text.end());
    wordDocument.resize(streamSize, 0);

    const auto file = scratch / "sample.doc";
    {
        auto writer = cfb::CompoundFileWriter::Create(file);
        if (!writer || !writer->WriteStream(u"WordDocument", wordDocument) || !writer->WriteStream(u"1Table", table)
            || !writer->Close())
            return {};
    }
    auto bytes = ReadAll(file);
    std::filesystem::remove(file);
    return bytes;
}

Bytes IntactPackage()
{
    Bytes zip;
    Bytes directory;
    std::uint16_t count = 0;
    for (const auto& entry : PackageEntries()) {
        const Bytes data(entry.content.begin(), entry.content.end());
        const auto crc = Crc32(data);
        const auto offset = static_cast<std::uint32_t>(zip.size());
        Append32(zip, 0x04034B50);
        Append16(zip, 20);  // version needed
        Append16(zip, 0);   // flags
        Append16(zip, 0);   // stored
        Append16(zip, 0);   // time
        Append16(zip, kDos1980);
        Append32(zip, crc);
        Append32(zip, static_cast<std::uint32_t>(data.size()));
        Append32(zip, static_cast<std::uint32_t>(data.size()));
        Append16(zip, static_cast<std::uint16_t>(entry.name.size()));
        Append16(zip, 0);
        AppendText(zip, entry.name);
        zip.insert(zip.end(), data.begin(), data.end());

        Append32(directory, 0x02014B50);
        Append16(directory, 45);  // made by
        Append16(directory, 20);
        Append16(directory, 0);
        Append16(directory, 0);
        Append16(directory, 0);
        Append16(directory, kDos1980);
        Append32(directory, crc);
        Append32(directory, static_cast<std::uint32_t>(data.size()));
        Append32(directory, static_cast<std::uint32_t>(data.size()));
        Append16(directory, static_cast<std::uint16_t>(entry.name.size()));
        Append16(directory, 0);  // extra
        Append16(directory, 0);  // comment
        Append16(directory, 0);  // disk
        Append16(directory, 0);  // internal attributes
        Append32(directory, 0);  // external attributes
        Append32(directory, offset);
        AppendText(directory, entry.name);
        ++count;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    Append32(zip, 0x06054B50);
    Append16(zip, 0);
    Append16(zip, 0);
    Append16(zip, count);
    Append16(zip, count);
    Append32(zip, static_cast<std::uint32_t>(directory.size()));
    Append32(zip, directoryOffset);
    Append16(zip, 0);
    return zip;
}

Bytes DamageDocument(Bytes document)
{
    const auto wipeSector = [&](std::size_t headerField) {
        if (headerField + 4 > document.size())
            return;
        const std::uint32_t sector = document[headerField] | (document[headerField + 1] << 8)
                                     | (document[headerField + 2] << 16)
                                     | (static_cast<std::uint32_t>(document[headerField + 3]) << 24);
        const std::size_t start = (static_cast<std::size_t>(sector) + 1) * 512;
        if (sector < 0xFFFFFFFAu && start + 512 <= document.size())
            std::fill_n(document.begin() + static_cast<std::ptrdiff_t>(start), 512, std::uint8_t{0});
    };
    wipeSector(0x30);  // the first directory sector
    wipeSector(0x4C);  // the first FAT sector
    return document;
}

Bytes DamagePackage(Bytes package)
{
    // Find the last local header and cut halfway into its data.
    std::size_t last = 0;
    for (std::size_t i = 0; i + 4 <= package.size(); ++i)
        if (package[i] == 0x50 && package[i + 1] == 0x4B && package[i + 2] == 0x03 && package[i + 3] == 0x04)
            last = i;
    const std::size_t cut = last + 30 + (package.size() - last - 30) / 4;
    package.resize(std::min(cut, package.size()));
    return package;
}

}  // namespace samples
