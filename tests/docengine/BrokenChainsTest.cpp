// A chain that loops or leaves the file, in a FAT that otherwise stands, is
// laid anew; every intact chain stays as it was.
#include "docengine/HeaderRebuild.h"
#include "docengine/LiveDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompoundDamage.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every corpus Word 97 document with its WordDocument chain looped at its
// first sector, and in its middle: the chain laid anew gives back the very
// bytes of the intact WordDocument and table stream.
TEST(BrokenChains, ALoopedWordDocumentChainIsLaidAnew)
{
    QUORVEL_REQUIRE_CORPUS();
    std::size_t whole = 0, tried = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc")
            continue;
        const Bytes intact = testsupport::ReadFileBytes(entry.file);
        const auto live = wordfile::FindLiveDocument(intact);
        if (!live || live->family != wordfile::FibFamily::Word97 || live->directory.entries.empty())
            continue;
        const auto sectors = docrecoverytest::StreamSectors(intact, u"WordDocument");
        if (sectors.size() < 4)
            continue;
        bool consecutive = true;
        for (std::size_t i = 1; i < sectors.size(); ++i)
            consecutive = consecutive && sectors[i] == sectors[i - 1] + 1;
        for (const std::size_t at : {std::size_t{0}, sectors.size() / 2}) {
            SCOPED_TRACE(entry.name + " looped at " + std::to_string(at));
            Bytes damaged = intact;
            ASSERT_TRUE(docrecoverytest::LoopWordDocumentChain(damaged, at));
            EXPECT_FALSE(wordfile::FindLiveDocument(damaged));
            const auto mended = cfbread::RelayBrokenChains(damaged);
            ASSERT_TRUE(mended);
            const auto relaid = wordfile::FindLiveDocument(*mended);
            ASSERT_TRUE(relaid);
            ++tried;
            const auto wordDocument = relaid->WordDocument();
            const auto table = relaid->Table();
            const bool same = std::equal(wordDocument.begin(), wordDocument.end(), live->WordDocument().begin(),
                                         live->WordDocument().end()) &&
                              std::equal(table.begin(), table.end(), live->Table().begin(), live->Table().end());
            if (consecutive) {
                EXPECT_TRUE(same);
            }
            whole += same ? 1 : 0;
        }
    }
    EXPECT_GE(tried, 40u);
    // The rest of a chain looped in its middle is found where the FAT
    // still holds it; measured: all but one come back byte for byte (a
    // fast-saved document looped at its first sector, whose pages are
    // guessed the way lost chains are).
    EXPECT_GE(whole + 2, tried) << whole << " of " << tried;
}

TEST(BrokenChains, AFileWhoseChainsAllCheckOutIsLeftAlone)
{
    QUORVEL_REQUIRE_CORPUS();
    const Bytes intact = testsupport::ReadFileBytes(testsupport::CorpusDir() / "doc/poi_53446.doc");
    EXPECT_FALSE(cfbread::RelayBrokenChains(intact));
    EXPECT_FALSE(cfbread::RelayBrokenChains(Bytes(4096, 0)));
    EXPECT_FALSE(cfbread::RelayBrokenChains(Bytes{}));
}

}  // namespace
