// The package mend within bounds as a whole: linear in the package, one
// mended part held at a time, the cancel flag asked as the work goes on,
// and entries left to salvage read only up to the next entry. What is
// measured is deterministic (polls of the work counter, bytes of C++ heap
// live), never time.
#include "docxengine/PackageMend.h"
#include "docxengine/PackageParts.h"
#include "docxengine/XmlRepair.h"
#include "support/TestSupport.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <malloc.h>

namespace {

// The C++ heap live in this process, and the most of it since the last
// reset: where the mend's strings live.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void Counted(void* p)
{
    const auto live = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                      static_cast<std::int64_t>(malloc_usable_size(p));
    for (auto peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
}

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Counted(p);
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

constexpr const char* kDocumentStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
constexpr const char* kDocumentEnd = "</w:body></w:document>";

std::string Paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

std::string ContentTypes()
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                      R"(<Default Extension="xml" ContentType="application/xml"/>)"
                      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)";
    return xml + "</Types>";
}

constexpr const char* kRootRelationships =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

docx::PackagePart Part(const std::string& name, std::string content)
{
    docx::PackagePart part;
    part.name = name;
    part.content = std::move(content);
    return part;
}

// A package of the parts, whole against their CRC-32 (whatever they hold).
std::filesystem::path PackageOf(const std::filesystem::path& file, std::vector<docx::PackagePart> parts)
{
    parts.insert(parts.begin(), {Part("[Content_Types].xml", ContentTypes()),
                                 Part("_rels/.rels", kRootRelationships)});
    EXPECT_TRUE(docx::WritePackage(file, parts));
    return file;
}

std::optional<std::string> PartOf(const std::filesystem::path& package, const std::string& name)
{
    const docx::MappedFile bytes(package);
    const auto parts = docx::ReadPackageParts(bytes.Bytes());
    if (!parts)
        return std::nullopt;
    for (const auto& part : *parts)
        if (part.name == name)
            return docx::IntactContent(part, 64u << 20);
    return std::nullopt;
}

// A main part of megabytes of tags that do not read ("<1>"), between two
// paragraphs that do: mended in one pass over it, asking the cancel flag
// at least every 64 KB of that work.
TEST(PackageBounds, MegabytesOfBadTagsAreMendedInOnePass)
{
    testsupport::ScratchDir dir;
    std::string noise;
    for (std::size_t i = 0; i < (4u << 20) / 3; ++i)
        noise += "<1>";
    const std::string xml = std::string(kDocumentStart) + Paragraph("before the noise") + noise +
                            Paragraph("after the noise") + kDocumentEnd;
    const auto package = PackageOf(dir / "rebuilt.docx", {Part("word/document.xml", xml)});

    std::size_t asked = 0;
    const auto outcome = docx::MendPackage(package, package, {}, {.keepGoing = [&] { return ++asked > 0; }});
    ASSERT_TRUE(outcome.rewritten);
    EXPECT_EQ(outcome.salvaged, 1u);
    const auto mended = PartOf(package, "word/document.xml");
    ASSERT_TRUE(mended.has_value());
    EXPECT_TRUE(docx::IsWellFormedXml(*mended));
    EXPECT_NE(mended->find("before the noise"), std::string::npos);
    EXPECT_NE(mended->find("after the noise"), std::string::npos);
    EXPECT_EQ(mended->find("<1>"), std::string::npos);
    EXPECT_GE(asked, xml.size() / docx::WorkBudget::kPollBytes) << "the cancel flag is asked every 64 KB of work";
    EXPECT_EQ(outcome.polls, asked);
}

// A cancel is acted on at the next poll: the mend stops there, writes
// nothing, and the scan's package stays as it was.
TEST(PackageBounds, ACancelStopsTheMendAtTheNextPoll)
{
    testsupport::ScratchDir dir;
    std::string noise;
    for (std::size_t i = 0; i < (4u << 20) / 3; ++i)
        noise += "<1>";
    const auto package = PackageOf(
        dir / "rebuilt.docx", {Part("word/document.xml", std::string(kDocumentStart) + Paragraph("text") + noise)});
    const auto before = testsupport::Fingerprint(package);
    std::size_t asked = 0;
    const auto outcome = docx::MendPackage(package, package, {}, {.keepGoing = [&] { return ++asked < 5; }});
    EXPECT_EQ(outcome.stopped, docx::WorkBudget::Stop::Cancelled);
    EXPECT_FALSE(outcome.rewritten);
    EXPECT_EQ(asked, 5u) << "no work after the cancel was seen";
    EXPECT_EQ(testsupport::Fingerprint(package), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path(), package) << "no work file is left";
}

// Twenty large parts that each need repairing: each is written out as it
// is mended, so the mend holds one part's content at a time, not twenty.
TEST(PackageBounds, ManyLargePartsAreMendedUnderAFixedMemoryCap)
{
    testsupport::ScratchDir dir;
    constexpr std::size_t kParts = 20;
    constexpr std::size_t kPartSize = 2u << 20;
    std::vector<docx::PackagePart> parts = {Part("word/document.xml", std::string(kDocumentStart) + Paragraph("main") + kDocumentEnd)};
    for (std::size_t i = 0; i < kParts; ++i) {
        std::string text(kPartSize, 'a');
        for (std::size_t k = 1; k < text.size(); k += 2)
            text[k] = 'b';
        // Cut short: no end tags, so each part needs the repair.
        parts.push_back(Part("word/part" + std::to_string(i) + ".xml", std::string(kDocumentStart) + "<w:p><w:r><w:t>" + text));
    }
    const auto package = PackageOf(dir / "rebuilt.docx", std::move(parts));

    const std::int64_t start = g_live.load();
    g_peak.store(start);
    const auto outcome = docx::MendPackage(package, package, {});
    const std::int64_t peak = g_peak.load() - start;
    ASSERT_TRUE(outcome.rewritten);
    EXPECT_EQ(outcome.salvaged, kParts);
    EXPECT_LE(outcome.heldPeak, kPartSize + 4096) << "one mended part held at a time";
    // Twenty parts held until the package is written would be 40 MB; one
    // part's repair takes a few copies of it.
    EXPECT_LT(peak, std::int64_t{8} * static_cast<std::int64_t>(kPartSize)) << peak;
    for (std::size_t i = 0; i < kParts; ++i) {
        const auto mended = PartOf(package, "word/part" + std::to_string(i) + ".xml");
        ASSERT_TRUE(mended.has_value()) << i;
        EXPECT_TRUE(docx::IsWellFormedXml(*mended)) << i;
        EXPECT_NE(mended->find("abababab"), std::string::npos) << i;
        EXPECT_GE(mended->size(), kPartSize) << i;
    }
}

// Entries left to salvage, each cut short: each is read up to the next
// entry's header. Read to the end of the file, each would resume in the
// deflate streams of all the entries after it, which read as XML too: the
// work would grow with the number of entries times the file.
TEST(PackageBounds, EntriesLeftToSalvageAreReadOnlyUpToTheNextEntry)
{
    testsupport::ScratchDir dir;
    const auto rebuilt = PackageOf(dir / "rebuilt.docx", {Part("word/document.xml", std::string(kDocumentStart) + Paragraph("main") + kDocumentEnd)});
    docxtest::Bytes bytes;
    std::vector<std::uint64_t> headers;
    constexpr std::size_t kEntries = 60;
    for (std::size_t i = 0; i < kEntries; ++i) {
        std::string xml = kDocumentStart;
        for (std::size_t p = 0; xml.size() < 128 * 1024; ++p)
            xml += Paragraph("entry " + std::to_string(i) + " paragraph " + std::to_string(p));
        const auto deflated = docx::Deflate(xml);
        ASSERT_TRUE(deflated.has_value());
        // A deflated entry whose sizes went to a data descriptor that was
        // lost, cut before its end: the stream never ends where it should.
        const std::string name = "word/left" + std::to_string(i) + ".xml";
        headers.push_back(bytes.size());
        docxtest::Put32(bytes, 0x04034B50);
        docxtest::Put16(bytes, 20);
        docxtest::Put16(bytes, 0x0008);
        docxtest::Put16(bytes, 8);
        docxtest::Put32(bytes, 0);  // time and date
        for (int k = 0; k < 3; ++k)
            docxtest::Put32(bytes, 0);  // CRC-32 and sizes, in the descriptor
        docxtest::Put16(bytes, static_cast<std::uint16_t>(name.size()));
        docxtest::Put16(bytes, 0);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), deflated->bytes.begin(), deflated->bytes.end() - 64);
    }
    testsupport::WriteFileBytes(dir / "copy.docx", bytes);
    const auto outcome = docx::MendPackage(dir / "copy.docx", rebuilt, headers);
    EXPECT_EQ(outcome.stopped, docx::WorkBudget::Stop::None);
    EXPECT_EQ(outcome.salvaged, kEntries);
    const auto left = PartOf(rebuilt, "word/left7.xml");
    ASSERT_TRUE(left.has_value());
    EXPECT_NE(left->find("entry 7 paragraph 1"), std::string::npos);
    EXPECT_EQ(left->find("entry 8 paragraph"), std::string::npos) << "nothing of the next entry";
    // Each entry's share of the file and its output, a few times over.
    EXPECT_LE(outcome.polls, 16 * kEntries * (128 * 1024 / docx::WorkBudget::kPollBytes)) << outcome.polls;
}

}  // namespace
