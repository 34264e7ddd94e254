// Real Word documents: the structure checks accept them, the carver finds
// their streams, and a compound file of the carved streams reads back with
// exactly the carved bytes - also when the file's own tables are destroyed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CarvedFile.h"
#include "OleReadBack.h"
#include "support/TestSupport.h"
#include "docengine/StreamCarver.h"
#include "docengine/WordStructure.h"

namespace {

using namespace testsupport;

std::vector<CorpusEntry> DocsWithFibAt512()
{
    std::vector<CorpusEntry> docs;
    for (const CorpusEntry& entry : CorpusManifest())
        if (entry.kind == "doc" && entry.notes.find("fib@512=yes") != std::string::npos)
            docs.push_back(entry);
    return docs;
}

// Wrecks what a compound-file reader depends on and the carver ignores:
// the header's FAT list and the first directory sector.
std::vector<std::uint8_t> DestroyAllocationTables(std::vector<std::uint8_t> image)
{
    const std::uint32_t directory = ReadInt(image, 48, false, true).value_or(0);
    const std::uint64_t directoryOffset = (std::uint64_t{directory} + 1) * 512;
    for (std::size_t at = 76; at < 512; ++at)
        image[at] = 0xA5;
    for (std::uint64_t at = directoryOffset; at < directoryOffset + 512 && at < image.size(); ++at)
        image[at] = static_cast<std::uint8_t>(at * 7);
    return image;
}

TEST(CorpusCarve, EveryDocWithItsFibAt512IsCarvedAndRewrittenExactly)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto docs = DocsWithFibAt512();
    ASSERT_FALSE(docs.empty());
    std::size_t uncarvable = 0;
    for (const CorpusEntry& doc : docs) {
        SCOPED_TRACE(doc.name);
        const auto before = Fingerprint(doc.file);
        const auto original = ReadFileBytes(doc.file);

        WordHeaderInfo header;
        DamagedFileInfo fileInfo;
        EXPECT_EQ(CheckCompoundHeader(original, header, fileInfo), 1);
        EXPECT_EQ(fileInfo.sectorSize, 512);
        DocEngineFlags flags;
        EXPECT_EQ(CheckFib(header, original, wordfile::kCswOffset, wordfile::kCslwOffset, true, flags), 1);
        EXPECT_GT(header.textBytes, 0u);

        ScratchDir dir;
        const auto streams = CarveStreams(original);
        ASSERT_TRUE(streams);
        // Where the document's own tables put the table stream. A table
        // stream in the mini stream or scattered over the file is beyond
        // what carving by position can recover; every other one is found.
        const StreamPlacement table = PlaceOfStream(doc.file, "1Table", dir.path());
        ASSERT_TRUE(table.found);
        if (!table.inMiniStream && table.contiguous) {
            ASSERT_TRUE(streams->table) << "no table stream found";
            EXPECT_EQ(streams->table->offset, table.fileOffset);
            EXPECT_GE(streams->table->length, table.size);
        } else {
            ++uncarvable;
        }

        const auto damaged = DestroyAllocationTables(original);
        const auto fromDamaged = CarveStreams(damaged);
        ASSERT_TRUE(fromDamaged);
        EXPECT_EQ(fromDamaged->wordDocument, streams->wordDocument);
        EXPECT_EQ(fromDamaged->table, streams->table);

        const auto rebuilt = dir / "rebuilt.doc";
        ASSERT_TRUE(WriteCarvedFile(damaged, *fromDamaged, rebuilt));
        const OleContents contents = ReadWithOlefile(rebuilt, dir.path());
        ASSERT_TRUE(contents.opened);
        EXPECT_EQ(contents.treeVerdict, "ok");
        const auto expected = CarvedStreamBytes(damaged, *fromDamaged);
        EXPECT_EQ(contents.streams.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            const auto found = contents.streams.find(name);
            ASSERT_NE(found, contents.streams.end()) << name;
            EXPECT_TRUE(found->second == bytes) << name;
        }
        EXPECT_EQ(Fingerprint(doc.file), before);
    }
    // Word's usual layout is the rule in the corpus, not the exception.
    EXPECT_LT(uncarvable * 10, docs.size());
}

}  // namespace
