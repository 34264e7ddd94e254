// The search for the live FIB when the compound directory is gone.
#include "docengine/FibCandidates.h"
#include "docengine/CompoundDirectory.h"
#include "docengine/LiveDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A Word 97 FIB at `at` with the main story `ccpText` characters long and
// WordDocument `cbMac` bytes long.
void PutFib(Bytes& file, std::size_t at, std::uint32_t ccpText, std::uint32_t cbMac)
{
    file[at] = 0xEC, file[at + 1] = 0xA5;
    Put16(file, at + 2, 0xC1);
    Put16(file, at + 0x20, 14);
    Put16(file, at + 0x3E, 22);
    Put32(file, at + 0x40, cbMac);
    Put32(file, at + 0x4C, ccpText);
}

TEST(FibCandidates, FindsEveryFibThatFitsTheFile)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> make;
        std::vector<std::uint64_t> offsets;
    };
    const Case cases[] = {
        {"no candidate at all", [](Bytes&) {}, {}},
        {"one at 512", [](Bytes& f) { PutFib(f, 512, 100, 4096); }, {512}},
        {"two, one stale", [](Bytes& f) { PutFib(f, 512, 100, 4096), PutFib(f, 8192, 120, 4096); }, {512, 8192}},
        {"not on a sector boundary", [](Bytes& f) { PutFib(f, 700, 100, 4096); }, {}},
        {"counts pointing past the file", [](Bytes& f) { PutFib(f, 512, 0x7FFFFFFF, 4096); }, {}},
        {"WordDocument longer than the file", [](Bytes& f) { PutFib(f, 1024, 100, 0x100000); }, {}},
        {"another FIB shape", [](Bytes& f) { PutFib(f, 512, 100, 4096), Put16(f, 512 + 0x20, 13); }, {}},
        {"a FIB cut by the end of the file", [](Bytes& f) { PutFib(f, f.size() - 0x100, 1, 16); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file(32 * 512, 0);
        c.make(file);
        std::vector<std::uint64_t> found;
        for (const auto& candidate : wordfile::FindFibCandidates(file))
            found.push_back(candidate.offset);
        EXPECT_EQ(found, c.offsets);
    }
}

// Without piece tables to tell them apart: the copy saved last, then the
// one at 512, then the one promising more text, then the later one.
TEST(FibCandidates, TheCopySavedLastWins)
{
    struct Fib {
        std::size_t at;
        std::uint32_t ccpText;
        std::uint16_t flags;
    };
    constexpr std::uint16_t kFastSaved = 0x0014;  // one quick save, complex
    struct Case {
        const char* what;
        std::vector<Fib> fibs;
        std::uint64_t best;
    };
    const Case cases[] = {
        {"a stale full save at 512 and the fast-saved copy", {{512, 300, 0}, {8192, 120, kFastSaved}}, 8192},
        {"two copies of one save", {{512, 100, 0}, {8192, 120, 0}}, 512},
        {"neither at 512: more text", {{1024, 120, 0}, {8192, 100, 0}}, 1024},
        {"neither at 512, as much text: the later", {{1024, 120, 0}, {8192, 120, 0}}, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file(32 * 512, 0);
        for (const Fib& fib : c.fibs) {
            PutFib(file, fib.at, fib.ccpText, 4096);
            Put16(file, fib.at + 0x0A, fib.flags);
        }
        const auto best = wordfile::BestFibCandidate(file);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->offset, c.best);
    }
    EXPECT_FALSE(wordfile::BestFibCandidate(Bytes(32 * 512, 0)));
}

// Real documents with header and directory destroyed: the best candidate is
// where the intact directory placed WordDocument, also in the fast-saved
// files whose sector 0 holds a stale FIB.
TEST(FibCandidates, TheLiveFibWinsInEveryCorpusDocument)
{
    QUORVEL_REQUIRE_CORPUS();
    int checked = 0, stale = 0;
    for (const auto& entry : testsupport::CorpusManifest()) {
        if (entry.kind != "doc" || entry.name.rfind("doc/", 0) != 0)
            continue;
        Bytes file = testsupport::ReadFileBytes(entry.file);
        const auto live = wordfile::FindLiveDocument(file);
        if (!live || live->family != wordfile::FibFamily::Word97)
            continue;
        SCOPED_TRACE(entry.name);
        const auto sectors = cfbread::StreamSectors(live->directory, file, live->wordDocumentEntry);
        ASSERT_FALSE(sectors.empty());
        const std::uint64_t expected = (std::uint64_t{sectors[0]} + 1) * 512;
        if (expected != 512 && file[512] == 0xEC && file[513] == 0xA5)
            ++stale;
        // The header and the directory gone.
        const std::uint32_t directory = file[48] | file[49] << 8 | file[50] << 16 | file[51] << 24;
        std::fill_n(file.begin() + (std::uint64_t{directory} + 1) * 512, 512, 0);
        std::fill_n(file.begin(), 512, 0);
        const auto best = wordfile::BestFibCandidate(file);
        ASSERT_TRUE(best);
        EXPECT_EQ(best->offset, expected);
        ++checked;
    }
    EXPECT_EQ(checked, 65);
    EXPECT_EQ(stale, 5);
}

}  // namespace
