// Chains laid anew over a lost FAT, on small images whose layout is known:
// a document saved whole, a fast-saved one, and the directory written
// around a FAT sector.
#include "docengine/LostChains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 512;

// An image of `sectors` sectors after the header, all zero.
Bytes Image(std::size_t sectors)
{
    return Bytes((sectors + 1) * kSector, 0);
}

void Put16(Bytes& image, std::size_t at, std::uint16_t value)
{
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& image, std::size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        image[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// A Word 97 FIB at the start of `sector`, its text starting at fcMin.
void PutFib(Bytes& image, std::size_t sector, std::uint32_t fcMin)
{
    const std::size_t at = (sector + 1) * kSector;
    Put16(image, at, 0xA5EC);
    Put16(image, at + 2, 0xC1);
    Put32(image, at + 0x18, fcMin);
}

// The chain the layer laid from `start`, followed through its FAT.
std::vector<std::uint32_t> Chain(const cfbread::ChainLayer& layer, std::uint32_t start)
{
    std::vector<std::uint32_t> chain;
    const auto& fat = layer.Fat();
    for (std::uint32_t s = start; s < fat.size() && chain.size() <= fat.size(); s = fat[s])
        chain.push_back(s);
    return chain;
}

struct Case {
    const char* what;
    std::size_t sectors;
    std::uint32_t start, count;
    std::vector<std::uint32_t> fat, otherStarts;
    std::vector<std::uint32_t> expected;
};

TEST(LostChains, WordDocumentIsLaidTheWayWordLeftIt)
{
    const std::vector<Case> cases = {
        {"saved whole: consecutive sectors", 20, 0, 8, {12}, {8}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The new FIB pages at the end, the directory right behind them:
        // the pages the save left alone are in their own sectors, and the
        // one taken by another stream's start is laid in the next free one.
        {"fast-saved", 20, 14, 8, {17}, {5, 16}, {14, 15, 2, 3, 4, 6, 7, 8}},
        // Consecutive sectors that end only at the end of the file are no
        // reason to leave them: a document saved whole near the end.
        {"saved whole at the end", 20, 12, 8, {3}, {}, {12, 13, 14, 15, 16, 17, 18, 19}},
        // Another stream's start in the way while sector k is free: page k
        // goes there, and the chain goes on after it in the sectors that
        // are left.
        {"blocked by another start", 20, 4, 6, {19}, {2, 7}, {4, 5, 6, 3, 8, 9}},
        // Nothing free at sector k either: the next free sector.
        {"stepping over a start", 20, 4, 6, {19}, {2, 3, 7}, {4, 5, 6, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = Image(c.sectors);
        PutFib(image, c.start, 1024);
        cfbread::ChainLayer layer(image, c.sectors);
        for (std::uint32_t s : c.fat)
            layer.MarkFat(s);
        for (std::uint32_t s : c.otherStarts)
            ASSERT_TRUE(layer.Claim(s));
        ASSERT_TRUE(layer.Claim(c.start));
        layer.Lay(c.start, c.count, cfbread::ChainLayer::Kind::WordDocument);
        EXPECT_EQ(Chain(layer, c.start), c.expected);
        for (std::uint32_t s : c.fat)
            EXPECT_EQ(layer.Fat()[s], 0xFFFFFFFDu) << "a FAT sector stays marked";
    }
}

TEST(LostChains, NoSectorGoesToTwoChainsAndAFullFileEndsAChain)
{
    Bytes image = Image(6);
    cfbread::ChainLayer layer(image, 6);
    ASSERT_TRUE(layer.Claim(0));
    ASSERT_TRUE(layer.Claim(3));
    EXPECT_FALSE(layer.Claim(3));
    EXPECT_FALSE(layer.Claim(6)) << "outside the file";
    layer.Lay(0, 4, cfbread::ChainLayer::Kind::Plain);
    layer.Lay(3, 10, cfbread::ChainLayer::Kind::Plain);
    const auto first = Chain(layer, 0), second = Chain(layer, 3);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2, 4}));
    EXPECT_EQ(second, (std::vector<std::uint32_t>{3, 5})) << "ends where no sector is left";
}

// A directory of two sectors with the FAT sector between them, as a fast
// save writes it: both are laid, and the entries of the second are read.
TEST(LostChains, TheDirectoryIsReadAroundAFatSector)
{
    Bytes image = Image(8);
    auto entry = [&](std::size_t sector, std::size_t index, const std::u16string& name, std::uint8_t type,
                     std::uint32_t child, std::uint32_t right) {
        const std::size_t at = (sector + 1) * kSector + index * 128;
        for (std::size_t i = 0; i < name.size(); ++i)
            Put16(image, at + 2 * i, name[i]);
        Put16(image, at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
        image[at + 66] = type;
        Put32(image, at + 68, 0xFFFFFFFF);
        Put32(image, at + 72, right);
        Put32(image, at + 76, child);
        Put32(image, at + 116, 1);
        Put32(image, at + 120, 4096);
    };
    entry(2, 0, u"Root Entry", 5, 1, 0xFFFFFFFF);
    for (std::size_t i = 1; i < 4; ++i)
        entry(2, i, u"S" + std::u16string(1, u'0' + i), 2, 0xFFFFFFFF, static_cast<std::uint32_t>(i + 1));
    entry(4, 0, u"WordDocument", 2, 0xFFFFFFFF, 0xFFFFFFFF);
    cfbread::ChainLayer layer(image, 8);
    layer.MarkFat(3);
    cfbread::CompoundDirectory directory;
    directory.entries = layer.LayDirectory(2);
    ASSERT_EQ(directory.entries.size(), 8u);
    EXPECT_EQ(directory.entries[4].name, u"WordDocument");
    EXPECT_EQ(Chain(layer, 2), (std::vector<std::uint32_t>{2, 4}));
    auto children = cfbread::Children(directory, 0);
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

}  // namespace
