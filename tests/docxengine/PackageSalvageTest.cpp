// Salvage inside damaged packages, on parts built in the test: deflate
// streams cut, zeroed and flipped, with the words that must come back and
// none that must not; XML cut at every point and nested without end; the
// package's description made to agree with the parts left; packages behind
// foreign bytes, cut inside their main part, or written with their sizes
// after the data and the descriptor lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include <libxml/parser.h>
#include <zlib.h>

#include "IndependentReader.h"
#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/InflateSalvage.h"
#include "docxengine/MarkupJudge.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/PackageConsistency.h"
#include "docxengine/PackageParts.h"
#include "repair/ResultJudge.h"
#include "docxengine/XmlRepair.h"
#include "job/FileSignatures.h"
#include "support/TestSupport.h"

using namespace docxtest;

namespace {

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A main part of WordprocessingML: numbered words in paragraphs of runs,
// every fifth paragraph a one-row table of two cells.
std::string MainPart(std::size_t paragraphs, std::vector<std::string>& words)
{
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" << kW
      << "\" xmlns:r=\"" << kR << "\"><w:body>";
    std::size_t n = 0;
    auto run = [&](std::size_t count) {
        x << "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">";
        for (std::size_t i = 0; i < count; ++i) {
            const std::string word = "w" + std::to_string(100000 + n++);
            words.push_back(word);
            x << word << ' ';
        }
        x << "</w:t></w:r>";
    };
    for (std::size_t p = 0; p < paragraphs; ++p) {
        if (p % 5 == 4) {
            x << "<w:tbl><w:tr><w:tc><w:p>";
            run(3);
            x << "</w:p></w:tc><w:tc><w:p>";
            run(3);
            x << "</w:p></w:tc></w:tr></w:tbl>";
            continue;
        }
        x << "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:spacing w:after=\"120\"/></w:pPr>";
        run(4);
        run(5);
        x << "</w:p>";
    }
    x << "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:body></w:document>";
    return x.str();
}

Bytes RawDeflate(const std::string& text)
{
    z_stream s;
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, text.size()));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

std::vector<std::string> Tokens(const std::vector<std::string>& paragraphs)
{
    std::vector<std::string> tokens;
    for (const auto& p : paragraphs) {
        std::istringstream in(p);
        for (std::string t; in >> t;)
            tokens.push_back(t);
    }
    return tokens;
}

// The share of expected words among the tokens, and the share of tokens
// that are none of the expected words (noise that reached the text).
struct Recall {
    double found = 0;
    double foreign = 0;
};

Recall Measure(const std::vector<std::string>& tokens, const std::vector<std::string>& expected)
{
    const std::set<std::string> want(expected.begin(), expected.end());
    std::set<std::string> got;
    std::size_t foreign = 0;
    for (const auto& t : tokens) {
        if (want.count(t))
            got.insert(t);
        else
            ++foreign;
    }
    Recall r;
    r.found = expected.empty() ? 1.0 : static_cast<double>(got.size()) / static_cast<double>(want.size());
    r.foreign = tokens.empty() ? 0.0 : static_cast<double>(foreign) / static_cast<double>(tokens.size());
    return r;
}

// Parsed strictly: no recovery, no tolerance.
bool WellFormed(const std::string& xml)
{
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

struct StreamDamage {
    const char* name;
    std::function<void(Bytes&)> apply;
    double minFound;
    double maxFound;
};

void Zero(Bytes& b, std::size_t at, std::size_t count)
{
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + count)), 0);
}

}  // namespace

void CheckSalvage(const Bytes& deflated, const std::vector<StreamDamage>& cases, const std::vector<std::string>& words)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = deflated;
        c.apply(damaged);
        const auto salvaged = docx::SalvageDeflated(damaged, 64 << 20);
        const auto repaired = docx::RepairXml(salvaged.bytes);
        ASSERT_TRUE(repaired.has_value());
        EXPECT_TRUE(WellFormed(*repaired));
        EXPECT_EQ(repaired->find(docx::kLostByte), std::string::npos);
        const Recall r = Measure(Tokens(docx::ParagraphTexts(*repaired)), words);
        EXPECT_GE(r.found, c.minFound);
        EXPECT_LE(r.found, c.maxFound);
        // A word cut at a seam or the end may stand broken; noise may not.
        EXPECT_LE(r.foreign, 0.01) << "found " << r.found;
    }
}

TEST(InflateSalvage, ACutStreamGivesBackTheWordsBeforeTheCut)
{
    std::vector<std::string> words;
    const std::string xml = MainPart(2500, words);
    const Bytes deflated = RawDeflate(xml);
    ASSERT_GT(deflated.size(), 40000u);
    const std::size_t n = deflated.size();
    const auto intact = docx::SalvageDeflated(deflated, 64 << 20);
    EXPECT_TRUE(intact.complete);
    EXPECT_EQ(intact.bytes, xml);
    CheckSalvage(deflated,
                 {
                     {"intact", [](Bytes&) {}, 1.0, 1.0},
                     {"cut at a quarter", [&](Bytes& b) { b.resize(n / 4); }, 0.2, 0.3},
                     {"cut at half", [&](Bytes& b) { b.resize(n / 2); }, 0.45, 0.55},
                     {"cut at 90 %", [&](Bytes& b) { b.resize(n * 9 / 10); }, 0.85, 0.95},
                 },
                 words);
}

// A real main part: its text is less regular than any made here, which is
// what decides how much a decoder that went astray copies on.
TEST(InflateSalvage, DamageInTheMiddleCostsItsOwnBlocksAndLeavesNoNoise)
{
    QUORVEL_REQUIRE_CORPUS();
    const Bytes package = testsupport::ReadFileBytes(testsupport::CorpusDir() / "docx/ooxmlsdk_complex2005_12rtm.docx");
    const auto parts = docx::ReadPackageParts(package);
    ASSERT_TRUE(parts.has_value());
    Bytes deflated;
    std::string xml;
    for (const auto& p : *parts)
        if (p.name == "word/document.xml") {
            deflated.assign(p.compressed.begin(), p.compressed.end());
            xml = docx::IntactContent(p, 64 << 20).value_or("");
        }
    ASSERT_GT(deflated.size(), 60000u);
    const auto words = Tokens(docx::ParagraphTexts(xml));
    const std::size_t n = deflated.size();
    auto flip = [&](Bytes& b, int count) {
        std::uint32_t state = 1215;
        for (int i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            b[state % n] ^= 0x5A;
        }
    };
    // Floors as measured, with a margin: a zeroed block costs the deflate
    // blocks it falls in, and what later blocks copy from them.
    CheckSalvage(deflated,
                 {
                     {"a zeroed 4 KiB block", [&](Bytes& b) { Zero(b, n * 2 / 5, 4096); }, 0.9, 1.0},
                     {"three zeroed 4 KiB blocks",
                      [&](Bytes& b) {
                          for (std::size_t k = 1; k <= 3; ++k)
                              Zero(b, n * k / 4, 4096);
                      },
                      0.45, 1.0},
                     {"one flipped byte", [&](Bytes& b) { b[n / 2] ^= 0x5A; }, 0.85, 1.0},
                     {"five flipped bytes", [&](Bytes& b) { flip(b, 5); }, 0.8, 1.0},
                     {"a zeroed block, then cut", [&](Bytes& b) { Zero(b, n / 4, 4096), b.resize(n * 3 / 4); }, 0.4,
                      0.8},
                 },
                 words);
}

// One wrong byte at a time, as a failing disk or a bad transfer leaves
// them: with the part's CRC-32 the stream comes back exactly as written,
// and without it the words do. Damage lands in the text, in a tag, in the
// namespace declarations of the root element and in a block header.
TEST(InflateSalvage, WrongBytesAreMendedToThePartAsWritten)
{
    QUORVEL_REQUIRE_CORPUS();
    const Bytes package = testsupport::ReadFileBytes(testsupport::CorpusDir() / "docx/docx4j_toc.docx");
    const auto parts = docx::ReadPackageParts(package);
    ASSERT_TRUE(parts.has_value());
    Bytes deflated;
    std::string xml;
    std::uint32_t crc = 0;
    for (const auto& p : *parts)
        if (p.name == "word/document.xml") {
            deflated.assign(p.compressed.begin(), p.compressed.end());
            xml = docx::IntactContent(p, 64 << 20).value_or("");
            crc = p.crc32;
        }
    ASSERT_GT(deflated.size(), 5000u);
    const auto words = Tokens(docx::ParagraphTexts(xml));
    const std::size_t n = deflated.size();
    // exact: one damaged byte, which the CRC-32 pins down. With several,
    // a change that swaps one letter of text for another reads as well as
    // the byte that was there (and a damaged byte that only changes a
    // letter breaks nothing to be found by), so only the words are asserted. blind:
    // checked without the CRC-32 too; near the stream's end too little
    // follows a change to tell the right one without it.
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::uint8_t>> flips;  // offset, xor mask (0xFF: zeroed)
        bool exact;
        bool blind;
    };
    const std::vector<Case> cases = {
        {"one bit in the namespace declarations", {{322, 0x10}}, true, true},
        {"one byte in the middle", {{n / 2, 0x5A}}, true, true},
        {"a zeroed byte near the end", {{n - 200, 0xFF}}, true, false},
        {"the block header", {{40, 0x04}}, true, true},
        {"five bytes spread out", {{322, 0x5A}, {n / 4, 0x5A}, {n / 2, 0x08}, {n * 3 / 4, 0x5A}, {n - 60, 0x01}}, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = deflated;
        for (const auto& [at, mask] : c.flips)
            damaged[at] = mask == 0xFF ? 0 : static_cast<std::uint8_t>(damaged[at] ^ mask);
        ASSERT_NE(damaged, deflated);
        const auto withCrc = docx::SalvageDeflated(damaged, 64 << 20, crc);
        EXPECT_TRUE(withCrc.complete);
        if (c.exact) {
            EXPECT_EQ(withCrc.mended, 1u);
            EXPECT_TRUE(withCrc.bytes == xml) << "came back " << withCrc.bytes.size() << " of " << xml.size() << " bytes";
        }
        // Floors as measured, with a margin; where several bytes were
        // damaged, a letter or two of text may stay wrong.
        const double floor = c.exact ? 0.95 : 0.9, ceiling = c.exact ? 0.03 : 0.05;
        const Recall mended = Measure(Tokens(docx::ParagraphTexts(withCrc.bytes)), words);
        EXPECT_GE(mended.found, floor);
        EXPECT_LE(mended.foreign, ceiling);
        if (!c.blind)
            continue;
        const auto blind = docx::SalvageDeflated(damaged, 64 << 20);
        const auto repaired = docx::RepairXml(blind.bytes);
        ASSERT_TRUE(repaired.has_value());
        const Recall r = Measure(Tokens(docx::ParagraphTexts(*repaired)), words);
        EXPECT_GE(r.found, floor);
        EXPECT_LE(r.foreign, ceiling);
    }
}

// What the judge of inflated markup calls noise: bytes no UTF-8 text holds
// and a namespace a decoder garbled; never the parts of a real package.
TEST(MarkupJudge, GarbledCharactersAndNamespacesAreNoiseRealPartsAreNot)
{
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<w:document xmlns:w=\"" + w + "\"><w:body><w:p><w:r><w:t>caf\xc3\xa9</w:t></w:r></w:p>", false},
        {"<w:document xmlns:w=\"" + w + "\"><w:body><w:p><w:r><w:t>caf\x95" "e</w:t></w:r></w:p>", true},
        {"<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/maim\">", true},
        {"<w:document xmlns:w=\"http://schemas.microsoft.com/con\x95hemas\">", true},
        // a later version of a known namespace is no garbling
        {"<w:document xmlns:w16=\"http://schemas.microsoft.com/office/word/2023/wordml\" xmlns:w=\"" + w + "\">",
         false},
        {"<w:document xmlns:x=\"http://example.org/own/namespace\" xmlns:w=\"" + w + "\">", false},
    };
    for (const auto& [text, noise] : cases) {
        docx::MarkupJudge judge;
        EXPECT_EQ(judge.FirstNoise(text) != docx::MarkupJudge::kClean, noise) << text;
    }
    // A character cut by the end of one block goes on in the next.
    docx::MarkupJudge judge;
    EXPECT_EQ(judge.FirstNoise("<w:t>caf\xc3"), docx::MarkupJudge::kClean);
    EXPECT_EQ(judge.FirstNoise("\xa9 au lait</w:t>"), docx::MarkupJudge::kClean);

    QUORVEL_REQUIRE_CORPUS();
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::CorpusDir() / "docx")) {
        const Bytes package = testsupport::ReadFileBytes(entry.path());
        const auto parts = docx::ReadPackageParts(package);
        if (!parts)
            continue;
        for (const auto& p : *parts) {
            if (!docx::IsXmlPartName(p.name))
                continue;
            const auto content = docx::IntactContent(p, 64 << 20);
            if (!content)
                continue;
            docx::MarkupJudge partJudge;
            const auto noise = partJudge.FirstNoise(*content);
            EXPECT_EQ(noise, docx::MarkupJudge::kClean)
                << entry.path().filename() << " " << p.name << ": " << content->substr(noise < content->size() ? noise : 0, 120);
        }
    }
}

TEST(InflateSalvage, NoiseAndNothingGiveBackNothing)
{
    EXPECT_TRUE(docx::SalvageDeflated({}, 1 << 20).bytes.empty());
    const Bytes noise = RandomBytes(200000, 77);
    const auto salvaged = docx::SalvageDeflated(noise, 1 << 20);
    EXPECT_FALSE(salvaged.complete);
    EXPECT_FALSE(docx::RepairXml(salvaged.bytes).has_value() &&
                 !docx::ParagraphTexts(*docx::RepairXml(salvaged.bytes)).empty());
}

TEST(InflateSalvage, OutputStopsAtItsLimit)
{
    std::vector<std::string> words;
    const std::string text = MainPart(12000, words);
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    const auto salvaged = docx::SalvageDeflated(RawDeflate(text), 1 << 20);
    EXPECT_TRUE(salvaged.limited);
    EXPECT_EQ(salvaged.bytes, text.substr(0, std::size_t{1} << 20));
}

TEST(XmlRepair, ACutAtEveryPointKeepsWhatCameBeforeItWellFormed)
{
    std::vector<std::string> words;
    const std::string xml = MainPart(6, words);
    const std::size_t rootEnd = xml.find("<w:body>");
    for (std::size_t cut = 0; cut <= xml.size(); ++cut) {
        SCOPED_TRACE(cut);
        const auto repaired = docx::RepairXml(std::string_view(xml).substr(0, cut));
        if (cut < rootEnd) {
            // before the root's start tag is whole there is no document
            if (repaired) {
                EXPECT_TRUE(docx::ParagraphTexts(*repaired).empty());
            }
            continue;
        }
        ASSERT_TRUE(repaired.has_value());
        ASSERT_TRUE(WellFormed(*repaired));
        // The words that come back are the first ones, in order; only the
        // last may be cut.
        const auto tokens = Tokens(docx::ParagraphTexts(*repaired));
        ASSERT_LE(tokens.size(), words.size());
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
            ASSERT_EQ(tokens[i], words[i]);
        if (!tokens.empty()) {
            EXPECT_TRUE(words[tokens.size() - 1].starts_with(tokens.back()));
        }
        if (cut == xml.size()) {
            EXPECT_EQ(tokens, words);
        }
    }
}

TEST(XmlRepair, LostStretchesCostOnlyTheMarkupAndTextTheyTouch)
{
    std::vector<std::string> words;
    const std::string xml = MainPart(40, words);
    // Lost bytes in the middle of a tag, of an attribute, of a word, and a
    // seam that joins a table cell to a plain paragraph.
    std::string damaged = xml;
    for (const char* at : {"<w:spacing", "w:rsidR=\"00A1", "w100250", "<w:tc><w:p>"}) {
        auto pos = damaged.find(at, damaged.size() / 3);
        ASSERT_NE(pos, std::string::npos) << at;
        damaged.replace(pos + 3, 2, std::string(2, docx::kLostByte));
    }
    const auto repaired = docx::RepairXml(damaged);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_TRUE(WellFormed(*repaired));
    const Recall r = Measure(Tokens(docx::ParagraphTexts(*repaired)), words);
    EXPECT_GE(r.found, 0.9);
    EXPECT_EQ(repaired->find(docx::kLostByte), std::string::npos);
    EXPECT_EQ(repaired->find("w:spac"), repaired->find("w:spacing"));  // no half tag survives
}

// Found on a corpus package with flipped bytes: the stretch before the loss
// ended inside a text box, the stretch after it never closed that box, and
// every later paragraph came back inside the text box, where the office's
// text (and a reader's eye) does not look for it.
TEST(XmlRepair, WhatFollowsALossStartsAgainInTheBody)
{
    const std::string before = std::string("<w:document xmlns:w=\"") + kW +
                               "\" xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body><w:p><w:r><w:pict><v:shape>"
                               "<v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p><w:p><w:r><w:t>cut";
    const std::string after = "t>lost</w:t></w:r><w:r><w:t>half</w:t></w:r></w:p><w:p><w:r><w:t>whole</w:t></w:r></w:p>"
                              "</w:body></w:document>";
    const auto repaired = docx::RepairXml(before + docx::kLostByte + after);
    ASSERT_TRUE(repaired.has_value());
    ASSERT_TRUE(WellFormed(*repaired)) << *repaired;
    // "half" and "whole" are paragraphs of the body, not of the text box
    const auto body = repaired->find("</w:txbxContent>");
    ASSERT_NE(body, std::string::npos) << *repaired;
    EXPECT_GT(repaired->find("<w:p><w:r><w:t>half</w:t></w:r></w:p>"), body) << *repaired;
    EXPECT_GT(repaired->find("<w:p><w:r><w:t>whole</w:t></w:r></w:p>"), body) << *repaired;
    const auto paragraphs = docx::ParagraphTexts(*repaired);
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"boxed", "cut", "", "half", "whole"}));
}

TEST(XmlRepair, NestingWithoutEndIsBoundedAndForbiddenBytesGo)
{
    std::string deep = "<w:document xmlns:w=\"" + std::string(kW) + "\"><w:body>";
    deep += "<w:p><w:r><w:t>before\xff\xfe text &bogus; &amp; &#1;</w:t></w:r></w:p>";
    for (int i = 0; i < 100000; ++i)
        deep += "<w:sdt>";
    deep += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    const auto repaired = docx::RepairXml(deep);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_TRUE(WellFormed(*repaired));
    std::size_t depth = 0, deepest = 0;
    for (std::size_t i = 0; i + 1 < repaired->size(); ++i) {
        if ((*repaired)[i] == '<' && (*repaired)[i + 1] == '/')
            --depth;
        else if ((*repaired)[i] == '<' && (*repaired)[i + 1] != '?' && (*repaired)[i + 1] != '!')
            ++depth, deepest = std::max(deepest, depth);
        if ((*repaired)[i] == '/' && (*repaired)[i + 1] == '>')
            --depth;
    }
    EXPECT_LE(deepest, docx::kMaxXmlDepth + 1);
    const auto paragraphs = docx::ParagraphTexts(*repaired);
    ASSERT_FALSE(paragraphs.empty());
    EXPECT_EQ(paragraphs.front(), "before text &bogus; & &#1;");
    EXPECT_NE(repaired->find("deep"), std::string::npos) << "what lies too deep joins a kept ancestor";
}

TEST(XmlRepair, ADamagedDeclarationIsWrittenBackAsOneEveryParserReads)
{
    // A flipped digit in the declaration: libxml2 recovers past an unknown
    // version but a strict reader (the office's) refuses it.
    for (const char* version : {"0.0", "9.9", "1.x", ""}) {
        const std::string xml = std::string("<?xml version=\"") + version +
                                "\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:ftr xmlns:w=\"" + kW +
                                "\"><w:p><w:r><w:t>kept words</w:t></w:r></w:p></w:ftr>";
        const auto repaired = docx::RepairXml(xml);
        ASSERT_TRUE(repaired.has_value()) << version;
        EXPECT_TRUE(WellFormed(*repaired)) << version << ": " << *repaired;
        EXPECT_EQ(docx::ParagraphTexts(*repaired), std::vector<std::string>{"kept words"}) << version;
    }
}

// A part that begins with a UTF-8 byte order mark, as some of Word's own
// writers make them (docx4j_toc.docx's main part), is whole: read as it
// stands, not repaired, and its words all there.
TEST(XmlRepair, AByteOrderMarkInFrontOfAPartIsNoDamage)
{
    const std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
                            "xmlns:w=\"" + std::string(kW) +
                            "\"><w:body><w:p><w:r><w:t>kept words</w:t></w:r></w:p></w:body></w:document>";
    EXPECT_TRUE(docx::IsWellFormedXml(xml));
    EXPECT_TRUE(docx::ParseWellFormed(xml));
    EXPECT_EQ(docx::ParagraphTexts(xml), std::vector<std::string>{"kept words"});
}

// ---- the package's description ------------------------------------------------

namespace {

docx::PackagePart Part(const std::string& name, const std::string& content)
{
    docx::PackagePart p;
    p.name = name;
    p.content = content;
    return p;
}

const char* kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
    "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/></Types>";

const char* kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

const char* kDocumentRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
    "Target=\"header1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
    "Target=\"/word/footer1.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://example.org/\" TargetMode=\"External\"/></Relationships>";

std::string Document()
{
    return std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW + "\" xmlns:r=\"" + kR +
           "\"><w:body><w:p><w:r><w:t>Body text</w:t></w:r></w:p><w:sectPr>"
           "<w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
           "<w:footerReference w:type=\"default\" r:id=\"rId3\"/></w:sectPr></w:body></w:document>";
}

std::vector<docx::PackagePart> WholePackage()
{
    const std::string hdr = std::string("<w:hdr xmlns:w=\"") + kW + "\"><w:p/></w:hdr>";
    const std::string ftr = std::string("<w:ftr xmlns:w=\"") + kW + "\"><w:p/></w:ftr>";
    return {Part("[Content_Types].xml", kContentTypes),
            Part("_rels/.rels", kRootRels),
            Part("word/document.xml", Document()),
            Part("word/_rels/document.xml.rels", kDocumentRels),
            Part("word/styles.xml", std::string("<w:styles xmlns:w=\"") + kW + "\"/>"),
            Part("word/header1.xml", hdr),
            Part("word/footer1.xml", ftr),
            Part("word/media/image1.png", "\x89PNG")};
}

void Remove(std::vector<docx::PackagePart>& parts, const std::string& name)
{
    parts.erase(std::remove_if(parts.begin(), parts.end(), [&](const auto& p) { return p.name == name; }),
                parts.end());
}

const docx::PackagePart* Find(const std::vector<docx::PackagePart>& parts, const std::string& name)
{
    for (const auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::string ContentOf(const std::vector<docx::PackagePart>& parts, const std::string& name)
{
    const auto* p = Find(parts, name);
    return p && p->content ? *p->content : std::string();
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

TEST(PackageConsistency, NamesOfMissingPartsGoAndEverythingElseStays)
{
    struct Case {
        const char* name;
        std::vector<std::string> missing;
        std::vector<std::string> goneFromDocumentRels;
        std::vector<std::string> goneFromContentTypes;
        bool headerReferenceStays;
        bool footerReferenceStays;
    };
    const std::vector<Case> cases = {
        {"nothing missing", {}, {}, {}, true, true},
        {"styles missing", {"word/styles.xml"}, {"styles.xml"}, {"/word/styles.xml"}, true, true},
        {"media missing", {"word/media/image1.png"}, {"media/image1.png"}, {}, true, true},
        {"header missing", {"word/header1.xml"}, {"header1.xml"}, {"/word/header1.xml"}, false, true},
        {"header and footer missing",
         {"word/header1.xml", "word/footer1.xml"},
         {"header1.xml", "/word/footer1.xml"},
         {"/word/header1.xml", "/word/footer1.xml"},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = WholePackage();
        for (const auto& m : c.missing)
            Remove(parts, m);
        const auto report = docx::MakeConsistent(parts);
        EXPECT_EQ(report.mainPart, "word/document.xml");
        EXPECT_EQ(report.droppedRelationships, c.goneFromDocumentRels.size());
        const std::string rels = ContentOf(parts, "word/_rels/document.xml.rels");
        const std::string types = ContentOf(parts, "[Content_Types].xml");
        const std::string doc = ContentOf(parts, "word/document.xml");
        for (const auto& target : c.goneFromDocumentRels)
            EXPECT_FALSE(Has(rels, "Target=\"" + target + "\"")) << target;
        for (const char* kept : {"styles.xml", "header1.xml", "/word/footer1.xml", "media/image1.png"})
            if (std::none_of(c.goneFromDocumentRels.begin(), c.goneFromDocumentRels.end(),
                             [&](const auto& g) { return g == kept; })) {
                EXPECT_TRUE(Has(rels, std::string("Target=\"") + kept + "\"")) << kept;
            }
        EXPECT_TRUE(Has(rels, "http://example.org/")) << "external targets are never dropped";
        for (const auto& name : c.goneFromContentTypes)
            EXPECT_FALSE(Has(types, "PartName=\"" + name + "\"")) << name;
        EXPECT_TRUE(Has(types, "PartName=\"/word/document.xml\""));
        EXPECT_EQ(Has(doc, "headerReference"), c.headerReferenceStays);
        EXPECT_EQ(Has(doc, "footerReference"), c.footerReferenceStays);
        EXPECT_TRUE(Has(doc, "Body text"));
        EXPECT_TRUE(WellFormed(doc) && WellFormed(rels) && WellFormed(types));
    }
}

TEST(PackageConsistency, LostDescriptionsAreWrittenAndADamagedMainNameIsFoundByContent)
{
    {
        SCOPED_TRACE("content types lost");
        auto parts = WholePackage();
        Remove(parts, "[Content_Types].xml");
        const auto report = docx::MakeConsistent(parts);
        EXPECT_TRUE(report.wroteContentTypes);
        ASSERT_EQ(parts.front().name, "[Content_Types].xml");
        const std::string types = *parts.front().content;
        EXPECT_TRUE(WellFormed(types));
        for (const char* piece :
             {"Extension=\"rels\"", "Extension=\"xml\"", "Extension=\"png\"",
              "PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"",
              "PartName=\"/word/header1.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\""})
            EXPECT_TRUE(Has(types, piece)) << piece;
    }
    {
        SCOPED_TRACE("root relationships lost");
        auto parts = WholePackage();
        Remove(parts, "_rels/.rels");
        const auto report = docx::MakeConsistent(parts);
        EXPECT_TRUE(report.wroteRootRelationships);
        const std::string rels = ContentOf(parts, "_rels/.rels");
        EXPECT_TRUE(Has(rels, "relationships/officeDocument\" Target=\"/word/document.xml\"")) << rels;
    }
    {
        SCOPED_TRACE("main part's name damaged");
        auto parts = WholePackage();
        for (auto& p : parts)
            if (p.name == "word/document.xml")
                p.name = "word/docu\x7f" "ent.xml";
        const auto report = docx::MakeConsistent(parts);
        EXPECT_EQ(report.mainPart, "word/docu\x7f" "ent.xml");
        EXPECT_TRUE(Has(ContentOf(parts, "_rels/.rels"), "Target=\"/word/docu\x7f" "ent.xml\""));
        EXPECT_FALSE(Has(ContentOf(parts, "_rels/.rels"), "Target=\"word/document.xml\""));
        EXPECT_TRUE(Has(ContentOf(parts, "[Content_Types].xml"), "PartName=\"/word/docu\x7f" "ent.xml\""));
    }
}

// Found by fuzzing: a part name damaged into bytes that are not UTF-8 went
// into the written [Content_Types].xml as they were, which no XML reader
// accepts.
TEST(PackageConsistency, NamesThatAreNotTextStayOutOfTheDescription)
{
    auto parts = WholePackage();
    Remove(parts, "[Content_Types].xml");
    parts.push_back(Part("word/fontTable.xm\xEC", "<a/>"));
    parts.push_back(Part("word/odd\xC3\x28name.xml", "<a/>"));
    const auto report = docx::MakeConsistent(parts);
    EXPECT_TRUE(report.wroteContentTypes);
    const std::string types = ContentOf(parts, "[Content_Types].xml");
    EXPECT_TRUE(WellFormed(types)) << types;
    EXPECT_TRUE(Has(types, "PartName=\"/word/document.xml\""));
}

// The package's candidates go before the one judge: the office's own
// reading of the damaged package wins only when it holds more of the
// document's words than the rebuilt package (beyond a word in a thousand);
// a tie keeps the rebuilt package, whose parts were checked one by one, and
// a candidate that holds none of them is no result.
TEST(ResultChoice, TheOfficeAloneWinsOnlyWithMoreOfTheDocumentsWords)
{
    struct Case {
        std::int64_t ours, alone;  // words of the yardstick held; -1: not opened
        int chosen;                // 0 ours, 1 the office alone, -1 none
    };
    judge::Promise promise;
    promise.yardWords = 10000;
    for (const Case c : {Case{9000, 9100, 1}, Case{9000, 9005, 0}, Case{9000, 9000, 0}, Case{9000, 8000, 0},
                         Case{9000, -1, 0}, Case{-1, 5, 1}, Case{-1, 0, -1}, Case{-1, -1, -1}, Case{0, 1, 1}}) {
        std::vector<judge::Candidate> candidates;
        for (const auto& [source, held] :
             {std::pair{judge::Source::RebuiltStreams, c.ours}, std::pair{judge::Source::OfficeAlone, c.alone}}) {
            judge::Candidate candidate;
            candidate.source = source;
            candidate.opened = held >= 0;
            candidate.held = held < 0 ? 0 : static_cast<std::uint64_t>(held);
            candidate.characters = candidate.held * 6;
            candidates.push_back(candidate);
        }
        const auto chosen = judge::Choose(promise, candidates);
        EXPECT_EQ(chosen ? static_cast<int>(*chosen) : -1, c.chosen) << c.ours << " / " << c.alone;
    }
}

TEST(PackageConsistency, TargetsResolveFromTheirSourcePart)
{
    EXPECT_EQ(docx::ResolveTarget("word/_rels/document.xml.rels", "media/a%20b.png"), "word/media/a b.png");
    EXPECT_EQ(docx::ResolveTarget("word/_rels/document.xml.rels", "../customXml/item1.xml"), "customXml/item1.xml");
    EXPECT_EQ(docx::ResolveTarget("word/_rels/document.xml.rels", "/word/./styles.xml"), "word/styles.xml");
    EXPECT_EQ(docx::ResolveTarget("_rels/.rels", "word/document.xml"), "word/document.xml");
    EXPECT_EQ(docx::ResolveTarget("_rels/.rels", "../../etc/passwd"), "");
}

// ---- whole packages through the engine (without Word) -------------------------

namespace {

struct PackageEntry {
    std::string name;
    std::string content;
};

std::vector<PackageEntry> SamplePackage(std::vector<std::string>& words)
{
    return {{"[Content_Types].xml", kContentTypes},
            {"_rels/.rels", kRootRels},
            {"word/_rels/document.xml.rels", kDocumentRels},
            {"word/document.xml", MainPart(1500, words)},
            {"word/styles.xml", std::string("<w:styles xmlns:w=\"") + kW + "\"/>"},
            {"word/header1.xml", std::string("<w:hdr xmlns:w=\"") + kW + "\"><w:p/></w:hdr>"},
            {"word/footer1.xml", std::string("<w:ftr xmlns:w=\"") + kW + "\"><w:p/></w:ftr>"},
            {"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07')}};
}

// The entries deflated, each with its data descriptor when asked for;
// offsets receives where each entry's data starts.
Bytes BuildPackage(const std::vector<PackageEntry>& entries, bool descriptors, std::vector<std::size_t>* offsets)
{
    Bytes out, directory;
    std::uint16_t count = 0;
    for (const auto& e : entries) {
        const Bytes data = RawDeflate(e.content);
        const std::uint32_t crc = Crc32(Bytes(e.content.begin(), e.content.end()));
        const std::size_t headerAt = out.size();
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, descriptors ? 8 : 0);
        Put16(out, 8);
        Put32(out, 0x00210000);
        Put32(out, descriptors ? 0 : crc);
        Put32(out, descriptors ? 0 : static_cast<std::uint32_t>(data.size()));
        Put32(out, descriptors ? 0 : static_cast<std::uint32_t>(e.content.size()));
        Put16(out, static_cast<std::uint16_t>(e.name.size()));
        Put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (offsets)
            offsets->push_back(out.size());
        out.insert(out.end(), data.begin(), data.end());
        if (descriptors) {
            Put32(out, 0x08074B50);
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(data.size()));
            Put32(out, static_cast<std::uint32_t>(e.content.size()));
        }
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        directory.insert(directory.end(), out.begin() + static_cast<std::ptrdiff_t>(headerAt) + 4,
                         out.begin() + static_cast<std::ptrdiff_t>(headerAt) + 30);
        Put32(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, static_cast<std::uint32_t>(headerAt));
        directory.insert(directory.end(), e.name.begin(), e.name.end());
        ++count;
    }
    const std::size_t directoryAt = out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054B50);
    Put32(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, static_cast<std::uint32_t>(directoryAt));
    Put16(out, 0);
    return out;
}

struct Rebuilt {
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> parts;  // names and contents, in order
    std::string Content(const std::string& name) const
    {
        for (const auto& [n, c] : parts)
            if (n == name)
                return c;
        return {};
    }
};

Rebuilt RepairWithoutWord(const Bytes& package)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / kPackageCopyName, package);
    std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(dir.path(), running, {});
    Rebuilt r;
    r.ok = engine.Repair();
    if (!r.ok)
        return r;
    const Bytes bytes = testsupport::ReadFileBytes(dir / kRebuiltPackageName);
    // A second opinion: Python's zipfile reads it and finds every CRC right.
    const auto listed = ListPackage(dir / kRebuiltPackageName);
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    const auto parts = docx::ReadPackageParts(bytes);
    EXPECT_TRUE(parts.has_value());
    if (parts)
        for (const auto& p : *parts)
            r.parts.emplace_back(p.name, docx::IntactContent(p, 64 << 20).value_or("<damaged>"));
    return r;
}

}  // namespace

TEST(PackageSalvage, APackageBehindForeignBytesComesBackWhole)
{
    std::vector<std::string> words;
    const auto entries = SamplePackage(words);
    const Bytes package = BuildPackage(entries, false, nullptr);
    for (std::size_t foreign : {std::size_t{1024}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(foreign);
        Bytes file;
        for (std::size_t i = 0; i < foreign; ++i)
            file.push_back(static_cast<std::uint8_t>("Content-Type: application/octet-stream\r\n"[i % 40]));
        file.insert(file.end(), package.begin(), package.end());
        EXPECT_EQ(FindPackageStart(ByteImage(file)), static_cast<std::int64_t>(foreign));
        const Rebuilt r = RepairWithoutWord(file);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.parts.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(r.parts[i].first, entries[i].name);
            EXPECT_EQ(r.parts[i].second, entries[i].content) << entries[i].name;
        }
    }
}

TEST(PackageSalvage, AMainPartCutShortKeepsItsWordsBeforeTheCutAndThePackageAgrees)
{
    std::vector<std::string> words;
    const auto entries = SamplePackage(words);
    std::vector<std::size_t> dataAt;
    const Bytes package = BuildPackage(entries, false, &dataAt);
    const std::size_t mainStart = dataAt[3], mainEnd = dataAt[4] - 30 - entries[4].name.size();
    for (double share : {0.2, 0.5, 0.8}) {
        SCOPED_TRACE(share);
        const Bytes cut(package.begin(),
                        package.begin() + static_cast<std::ptrdiff_t>(mainStart + (mainEnd - mainStart) * share));
        const Rebuilt r = RepairWithoutWord(cut);
        ASSERT_TRUE(r.ok);
        const std::string main = r.Content("word/document.xml");
        ASSERT_TRUE(WellFormed(main));
        const Recall recall = Measure(Tokens(docx::ParagraphTexts(main)), words);
        EXPECT_GE(recall.found, share - 0.08);
        EXPECT_LE(recall.found, share + 0.05);
        EXPECT_LE(recall.foreign, 0.01);
        // styles, header and footer were behind the cut: nothing names them
        const std::string rels = r.Content("word/_rels/document.xml.rels");
        EXPECT_FALSE(Has(rels, "styles.xml"));
        EXPECT_FALSE(Has(rels, "header1.xml"));
        EXPECT_FALSE(Has(main, "headerReference"));
        EXPECT_FALSE(Has(r.Content("[Content_Types].xml"), "/word/styles.xml"));
    }
}

// Seen on a corpus package with an embedded workbook stored uncompressed:
// cut inside the workbook, the scan met the workbook's own entries, among
// them a second [Content_Types].xml and _rels/.rels, and the office
// refused the package for its two parts of one name.
TEST(PackageSalvage, APackageStoredInsideAnotherLeavesNoSecondPartOfTheSameName)
{
    std::vector<std::string> words;
    auto entries = SamplePackage(words);
    const Bytes workbook = BuildPackage({{"[Content_Types].xml", "<Types/>"},
                                         {"_rels/.rels", "<Relationships/>"},
                                         {"xl/workbook.xml", std::string(3000, ' ') + "<workbook/>"}},
                                        false, nullptr);
    ZipBuilder z;
    for (const auto& e : entries) {
        FixtureEntry f;
        f.name = e.name;
        f.data.assign(e.content.begin(), e.content.end());
        z.AddEntry(f);
    }
    FixtureEntry embedded;
    embedded.name = "word/embeddings/Microsoft_Excel_Worksheet1.xlsx";
    embedded.data = workbook;
    const std::size_t at = z.AddEntry(embedded);
    Bytes package = z.Finish();
    package.resize(at + 30 + embedded.name.size() + workbook.size() - 200);  // cut inside the workbook

    const Rebuilt r = RepairWithoutWord(package);
    ASSERT_TRUE(r.ok);
    std::set<std::string> names;
    for (const auto& [name, content] : r.parts)
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    EXPECT_EQ(r.Content("word/document.xml"), entries[3].content);
    EXPECT_TRUE(Has(r.Content("[Content_Types].xml"), "/word/document.xml"));
}

TEST(PackageSalvage, EntriesWithTheirSizesBehindTheDataComeBackWhenTheDescriptorIsLost)
{
    std::vector<std::string> words;
    const auto entries = SamplePackage(words);
    std::vector<std::size_t> dataAt;
    Bytes package = BuildPackage(entries, true, &dataAt);
    // The main part's descriptor signature smashed: the scan cannot tell
    // where its data ends.
    const std::size_t descriptor = dataAt[4] - 30 - entries[4].name.size() - 16;
    ASSERT_EQ(Get32(package, descriptor), 0x08074B50u);
    package[descriptor] = 0;
    const Rebuilt r = RepairWithoutWord(package);
    ASSERT_TRUE(r.ok);
    const std::string main = r.Content("word/document.xml");
    EXPECT_EQ(main, entries[3].content);
    for (std::size_t i = 4; i < entries.size(); ++i)
        EXPECT_EQ(r.Content(entries[i].name), entries[i].content) << entries[i].name;
}
