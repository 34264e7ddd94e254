// What a damaged package is said to give back, from the model the scan and
// the mending fill: the yardstick holds the text of every part of a story
// whose bytes match their CRC-32; a part its checksum proves wrong counts
// as salvaged, its trusted stretches only; the share that came back is
// weighed by the sizes the package declares, and never says more than the
// rebuilt package holds of the intact original's words; the findings name
// the end cut off, the parts missing and the text damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ZipFixture.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageModel.h"
#include "docxengine/PackageParts.h"
#include "docxengine/PackageYardstick.h"
#include "docxengine/PartText.h"
#include "docxengine/XmlRepair.h"
#include "support/TestSupport.h"
#include "word/TextWords.h"
#include "word/Utf16Text.h"

using namespace docxtest;

namespace {

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

FixtureEntry Entry(const std::string& name, const std::string& xml)
{
    FixtureEntry e;
    e.name = name;
    e.data = Text(xml);
    return e;
}

const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string ContentTypes()
{
    return "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
}

std::string RootRelationships()
{
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
}

// A package of every story: the body (a text box written twice, as Word
// writes it for older readers, deleted text and a field's instruction
// beside what is shown), a header, notes and comments.
Bytes StoriesPackage(const std::string& body)
{
    ZipBuilder z;
    z.AddEntry(Entry("[Content_Types].xml", ContentTypes()));
    z.AddEntry(Entry("_rels/.rels", RootRelationships()));
    z.AddEntry(Entry("word/document.xml", "<?xml version=\"1.0\"?><w:document " + kW + "><w:body>" + body +
                                              "</w:body></w:document>"));
    z.AddEntry(Entry("word/header1.xml", "<?xml version=\"1.0\"?><w:hdr " + kW +
                                             "><w:p><w:r><w:t>quarterly report of the river board</w:t></w:r></w:p>"
                                             "</w:hdr>"));
    z.AddEntry(Entry("word/footnotes.xml",
                     "<?xml version=\"1.0\"?><w:footnotes " + kW +
                         "><w:footnote w:id=\"1\"><w:p><w:r><w:t>measured at the northern gauge</w:t></w:r></w:p>"
                         "</w:footnote></w:footnotes>"));
    z.AddEntry(Entry("word/comments.xml",
                     "<?xml version=\"1.0\"?><w:comments " + kW +
                         "><w:comment w:id=\"0\"><w:p><w:r><w:t>check these numbers against last year</w:t></w:r>"
                         "</w:p></w:comment></w:comments>"));
    return z.Finish();
}

const std::string kBody =
    "<w:p><w:r><w:t>The water rose</w:t><w:tab/><w:t>two</w:t><w:br/><w:t>metres</w:t></w:r>"
    "<w:del><w:r><w:delText>struck out</w:delText></w:r></w:del>"
    "<w:r><w:instrText> PAGE </w:instrText></w:r></w:p>"
    "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent><w:p><w:r>"
    "<w:t>boxed warning</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
    "<w:txbxContent><w:p><w:r><w:t>boxed warning</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>"
    "</mc:AlternateContent></w:r></w:p>";

struct Salvage {
    bool ok = false;
    ResultSummary summary;
    docx::PackageModel model;
    words::WordBag held;  // every story's words in the rebuilt package
};

// The words of every part of a story in a package, as its parts read
// whole; the main part is word/document.xml.
words::WordBag StoryWords(const Bytes& package)
{
    words::WordBag bag;
    const auto parts = docx::ReadPackageParts(package);
    if (!parts)
        return bag;
    for (const auto& part : *parts) {
        const auto content = docx::IntactContent(part, 64 << 20);
        if (!content)
            continue;
        const auto doc = docx::ParseWellFormed(*content);
        const docx::PartText text = docx::TextOfPart(doc.get());
        if (text.story != docx::PartStory::None)
            bag.Add(docx::JoinedText(text.paragraphs));
    }
    return bag;
}

// The package rebuilt and mended without an office: what it is said to
// hold, and what it holds.
Salvage SalvageWithoutOffice(const Bytes& damaged)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / kPackageCopyName, damaged);
    std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(dir.path(), running, {});
    Salvage salvage;
    salvage.ok = engine.Repair();
    salvage.summary = engine.Summary();
    salvage.model = engine.Model();
    if (salvage.ok)
        salvage.held = StoryWords(testsupport::ReadFileBytes(dir / kRebuiltPackageName));
    return salvage;
}

const LostFinding* Finding(const ResultSummary& summary, std::string_view what)
{
    for (const auto& finding : summary.lost)
        if (finding.what == what)
            return &finding;
    return nullptr;
}

double Recall(const words::WordBag& original, const words::WordBag& result)
{
    return original.Empty() ? 1.0 : static_cast<double>(original.HeldBy(result)) / static_cast<double>(original.Total());
}

// The declared sizes of every part of a story in an intact package.
std::uint64_t StorySizes(const Bytes& file, const std::function<bool(const std::string&)>& counted)
{
    std::uint64_t total = 0;
    const auto parts = docx::ReadPackageParts(file);
    for (const auto& part : *parts) {
        const auto content = docx::IntactContent(part, 64 << 20);
        if (!content)
            continue;
        const auto doc = docx::ParseWellFormed(*content);
        if (docx::TextOfPart(doc.get()).story != docx::PartStory::None && counted(part.name))
            total += part.uncompressedSize;
    }
    return total;
}

}  // namespace

TEST(PackageYardstick, EveryStoryIsReadAsAReaderSeesItAndAResultLackingOneIsToldSo)
{
    const Bytes package = StoriesPackage(kBody);
    const Salvage salvage = SalvageWithoutOffice(package);
    ASSERT_TRUE(salvage.ok);
    const docx::PackageYardstick yardstick(salvage.model);
    // Shown text only, the text box once: 2 + 3 + 1 + 2 words in the body.
    struct Story {
        const char* name;
        std::uint64_t words;
    };
    const judge::Measure all = yardstick.Yardstick().MeasureWords(yardstick.Yardstick().AllWords());
    std::vector<std::pair<std::string, std::uint64_t>> stories;
    for (const auto& story : all.stories)
        stories.emplace_back(story.name, story.words);
    EXPECT_EQ(stories, (std::vector<std::pair<std::string, std::uint64_t>>{
                           {"main text", 7}, {"headers and footers", 6}, {"footnotes", 5}, {"comments", 6}}));
    const words::WordBag main = words::BagOf(u"The water rose two metres boxed warning");
    EXPECT_EQ(main.HeldBy(yardstick.Yardstick().AllWords()), main.Total());
    EXPECT_EQ(words::BagOf(u"struck out PAGE").HeldBy(yardstick.Yardstick().AllWords()), 0u);

    // A result without the comments: three stories of four held, the one
    // lost named, and the share is what their sizes weigh.
    words::WordBag result = main;
    result.Add(u"quarterly report of the river board measured at the northern gauge");
    const judge::Measure measure = yardstick.Yardstick().MeasureWords(result);
    EXPECT_EQ(measure.storiesMissing, std::vector<std::string>{"comments"});
    const auto losses = yardstick.Losses(measure, result, false);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].what, kLostStoriesMissing);
    EXPECT_EQ(losses[0].names, std::vector<std::string>{"comments"});
    const auto place = [&](const char* name) { return static_cast<double>(PlaceOf(package, name)->uncompressed); };
    const double total =
        place("word/document.xml") + place("word/header1.xml") + place("word/footnotes.xml") + place("word/comments.xml");
    ASSERT_TRUE(yardstick.Completeness(measure, result));
    EXPECT_NEAR(*yardstick.Completeness(measure, result), 1.0 - place("word/comments.xml") / total, 1e-9);
    EXPECT_FALSE(yardstick.EmptyDocument());
}

// A document that holds nothing is told apart from one that lost
// everything: its main part is whole and shows no word, table or picture.
TEST(PackageYardstick, AnEmptyDocumentIsOneWhoseWholeMainPartShowsNothing)
{
    struct Case {
        const char* label;
        std::string body;
        bool empty;
    };
    for (const Case& c : {Case{"empty paragraph", "<w:p/>", true},
                          Case{"a field's code only", "<w:p><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>", true},
                          Case{"an empty table", "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>", false},
                          Case{"a picture", "<w:p><w:r><w:drawing/></w:r></w:p>", false}}) {
        SCOPED_TRACE(c.label);
        ZipBuilder z;
        z.AddEntry(Entry("[Content_Types].xml", ContentTypes()));
        z.AddEntry(Entry("_rels/.rels", RootRelationships()));
        z.AddEntry(Entry("word/document.xml",
                         "<?xml version=\"1.0\"?><w:document " + kW + "><w:body>" + c.body + "</w:body></w:document>"));
        const Salvage salvage = SalvageWithoutOffice(z.Finish());
        ASSERT_TRUE(salvage.ok);
        EXPECT_EQ(docx::PackageYardstick(salvage.model).EmptyDocument(), c.empty);
    }
    // Cut inside its main part, nothing shows it held nothing.
    Bytes cut = StoriesPackage("<w:p/>");
    cut.resize(static_cast<std::size_t>(PlaceOf(cut, "word/document.xml")->data + 40));
    const Salvage salvage = SalvageWithoutOffice(cut);
    EXPECT_FALSE(docx::PackageYardstick(salvage.model).EmptyDocument());
}

// The package's own directory tells each entry's CRC-32 and sizes, found
// where its end record ends the file even behind foreign bytes; a file cut
// before it tells nothing.
TEST(PackageModel, ThePackagesOwnDirectoryIsReadWhereverThePackageStarts)
{
    const Bytes package = StoriesPackage(kBody);
    Bytes behind = package;
    behind.insert(behind.begin(), 5000, 'x');  // a mail header, say
    for (const Bytes* file : {&package, static_cast<const Bytes*>(&behind)}) {
        const auto listing = docx::ReadCentralDirectory(*file);
        ASSERT_TRUE(listing.named);
        EXPECT_EQ(*listing.named, 6u);
        ASSERT_EQ(listing.records.size(), 6u);
        EXPECT_EQ(listing.records[2].first, "word/document.xml");
        const auto place = PlaceOf(package, "word/document.xml");
        EXPECT_EQ(listing.records[2].second.uncompressedSize, place->uncompressed);
        EXPECT_EQ(listing.records[2].second.crc32, Get32(package, place->header + 14));
    }
    Bytes cut = package;
    cut.resize(cut.size() - 30);
    EXPECT_FALSE(docx::ReadCentralDirectory(cut).named);
    EXPECT_TRUE(docx::ReadCentralDirectory(cut).records.empty());
}

namespace {

// One kind of damage to a corpus package, and what must be said of it.
struct Damage {
    const char* label;
    const char* file;
    std::function<bool(Bytes&)> apply;
    // The findings that must be there.
    std::vector<std::string_view> findings;
    // The parts named missing, when any must be.
    std::optional<std::int64_t> partsMissing;
    // Exact shares where the sizes alone decide them: of the text the
    // parts of a story weigh, what the named part weighs lost.
    const char* lostPart = nullptr;
    // The package tells how much there was.
    bool shareKnown = true;
};

// Three bytes changed inside the deflated main part, its CRC-32 kept.
std::function<bool(Bytes&)> ChangeMainPartBytes(std::vector<std::size_t> offsets, bool ofData,
                                                std::uint8_t value = 0, std::uint8_t mask = 0x5A)
{
    return [offsets, ofData, value, mask](Bytes& file) {
        const auto place = PlaceOf(file, "word/document.xml");
        if (!place)
            return false;
        for (const std::size_t at : offsets) {
            const std::size_t byte = ofData ? place->data + at : at;
            if (byte < place->data || byte >= place->data + place->compressed)
                return false;
            file[byte] = mask ? static_cast<std::uint8_t>(file[byte] ^ mask) : value;
        }
        return true;
    };
}

}  // namespace

// The table of damage: each must be told for what it is, and what is said
// to have come back is never more than the rebuilt package holds of the
// intact original's words.
TEST(PackageYardstick, DamageIsToldAndTheShareNeverExceedsWhatCameBack)
{
    QUORVEL_REQUIRE_CORPUS();
    const char* const tenK = "docx/abiword_msft_fy11q4_10k.docx";
    const std::vector<Damage> table = {
        // Decodes to its end and parses; only its CRC-32 tells: no stretch
        // of it can be trusted, so it weighs nothing in what came back.
        {"main part silently wrong", tenK, ChangeMainPartBytes({11777}, true, 217, 0), {kLostTextDamaged}, {},
         "word/document.xml"},
        // Each damaged byte mended, one of them wrongly: the CRC-32 says so.
        {"three bytes of its data", tenK, ChangeMainPartBytes({11777, 28860, 58384}, true), {kLostTextDamaged}, {}},
        // Inflating breaks and resumes at a later block.
        {"three bytes of the file", tenK, ChangeMainPartBytes({11777, 28860, 58384}, false), {kLostTextDamaged}, {}},
        {"cut at 60 %", tenK,
         [](Bytes& file) {
             file.resize(file.size() * 6 / 10);
             return true;
         },
         {kLostMainPartCut, kLostPartsMissing},
         {}},
        {"cut in its main part", "docx/ooxmlsdk_complex01.docx",
         [](Bytes& file) {
             const auto place = PlaceOf(file, "word/document.xml");
             file.resize(place->data + place->compressed / 2);
             return true;
         },
         {kLostMainPartCut, kLostPartsMissing},
         {}},
        // Written by a streaming writer: the sizes follow the data, and
        // with the rest of the file they are gone. Nothing says how much
        // of the main part there was.
        {"cut, its sizes lost", "docx/tika_testword_2006ml.docx",
         [](Bytes& file) {
             const auto place = PlaceOf(file, "word/document.xml");
             file.resize(place->data + place->compressed / 2);
             return true;
         },
         {kLostMainPartCut, kLostPartsMissing},
         {},
         nullptr,
         false},
        // The directory still names it; its local header is gone.
        {"a header's entry lost", "docx/tika_testword_text_box.docx",
         [](Bytes& file) {
             const auto place = PlaceOf(file, "word/header1.xml");
             std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(place->header), 4, 0);
             return true;
         },
         {kLostPartsMissing},
         1,
         "word/header1.xml"},
    };
    for (const Damage& damage : table) {
        SCOPED_TRACE(std::string(damage.label) + ", " + damage.file);
        const Bytes original = testsupport::ReadFileBytes(testsupport::CorpusDir() / damage.file);
        Bytes damaged = original;
        ASSERT_TRUE(damage.apply(damaged));
        const Salvage salvage = SalvageWithoutOffice(damaged);
        ASSERT_TRUE(salvage.ok);
        const ResultSummary& summary = salvage.summary;
        for (const auto what : damage.findings)
            EXPECT_TRUE(Finding(summary, what)) << what;
        for (const auto& finding : summary.lost) {
            if (finding.share) {
                EXPECT_TRUE(*finding.share >= 0 && *finding.share <= 1) << finding.what;
            }
        }
        if (damage.partsMissing) {
            const LostFinding* missing = Finding(summary, kLostPartsMissing);
            ASSERT_TRUE(missing);
            EXPECT_EQ(missing->count, damage.partsMissing);
            EXPECT_EQ(missing->of, static_cast<std::int64_t>(docx::ReadCentralDirectory(original).records.size()));
        }
        // Never more than came back: the rebuilt package holds this share of
        // the intact original's words (the share weighs by size, the words
        // are not spread evenly: a little room).
        const double recall = Recall(StoryWords(original), salvage.held);
        if (!damage.shareKnown) {
            EXPECT_FALSE(summary.completeness);
            EXPECT_FALSE(Finding(summary, kLostMainPartCut)->share);
            continue;
        }
        ASSERT_TRUE(summary.completeness);
        std::printf("%-26s words back %.3f, said %.3f\n", damage.label, recall, *summary.completeness);
        EXPECT_LE(*summary.completeness, recall + 0.05);
        if (damage.lostPart) {
            const double total = static_cast<double>(StorySizes(original, [](const std::string&) { return true; }));
            const double part = static_cast<double>(PlaceOf(original, damage.lostPart)->uncompressed);
            EXPECT_NEAR(*summary.completeness, 1.0 - part / total, 1e-9);
        }
        // A salvaged part's trusted stretches hold the document's words:
        // what the decoder typed astray where no check noticed it is the
        // rare exception (measured: one word in 42,915 here).
        for (const auto& entry : salvage.model.entries) {
            if (entry.trustedWords.Empty())
                continue;
            const words::WordBag& trusted = entry.trustedWords;
            std::string strays;
            for (const auto& [stray, count] : trusted.ShortIn(StoryWords(original), 5))
                strays += " " + word::Utf8FromUtf16(stray);
            EXPECT_GE(static_cast<double>(trusted.HeldBy(StoryWords(original))), 0.999 * static_cast<double>(trusted.Total()))
                << entry.name << ":" << strays;
        }
    }
}

// An intact package is whole by every check: every part of a story matches
// its CRC-32, all of it came back, and nothing is said to be lost.
TEST(PackageYardstick, IntactCorpusPackagesAreWholeByEveryCheck)
{
    QUORVEL_REQUIRE_CORPUS();
    std::size_t tried = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "docx" || !entry.name.starts_with("docx/"))
            continue;
        SCOPED_TRACE(entry.name);
        const Salvage salvage = SalvageWithoutOffice(testsupport::ReadFileBytes(entry.file));
        ASSERT_TRUE(salvage.ok);
        for (const auto& part : salvage.model.entries) {
            if (part.story != docx::PartStory::None) {
                EXPECT_TRUE(part.crcMatches) << part.name;
            }
        }
        ASSERT_TRUE(salvage.summary.completeness);
        EXPECT_DOUBLE_EQ(*salvage.summary.completeness, 1.0);
        EXPECT_TRUE(salvage.summary.lost.empty()) << salvage.summary.lost.front().what;
        ++tried;
    }
    EXPECT_GT(tried, 50u);
}
