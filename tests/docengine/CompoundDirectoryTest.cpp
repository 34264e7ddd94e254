// The damaged file's own compound tables: read where they check out against
// the file, refused where they do not, and carried into a fresh file whole.
#include "docengine/CompoundDirectory.h"
#include "docengine/CompoundFileWriter.h"
#include "docengine/DirectoryCopy.h"
#include "docengine/HeaderRebuild.h"
#include "docengine/LiveDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "OleReadBack.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::ScratchDir;

Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A FIB of the Word 97 family with a marker word behind it, so that two
// copies of it can be told apart.
Bytes Fib(std::size_t size, std::uint16_t marker)
{
    Bytes bytes(size, 0x20);
    bytes[0] = 0xEC, bytes[1] = 0xA5, bytes[2] = 0xC1, bytes[3] = 0x00;
    bytes[4] = static_cast<std::uint8_t>(marker), bytes[5] = static_cast<std::uint8_t>(marker >> 8);
    return bytes;
}

struct Written {
    Bytes file;
    Bytes wordDocument;
    Bytes table;
    Bytes objectStream;
};

// A compound file as Word lays out an embedded object: the Word streams at
// the root, an ObjectPool storage holding one storage with a stream. When
// `staleFirst`, a stream holding an older FIB comes first, so that sector 0
// holds a FIB that is not the live one.
Written WriteDocument(const std::filesystem::path& path, bool staleFirst)
{
    Written written;
    written.wordDocument = Fib(9000, 0x1111);
    written.table = RandomBytes(5000, 2);
    written.objectStream = RandomBytes(700, 3);
    {
        auto writer = cfb::CompoundFileWriter::Create(path);
        EXPECT_TRUE(writer);
        if (staleFirst) {
            EXPECT_TRUE(writer->WriteStream(u"Old", Fib(6000, 0x2222)));
        }
        EXPECT_TRUE(writer->WriteStream(u"WordDocument", written.wordDocument));
        EXPECT_TRUE(writer->WriteStream(u"0Table", written.table));
        EXPECT_TRUE(writer->WriteStream(u"\x05SummaryInformation", RandomBytes(300, 4)));
        const cfb::CompoundFileWriter::Clsid clsid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const auto pool = writer->AddStorage(cfb::CompoundFileWriter::kRoot, u"ObjectPool", {});
        EXPECT_TRUE(pool);
        const auto object = writer->AddStorage(*pool, u"_1234", clsid);
        EXPECT_TRUE(object);
        EXPECT_TRUE(writer->WriteStream(*object, u"\x01Ole10Native", written.objectStream));
        EXPECT_TRUE(writer->Close());
    }
    written.file = testsupport::ReadFileBytes(path);
    return written;
}

Bytes StreamOf(const cfbread::CompoundDirectory& directory, const Bytes& file, std::uint32_t parent,
               std::u16string_view name)
{
    const auto entry = cfbread::FindChild(directory, parent, name);
    if (!entry)
        return {};
    return cfbread::ReadStream(directory, file, *entry).value_or(Bytes{});
}

// The corpus's Word 97 documents whose own directory leads to their live
// streams, with what it leads to: the intact side of each comparison.
struct Word97Document {
    std::string name;
    Bytes file;
    wordfile::LiveDocument intact;
};

std::vector<Word97Document> Word97Documents()
{
    std::vector<Word97Document> documents;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc" || entry.name.rfind("doc/", 0) != 0)
            continue;
        Bytes file = testsupport::ReadFileBytes(entry.file);
        auto intact = wordfile::FindLiveDocument(file);
        if (intact && intact->family == wordfile::FibFamily::Word97)
            documents.push_back({entry.name, std::move(file), std::move(*intact)});
    }
    return documents;
}

TEST(CompoundDirectory, ReadsStoragesAndStreamsTheWriterLaidOut)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", false);
    const auto directory = cfbread::ReadCompoundDirectory(written.file);
    ASSERT_TRUE(directory);
    EXPECT_EQ(StreamOf(*directory, written.file, 0, u"WordDocument"), written.wordDocument);
    EXPECT_EQ(StreamOf(*directory, written.file, 0, u"0table"), written.table) << "names compare without case";
    const auto pool = cfbread::FindChild(*directory, 0, u"ObjectPool");
    ASSERT_TRUE(pool);
    const auto object = cfbread::FindChild(*directory, *pool, u"_1234");
    ASSERT_TRUE(object);
    EXPECT_EQ(directory->entries[*object].clsid[15], 16);
    EXPECT_EQ(StreamOf(*directory, written.file, *object, u"\x01Ole10Native"), written.objectStream);
}

// What a failing disk or a damaged table does to the chains: each case must
// leave WordDocument unreadable rather than read something else.
TEST(CompoundDirectory, RefusesChainsThatDoNotHold)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", false);
    const auto intact = cfbread::ReadCompoundDirectory(written.file);
    ASSERT_TRUE(intact);
    const auto entry = cfbread::FindChild(*intact, 0, u"WordDocument");
    ASSERT_TRUE(entry);
    const auto sectors = cfbread::StreamSectors(*intact, written.file, *entry);
    ASSERT_GE(sectors.size(), 3u);
    const std::uint64_t fatSector = written.file[76] | written.file[77] << 8;
    const auto fatEntry = [&](std::uint32_t sector) { return (fatSector + 1) * 512 + 4 * sector; };
    const auto put32 = [](Bytes& file, std::uint64_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"the chain loops back", [&](Bytes& f) { put32(f, fatEntry(sectors[1]), sectors[0]); }},
        {"the chain points past the file", [&](Bytes& f) { put32(f, fatEntry(sectors[1]), 0x00FFFFFF); }},
        {"the chain ends early", [&](Bytes& f) { put32(f, fatEntry(sectors[1]), 0xFFFFFFFE); }},
        {"the file is cut inside the stream", [&](Bytes& f) { f.resize((sectors[2] + 1) * 512 + 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = written.file;
        c.damage(file);
        EXPECT_FALSE(wordfile::FindLiveDocument(file));
        const auto directory = cfbread::ReadCompoundDirectory(file);
        if (!directory)
            continue;  // the directory itself went with the damage
        const auto damaged = cfbread::FindChild(*directory, 0, u"WordDocument");
        ASSERT_TRUE(damaged);
        EXPECT_FALSE(cfbread::ReadStream(*directory, file, *damaged));
    }
}

TEST(CompoundDirectory, NoDirectoryWithoutHeaderOrRoot)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", false);
    Bytes noHeader = written.file;
    std::fill_n(noHeader.begin(), 512, 0);
    EXPECT_FALSE(cfbread::ReadCompoundDirectory(noHeader));

    Bytes noRoot = written.file;
    const std::uint32_t dirSector = noRoot[48] | noRoot[49] << 8 | noRoot[50] << 16;
    std::fill_n(noRoot.begin() + (dirSector + 1) * 512, 512, 0);
    EXPECT_FALSE(cfbread::ReadCompoundDirectory(noRoot));

    EXPECT_FALSE(cfbread::ReadCompoundDirectory(Bytes(100, 0xD0)));
    EXPECT_FALSE(cfbread::ReadCompoundDirectory(Bytes{}));
}

TEST(LiveDocument, TheDirectoryWinsOverAStaleFibInSectorZero)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", true);
    ASSERT_EQ(written.file[512], 0xEC) << "sector 0 holds the old FIB";
    ASSERT_EQ(written.file[516], 0x22);
    const auto live = wordfile::FindLiveDocument(written.file);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->family, wordfile::FibFamily::Word97);
    ASSERT_GE(live->layout.size(), 512 + written.wordDocument.size());
    EXPECT_TRUE(std::equal(written.wordDocument.begin(), written.wordDocument.end(), live->layout.begin() + 512))
        << "the laid-out copy carries the live WordDocument at 512";
    EXPECT_TRUE(live->tableFound) << "the FIB names 0Table and the directory has it";
}

TEST(LiveDocument, TellsFibFamilies)
{
    struct Case {
        Bytes fib;
        std::optional<wordfile::FibFamily> family;
    };
    const Case cases[] = {
        {{0xEC, 0xA5, 0xC1, 0x00}, wordfile::FibFamily::Word97},
        {{0xEC, 0xA5, 0x0D, 0x01}, wordfile::FibFamily::Word97},
        {{0xDC, 0xA5, 0x65, 0x00}, wordfile::FibFamily::Word6},
        {{0xDC, 0xA5, 0x68, 0x00}, wordfile::FibFamily::Word6},
        {{0xEC, 0xA5, 0x65, 0x00}, std::nullopt},
        {{0xDC, 0xA5, 0xC1, 0x00}, std::nullopt},
        {{0xEC, 0xA5}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordfile::FibFamilyOf(c.fib), c.family);
}

// Every storage and stream the directory names arrives in the new file with
// its bytes, and an independent reader accepts the result.
TEST(DirectoryCopy, CarriesTheWholeTree)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", true);
    const auto directory = cfbread::ReadCompoundDirectory(written.file);
    ASSERT_TRUE(directory);
    {
        auto writer = cfb::CompoundFileWriter::Create(dir / "out.doc");
        ASSERT_TRUE(writer);
        EXPECT_TRUE(CopyDirectoryInto(*writer, *directory, written.file, {u"WordDocument", u"0Table"}));
        EXPECT_TRUE(writer->Close());
    }
    const Bytes copy = testsupport::ReadFileBytes(dir / "out.doc");
    const auto copied = cfbread::ReadCompoundDirectory(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(StreamOf(*copied, copy, 0, u"WordDocument"), written.wordDocument);
    EXPECT_EQ(StreamOf(*copied, copy, 0, u"Old").size(), 6000u);
    const auto pool = cfbread::FindChild(*copied, 0, u"ObjectPool");
    ASSERT_TRUE(pool);
    const auto object = cfbread::FindChild(*copied, *pool, u"_1234");
    ASSERT_TRUE(object);
    EXPECT_EQ(copied->entries[*object].clsid[0], 1);
    EXPECT_EQ(StreamOf(*copied, copy, *object, u"\x01Ole10Native"), written.objectStream);

    const auto contents = testsupport::ReadWithOlefile(dir / "out.doc", dir.path());
    EXPECT_TRUE(contents.opened);
    EXPECT_EQ(contents.treeVerdict, "ok");
}

TEST(DirectoryCopy, FailsWhenARequiredStreamCannotBeCarried)
{
    ScratchDir dir;
    const Written written = WriteDocument(dir / "in.doc", false);
    const auto directory = cfbread::ReadCompoundDirectory(written.file);
    ASSERT_TRUE(directory);
    auto writer = cfb::CompoundFileWriter::Create(dir / "out.doc");
    ASSERT_TRUE(writer);
    EXPECT_FALSE(CopyDirectoryInto(*writer, *directory, written.file, {u"WordDocument", u"1Table"}));
}

// Real documents: every Word 97 file of the corpus, wherever its
// WordDocument lies, is found by its directory, and its live FIB is the one
// the manifest's stream size belongs to.
TEST(LiveDocument, FindsWordDocumentInEveryIntactCorpusFile)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0, notAt512 = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc" || entry.name.rfind("doc/", 0) != 0)
            continue;
        SCOPED_TRACE(entry.name);
        const Bytes file = testsupport::ReadFileBytes(entry.file);
        const auto live = wordfile::FindLiveDocument(file);
        ASSERT_TRUE(live);
        const auto wordDocument = StreamOf(live->directory, file, 0, u"WordDocument");
        const auto at = entry.notes.find("WordDocument:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(wordDocument.size(), std::stoul(entry.notes.substr(at + 13)));
        EXPECT_TRUE(std::equal(wordDocument.begin(), wordDocument.end(), live->layout.begin() + 512));
        if (live->family == wordfile::FibFamily::Word97) {
            EXPECT_TRUE(live->tableFound);
        }
        if (entry.notes.find("fib@512=no") != std::string::npos)
            ++notAt512;
        ++checked;
    }
    EXPECT_EQ(checked, 68);
    EXPECT_EQ(notAt512, 10);
}

// Real documents with their directory wiped: the FAT still leads from the
// live FIB through WordDocument, fast-saved ones in pieces included, and to
// the table stream that describes its text, also where that stream is small
// enough to live in the mini stream, which only the lost root entry placed.
TEST(LiveDocument, WithoutTheDirectoryTheFatStillLeadsThroughEveryCorpusDocument)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0, inMiniStream = 0;
    for (const Word97Document& document : Word97Documents()) {
        SCOPED_TRACE(document.name);
        Bytes file = document.file;
        const wordfile::LiveDocument* intact = &document.intact;
        const std::uint32_t directory = file[48] | file[49] << 8 | file[50] << 16 | file[51] << 24;
        std::fill_n(file.begin() + (std::uint64_t{directory} + 1) * 512, 512, 0);
        ASSERT_FALSE(wordfile::FindLiveDocument(file));
        const auto live = wordfile::FindLiveDocumentThroughFat(file);
        ASSERT_TRUE(live);
        const ByteImage found = live->WordDocument(), original = intact->WordDocument();
        ASSERT_LE(found.size(), original.size());
        EXPECT_TRUE(std::equal(found.begin(), found.end(), original.begin()));
        ASSERT_TRUE(live->tableFound);
        // The table stream as the directory gave it; what the chain found
        // may run on to the end of its last sector.
        const ByteImage table = live->Table(), originalTable = intact->Table();
        ASSERT_GE(table.size(), originalTable.size());
        EXPECT_TRUE(std::equal(originalTable.begin(), originalTable.end(), table.begin()));
        inMiniStream += intact->tableBytes < intact->directory.miniCutoff;
        ++checked;
    }
    EXPECT_EQ(checked, 65);
    EXPECT_GE(inMiniStream, 2);  // the corpus's short fast-saved documents
    std::printf("%d documents followed through the FAT, %d with their table stream in the mini stream\n", checked,
                inMiniStream);
}

}  // namespace

namespace {

// A destroyed first sector: the header is written anew from the FAT sectors
// (which mark themselves), the directory (whose first entry is the root)
// and the mini FAT (which the small streams' chains check), and the live
// document is found through it as through the file's own, fast-saved ones
// with a stale FAT and directory left in free sectors included.
TEST(HeaderRebuild, AFileWhoseHeaderIsDestroyedLeadsToItsLiveStreamsAgain)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0, whole = 0;
    for (const Word97Document& document : Word97Documents()) {
        SCOPED_TRACE(document.name);
        const Bytes& file = document.file;
        const wordfile::LiveDocument* intact = &document.intact;
        ++checked;
        EXPECT_FALSE(cfbread::RebuildCompoundHeader(file)) << "a header that reads is left as it is";
        Bytes damaged = file;
        std::fill_n(damaged.begin(), 512, 0);
        const auto mended = cfbread::RebuildCompoundHeader(damaged);
        if (!mended)
            continue;
        EXPECT_TRUE(std::equal(mended->begin() + 512, mended->end(), file.begin() + 512)) << "only the header is written";
        const auto live = wordfile::FindLiveDocument(*mended);
        ASSERT_TRUE(live);
        const ByteImage found = live->WordDocument(), original = intact->WordDocument();
        const ByteImage table = live->Table(), originalTable = intact->Table();
        EXPECT_TRUE(std::equal(found.begin(), found.end(), original.begin(), original.end()));
        EXPECT_TRUE(std::equal(table.begin(), table.end(), originalTable.begin(), originalTable.end()));
        whole += std::equal(found.begin(), found.end(), original.begin(), original.end());
    }
    EXPECT_EQ(checked, 65);
    EXPECT_GE(whole, 64);  // as measured: 65 (files over 7 MiB, whose FAT needs a DIFAT, would not be)
}

// The FAT zeroed, the header and directory standing: chains are laid anew
// from where the directory starts each stream. Documents saved whole come
// back exactly. Fast-saved ones, whose WordDocument lies in pieces (its
// new FIB pages at the end of the file, the pages the save left alone in
// the sectors the first save gave them), come back with most of their
// pages: those the fast save rewrote elsewhere cannot be told from the
// stale copies left where they were.
TEST(HeaderRebuild, AFileWhoseFatIsDestroyedLeadsToItsStreamsAgain)
{
    QUORVEL_REQUIRE_CORPUS();
    // Pages of WordDocument that come back as they were, as measured.
    const std::map<std::string, double> fastSaved = {
        {"abiword_wv-complex_sections.doc", 5.0 / 8}, {"abiword_wv-fastsavedmix.doc", 5.0 / 8},
        {"abiword_wv-samplefastsaved.doc", 11.0 / 14}, {"poi_ob_is.doc", 195.0 / 198},
        {"poi_rasp.doc", 14.0 / 17}};
    int checked = 0, whole = 0;
    for (const Word97Document& document : Word97Documents()) {
        SCOPED_TRACE(document.name);
        const Bytes& file = document.file;
        const wordfile::LiveDocument* intact = &document.intact;
        ++checked;
        Bytes damaged = file;
        const std::uint32_t fatCount = file[44] | file[45] << 8 | file[46] << 16 | file[47] << 24;
        for (std::uint32_t slot = 0; slot < fatCount && slot < 109; ++slot) {
            const std::size_t at = 76 + 4 * slot;
            const std::uint64_t sector = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::uint64_t{file[at + 3]} << 24;
            if ((sector + 2) * 512 <= damaged.size())
                std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>((sector + 1) * 512), 512, 0);
        }
        ASSERT_FALSE(wordfile::FindLiveDocument(damaged));
        const auto mended = cfbread::RebuildAllocationTable(damaged);
        ASSERT_TRUE(mended);
        const auto live = wordfile::FindLiveDocument(*mended);
        const auto expected = fastSaved.find(std::filesystem::path(document.name).filename().string());
        if (!live) {
            EXPECT_EQ(expected, fastSaved.end()) << "a fast-saved document is lost";
            continue;
        }
        const ByteImage found = live->WordDocument(), original = intact->WordDocument();
        ASSERT_EQ(found.size(), original.size());
        std::size_t pages = 0, same = 0;
        for (std::size_t at = 0; at < original.size(); at += 512, ++pages) {
            const std::size_t n = std::min<std::size_t>(512, original.size() - at);
            same += std::equal(found.begin() + at, found.begin() + at + n, original.begin() + at);
        }
        if (same == pages) {
            const ByteImage table = live->Table(), originalTable = intact->Table();
            EXPECT_TRUE(std::equal(table.begin(), table.end(), originalTable.begin(), originalTable.end()));
            ++whole;
        }
        if (expected != fastSaved.end()) {
            EXPECT_GE(static_cast<double>(same) / pages, expected->second - 1e-9) << same << " of " << pages;
        }
    }
    EXPECT_EQ(checked, 65);
    EXPECT_GE(whole, 44);  // as measured: 44
    EXPECT_FALSE(cfbread::RebuildAllocationTable(Bytes(64 * 512, 0)));
}

TEST(HeaderRebuild, NoiseAndEmptinessGiveNoHeader)
{
    EXPECT_FALSE(cfbread::RebuildCompoundHeader(Bytes{}));
    EXPECT_FALSE(cfbread::RebuildCompoundHeader(Bytes(64 * 512, 0)));
    EXPECT_FALSE(cfbread::RebuildCompoundHeader(Bytes(64 * 512, 0xFF)));
    Bytes noise(64 * 512);
    std::uint32_t state = 7;
    for (auto& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    EXPECT_FALSE(cfbread::RebuildCompoundHeader(noise));
}

}  // namespace
