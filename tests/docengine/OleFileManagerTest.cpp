/*
 * Checks that compound files written through COleFileManager, and through cfb::CompoundFileWriter
 * directly, read back through ReadWithOlefile with a sound directory tree and exactly the bytes
 * given for each stream. The usual sequence is Create, one WriteStream per stream against
 * GetStorage(), then Close, after which the file is read in a scratch folder and compared name by
 * name with the expected map. Contents are seeded random bytes, so each stream differs and a
 * swapped or shifted stream shows. Other cases cover replaced and refused streams, failed or
 * repeated Create, linked names, and copying from a loaded damaged file.
 */
#include "docengine/OleFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "OleReadBack.h"
#include "docengine/ReadInt.h"
#include "job/DamagedFile.h"
#include "support/TestSupport.h"

namespace {

using testsupport::OleContents;
using testsupport::ReadWithOlefile;
using testsupport::ScratchDir;

// Deterministic per seed: each byte is the low eight bits of one mt19937 draw, so a failing case
// reproduces and different seeds give different contents.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Casts each UTF-16 unit to a char, which keeps the name intact only for ASCII, as every name
// written here is.
std::string Narrow(std::u16string_view name)
{
    return std::string(name.begin(), name.end());
}

struct StreamSpec {
    std::u16string name;
    std::size_t size;
};

using Expected = std::map<std::string, std::vector<std::uint8_t>>;

// Writes the streams through the manager the way the engine does and
// returns what each should hold.
Expected WriteAll(COleFileManager& manager, const std::vector<StreamSpec>& specs)
{
    // Keyed by narrowed name; a second spec with the same name would replace the first's expected
    // bytes.
    Expected expected;
    // Seeds run 1, 2, 3 in spec order, so no two streams share content.
    unsigned seed = 1;
    for (const StreamSpec& wanted : specs) {
        const auto bytes = RandomBytes(wanted.size, seed++);
        // EXPECT rather than ASSERT, so a refused stream still lets the rest be written and
        // reported.
        EXPECT_TRUE(manager.WriteStream(manager.GetStorage(), wanted.name, bytes.data(), bytes.size()))
            << Narrow(wanted.name);
        expected[Narrow(wanted.name)] = bytes;
    }
    return expected;
}

// The count check means the file holds no stream beyond the expected ones; the size check before
// the full comparison gives a readable message when only the length is off.
void ExpectReadsBackAs(const std::filesystem::path& file, const Expected& expected)
{
    ScratchDir work;
    const OleContents contents = ReadWithOlefile(file, work.path());
    ASSERT_TRUE(contents.opened) << "the reader refused " << file;
    EXPECT_EQ(contents.treeVerdict, "ok");
    ASSERT_EQ(contents.streams.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        const auto found = contents.streams.find(name);
        ASSERT_NE(found, contents.streams.end()) << name;
        EXPECT_EQ(found->second.size(), bytes.size()) << name;
        EXPECT_TRUE(found->second == bytes) << name;
    }
}

// Each name is one of seven stems plus the index, so all are distinct; the i % 3 step changes only
// a leading "x", e.g. i = 0 gives "X0" and i = 7 "x7". Sizes are (i * 977) % 9000, e.g. i = 10
// gives 770, so they fall on both sides of 4096.
std::vector<StreamSpec> ManyStreams(int count)
{
    std::vector<StreamSpec> specs;
    const std::u16string stems[] = {u"x", u"Data", u"1Table", u"WordDocument", u"ObjInfo", u"CompObj", u"zz"};
    for (int i = 0; i < count; ++i) {
        std::u16string name = stems[i % 7];
        for (char c : std::to_string(i))
            name += static_cast<char16_t>(c);
        if (i % 3 == 0)
            name[0] = static_cast<char16_t>(name[0] == u'x' ? u'X' : name[0]);
        specs.push_back({name, static_cast<std::size_t>((i * 977) % 9000)});
    }
    return specs;
}

TEST(COleFileManager, WritesStandardCompoundFilesWithExactlyTheGivenBytes)
{
    struct Case {
        const char* what;
        std::vector<StreamSpec> streams;
    };
    // 4095, 4096 and 4097 straddle the 4096-byte cutoff between mini stream and regular sectors,
    // and 63 and 64 the 64-byte mini sector. At 512 bytes per sector the 9 MiB stream needs 18432
    // sectors, hence 144 FAT sectors of 128 entries, more than the 109 the header can list.
    const Case cases[] = {
        {"no stream at all", {}},
        {"an empty stream", {{u"Empty", 0}}},
        {"sizes around the mini-stream cutoff",
         {{u"A", 1}, {u"B", 63}, {u"C", 64}, {u"D", 4095}, {u"E", 4096}, {u"F", 4097}}},
        {"Word's three streams", {{u"WordDocument", 20000}, {u"Data", 0}, {u"1Table", 3000}}},
        {"a directory over many sectors", ManyStreams(41)},
        {"a name of 31 characters", {{std::u16string(31, u'n'), 5000}}},
        {"a FAT too large for the header's table", {{u"Big", 9 * 1024 * 1024 + 17}, {u"Small", 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const auto file = dir / "out.doc";
        COleFileManager manager;
        ASSERT_TRUE(manager.Create(file));
        ASSERT_NE(manager.GetStorage(), nullptr);
        const Expected expected = WriteAll(manager, c.streams);
        manager.Close();
        // Close must release the storage and return m_nState to 0 before the file is read back.
        EXPECT_EQ(manager.GetStorage(), nullptr);
        EXPECT_EQ(manager.m_nState, 0);
        ExpectReadsBackAs(file, expected);
    }
}

TEST(COleFileManager, TheFileIsCompleteAfterEveryStream)
{
    ScratchDir dir;
    const auto file = dir / "out.doc";
    COleFileManager manager;
    ASSERT_TRUE(manager.Create(file));
    Expected expected;
    const std::vector<StreamSpec> specs = {{u"WordDocument", 70000}, {u"Data", 100}, {u"1Table", 9000}};
    unsigned seed = 40;
    for (const StreamSpec& wanted : specs) {
        SCOPED_TRACE(Narrow(wanted.name));
        const auto bytes = RandomBytes(wanted.size, seed++);
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), wanted.name, bytes.data(), bytes.size()));
        expected[Narrow(wanted.name)] = bytes;
        // There is no Close: after each WriteStream the file on disk must already read back with
        // every stream written so far.
        ExpectReadsBackAs(file, expected);
    }
}

TEST(COleFileManager, AStreamWrittenAgainReplacesTheFirst)
{
    struct Case {
        const char* what;
        std::size_t first, second;
    };
    for (const Case& c : {Case{"large by large", 10000, 6000}, Case{"large by small", 10000, 300},
                          Case{"small by large", 300, 10000}, Case{"small by empty", 300, 0}}) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        COleFileManager manager;
        ASSERT_TRUE(manager.Create(dir / "out.doc"));
        const auto first = RandomBytes(c.first, 1), second = RandomBytes(c.second, 2), other = RandomBytes(5000, 3);
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"Data", first.data(), first.size()));
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"1Table", other.data(), other.size()));
        // Names compare without regard to case, so "DATA" replaces "Data": the read-back lists two
        // streams, with the new spelling and only the second contents. The four size pairs move
        // the stream between regular sectors, the mini stream and zero bytes.
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"DATA", second.data(), second.size()));
        manager.Close();
        ExpectReadsBackAs(dir / "out.doc", {{"DATA", second}, {"1Table", other}});
    }
}

TEST(COleFileManager, CreateReplacesAnExistingFile)
{
    ScratchDir dir;
    const auto file = dir / "out.doc";
    // 300000 random bytes are written first. The smaller size after Close shows that Create
    // replaced the file rather than writing over its start.
    testsupport::WriteFileBytes(file, RandomBytes(300000, 9));
    COleFileManager manager;
    ASSERT_TRUE(manager.Create(file));
    const auto bytes = RandomBytes(700, 10);
    ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"Data", bytes.data(), bytes.size()));
    manager.Close();
    EXPECT_LT(std::filesystem::file_size(file), 300000u);
    ExpectReadsBackAs(file, {{"Data", bytes}});
}

TEST(COleFileManager, RefusesStreamsItCannotCreateAndKeepsTheOthers)
{
    ScratchDir dir;
    COleFileManager manager;
    ASSERT_TRUE(manager.Create(dir / "out.doc"));
    const auto bytes = RandomBytes(100, 11);
    struct Case {
        const char* what;
        std::u16string name;
        const std::uint8_t* buffer;
        bool nullStorage;
    };
    // Each refusal must leave no trace, since only "Kept" is in the file afterwards; 31 characters
    // were accepted above and 32 are refused here.
    const Case refused[] = {
        {"empty name", u"", bytes.data(), false},
        {"32 characters", std::u16string(32, u'n'), bytes.data(), false},
        {"slash", u"a/b", bytes.data(), false},
        {"exclamation mark", u"a!b", bytes.data(), false},
        {"no buffer", u"Data", nullptr, false},
        {"no storage", u"Data", bytes.data(), true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(manager.WriteStream(c.nullStorage ? nullptr : manager.GetStorage(), c.name, c.buffer,
                                         bytes.size()));
    }
    ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"Kept", bytes.data(), bytes.size()));
    manager.Close();
    ExpectReadsBackAs(dir / "out.doc", {{"Kept", bytes}});
}

TEST(COleFileManager, AFailedCreateLeavesTheManagerClosed)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder");
    // The first path has a missing parent folder and the second is an existing folder; Create must
    // fail on both.
    for (const auto& path : {dir / "missing" / "out.doc", dir / "folder"}) {
        SCOPED_TRACE(path.string());
        auto manager = std::make_unique<COleFileManager>();
        EXPECT_FALSE(manager->Create(path));
        EXPECT_EQ(manager->GetStorage(), nullptr);
        // After a failed Create the manager is as if never opened: no storage, state 0, and
        // WriteStream refuses.
        EXPECT_EQ(manager->m_nState, 0);
        const auto bytes = RandomBytes(10, 13);
        EXPECT_FALSE(manager->WriteStream(manager->GetStorage(), u"Data", bytes.data(), bytes.size()));
        manager.reset();  // destroying after a failed Create releases nothing
    }
    // The failed Create left the existing folder in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

// A name that leads to another file (a symbolic link, a second hard link)
// gets a file of its own: what it led to is never written.
TEST(COleFileManager, CreateNeverWritesThroughTheOldName)
{
    ScratchDir dir;
    const auto target = dir / "target.doc";
    testsupport::WriteFileBytes(target, RandomBytes(1000, 12));
    const auto before = testsupport::Fingerprint(target);
    std::filesystem::create_symlink(target, dir / "symlink.doc");
    std::filesystem::create_hard_link(target, dir / "hardlink.doc");

    for (const char* name : {"symlink.doc", "hardlink.doc"}) {
        SCOPED_TRACE(name);
        COleFileManager manager;
        ASSERT_TRUE(manager.Create(dir / name));
        const auto bytes = RandomBytes(5000, 15);
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"Data", bytes.data(), bytes.size()));
        manager.Close();
        // Create put a new file at the name: it is no longer a link, and the fingerprint of
        // target.doc is unchanged at the end, so the file shared through the hard link was not
        // written either.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name));
        ExpectReadsBackAs(dir / name, {{"Data", bytes}});
    }
    EXPECT_EQ(testsupport::Fingerprint(target), before);
}

TEST(COleFileManager, CreatingASecondFileFinishesTheFirst)
{
    ScratchDir dir;
    COleFileManager manager;
    const auto bytes = RandomBytes(5000, 14);
    ASSERT_TRUE(manager.Create(dir / "first.doc"));
    ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), u"WordDocument", bytes.data(), bytes.size()));
    ASSERT_TRUE(manager.Create(dir / "second.doc"));
    // The second Create finishes first.doc without a Close: it reads back complete, and m_strPath
    // now names the second file.
    EXPECT_EQ(manager.m_strPath, dir / "second.doc");
    ExpectReadsBackAs(dir / "first.doc", {{"WordDocument", bytes}});
}

}  // namespace

namespace {

// Streams that are ranges of the loaded damaged file are copied from the
// file itself; the result is the same bytes.
TEST(COleFileManager, StreamsOfTheLoadedDamagedFileAreCopiedExactly)
{
    ScratchDir dir;
    const auto source = dir / "damaged.doc";
    testsupport::WriteFileBytes(source, RandomBytes(300000, 16));
    const auto before = testsupport::Fingerprint(source);
    // One shared object from GetDamagedFile; Load makes the random file available as
    // damaged.image, and Unload must return 0 before the read-back.
    DamagedFile& damaged = GetDamagedFile();
    ASSERT_EQ(damaged.Load(source), DamagedFile::LoadOk);
    const ByteImage image(damaged.image, static_cast<std::size_t>(damaged.size));
    // Three adjoining ranges of the loaded image: 512 to 100000, 100000 to 103000, and 103000 to
    // the end (197000 bytes).
    const auto wordDocument = image.subspan(512, 99488), data = image.subspan(100000, 3000),
               table = image.subspan(103000);

    COleFileManager manager;
    ASSERT_TRUE(manager.Create(dir / "out.doc"));
    for (const auto& [name, bytes] : {std::pair{u"WordDocument", wordDocument}, std::pair{u"Data", data},
                                      std::pair{u"1Table", table}})
        ASSERT_TRUE(manager.WriteStream(manager.GetStorage(), name, bytes.data(), bytes.size()));
    manager.Close();
    // Expected is copied into vectors before Unload, so it no longer depends on the loaded image.
    const Expected expected = {{"WordDocument", {wordDocument.begin(), wordDocument.end()}},
                               {"Data", {data.begin(), data.end()}},
                               {"1Table", {table.begin(), table.end()}}};
    ASSERT_EQ(damaged.Unload(), 0);
    ExpectReadsBackAs(dir / "out.doc", expected);
    EXPECT_EQ(testsupport::Fingerprint(source), before);
}

// Where the kernel cannot copy from the source file, or the file holds
// fewer bytes than the stream, the rest comes from the buffer.
TEST(CompoundFileWriter, WritesFromTheBufferWhereTheSourceFileFallsShort)
{
    ScratchDir dir;
    const auto sourceBytes = RandomBytes(20000, 17);
    testsupport::WriteFileBytes(dir / "source.bin", sourceBytes);
    // The stream: the last 1000 bytes of the file, then 9000 more that only
    // the buffer has.
    std::vector<std::uint8_t> stream(sourceBytes.end() - 1000, sourceBytes.end());
    const auto extra = RandomBytes(9000, 18);
    stream.insert(stream.end(), extra.begin(), extra.end());

    struct Case {
        const char* what;
        int flags;
        std::filesystem::path file;
    };
    // There are three ways the source falls short: a readable file with only 1000 bytes past the
    // offset, a write-only descriptor, and a folder's descriptor. Each must still give the
    // stream's exact bytes.
    const Case cases[] = {
        {"source shorter than the stream", O_RDONLY, dir / "source.bin"},
        {"descriptor not open for reading", O_WRONLY, dir / "source.bin"},
        {"descriptor of a folder", O_RDONLY | O_DIRECTORY, dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ::open(c.file.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        {
            // The inner block destroys the writer before the descriptor is closed.
            auto writer = cfb::CompoundFileWriter::Create(dir / "out.doc");
            ASSERT_TRUE(writer);
            // SourceFile gives the descriptor and offset 19000, where the stream's first byte sits
            // in the file.
            ASSERT_TRUE(writer->WriteStream(u"Data", stream, cfb::SourceFile{fd, sourceBytes.size() - 1000}));
            ASSERT_TRUE(writer->Close());
        }
        ::close(fd);
        ExpectReadsBackAs(dir / "out.doc", {{"Data", stream}});
    }
    // Not even the write-only descriptor changed source.bin.
    EXPECT_TRUE(testsupport::ReadFileBytes(dir / "source.bin") == sourceBytes);
}

}  // namespace
