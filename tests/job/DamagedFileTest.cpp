/*
 * Tests DamagedFile, which maps a file into memory for reading. Load opens the stored or given
 * path and sets image, size and fileHandle; Unload releases them and returns 0. Every failing load
 * must leave image null, fileHandle at -1 and no descriptor or mapping on the file, and Unload
 * must stay harmless after any outcome, including a second call. Further cases cover reloading, a
 * file another process holds open for writing, a 259-character path, a sparse file over 4 GB, a
 * real corpus document, and the process-wide file, file-info and selection objects.
 */
#include "job/DamagedFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The byte values repeat with period 251, which does not divide 4096, so two pages never hold the
// same bytes at the same offsets. For example, i=0 gives 3, i=1 gives 10 and i=36 gives 255%251=4.
std::vector<std::uint8_t> PatternBytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return bytes;
}

// How often this process still refers to file: open descriptors plus mapped
// ranges. 0 means Load/Unload left nothing behind.
int ReferencesTo(const fs::path& file)
{
    // canonical resolves links in the scratch path, so the result can equal the resolved paths
    // that the fd links and the maps lines show.
    const fs::path target = fs::canonical(file);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code form keeps a descriptor that closes during the walk, such as the
        // iterator's own, from throwing; it then yields an empty path that never equals target.
        if (fs::read_symlink(entry.path(), ec) == target)
            ++count;
    }
    std::ifstream maps("/proc/self/maps");
    // Each mapped range is its own line ending in a space and the pathname, so a file mapped in
    // several ranges counts more than once.
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(" " + target.string()))
            ++count;
    return count;
}

// Loads through the load call the repair worker uses: the stored path.
std::int32_t LoadStoredPath(DamagedFile& damaged, const fs::path& file)
{
    damaged.SetPath(file);
    return damaged.Load();
}

struct FailingLoadCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // creates the object at the path, or not
    std::int32_t expectedCode;
};

class LoadFailure : public testing::TestWithParam<FailingLoadCase> {};

TEST_P(LoadFailure, ReportsTheCodeAndLeavesNothingOpen)
{
    const FailingLoadCase& c = GetParam();
    testsupport::ScratchDir dir;
    const fs::path file = dir / "subject.doc";
    // The object made at the path may be nothing, an empty file, a folder or a FIFO.
    c.make(file);

    DamagedFile damaged;
    EXPECT_EQ(LoadStoredPath(damaged, file), c.expectedCode);
    EXPECT_EQ(damaged.image, nullptr);
    EXPECT_EQ(damaged.fileHandle, -1);
    // Checked only when something exists at the path, because canonical throws on a missing one.
    if (fs::exists(file)) {
        EXPECT_EQ(ReferencesTo(file), 0);
    }
    // The worker unloads after every code but 1; that must be harmless.
    EXPECT_EQ(damaged.Unload(), 0);
}

// An empty file opens but a zero-length mapping fails, hence LoadCannotMap. The FIFO has no
// writer, so a blocking open for reading would hang the test; Load must come back with
// LoadCannotOpen instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailure,
    testing::Values(
        FailingLoadCase{"MissingFile", [](const fs::path&) {}, DamagedFile::LoadCannotOpen},
        FailingLoadCase{"EmptyFile", [](const fs::path& f) { testsupport::WriteFileBytes(f, {}); },
                        DamagedFile::LoadCannotMap},
        FailingLoadCase{"Folder", [](const fs::path& f) { fs::create_directory(f); }, DamagedFile::LoadCannotOpen},
        FailingLoadCase{"NamedPipeDoesNotHang", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                        DamagedFile::LoadCannotOpen}),
    [](const testing::TestParamInfo<FailingLoadCase>& info) { return info.param.name; });

// The file first holds 3000 bytes and is then emptied, so a failed load must reset size to 0
// rather than keep the 3000 from the earlier good load.
TEST(DamagedFile, EmptyFileHasSizeZeroAfterFailedLoad)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "empty.doc", PatternBytes(3000));
    DamagedFile damaged;
    ASSERT_EQ(damaged.Load(dir / "empty.doc"), DamagedFile::LoadOk);
    ASSERT_EQ(damaged.Unload(), 0);
    ASSERT_EQ(damaged.size, 3000);

    testsupport::WriteFileBytes(dir / "empty.doc", {});
    EXPECT_EQ(damaged.Load(dir / "empty.doc"), DamagedFile::LoadCannotMap);
    EXPECT_EQ(damaged.size, 0);
}

TEST(DamagedFile, ImageIsTheWholeFileAndUnloadReleasesIt)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "damaged.doc";
    const auto bytes = PatternBytes(70000);
    testsupport::WriteFileBytes(file, bytes);
    // Taken before loading to prove that mapping and unmapping leave the contents unchanged.
    const auto before = testsupport::Fingerprint(file);

    DamagedFile damaged;
    ASSERT_EQ(LoadStoredPath(damaged, file), DamagedFile::LoadOk);
    ASSERT_EQ(damaged.size, static_cast<std::int64_t>(bytes.size()));
    ASSERT_NE(damaged.image, nullptr);
    // 70000 bytes span many pages, so the whole mapping is compared, not only its first page.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), damaged.image));
    EXPECT_GT(ReferencesTo(file), 0);

    EXPECT_EQ(damaged.Unload(), 0);
    EXPECT_EQ(ReferencesTo(file), 0);
    EXPECT_EQ(testsupport::Fingerprint(file), before);
    EXPECT_TRUE(fs::remove(file));
}

TEST(DamagedFile, SecondUnloadNeverClosesSomeoneElsesDescriptor)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "a.doc", PatternBytes(4096));
    DamagedFile damaged;
    ASSERT_EQ(damaged.Load(dir / "a.doc"), DamagedFile::LoadOk);
    // Kept to show below that Unload forgets this number.
    const int oldHandle = damaged.fileHandle;
    ASSERT_EQ(damaged.Unload(), 0);

    // The freed number is handed out again; a repeated Unload must not close it.
    const int reused = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // POSIX open returns the lowest free number, and nothing else is opened in between, so the
    // folder gets the number just freed.
    ASSERT_EQ(reused, oldHandle);
    EXPECT_EQ(damaged.Unload(), 0);
    // F_GETFD succeeds only on an open descriptor, so this fails if the second Unload closed the
    // reused number.
    EXPECT_NE(::fcntl(reused, F_GETFD), -1);
    ::close(reused);
}

TEST(DamagedFile, LoadingAgainReleasesTheEarlierImage)
{
    testsupport::ScratchDir dir;
    testsupport::WriteFileBytes(dir / "a.doc", PatternBytes(5000));
    testsupport::WriteFileBytes(dir / "b.doc", PatternBytes(6000));
    DamagedFile damaged;
    ASSERT_EQ(damaged.Load(dir / "a.doc"), DamagedFile::LoadOk);
    ASSERT_EQ(damaged.Load(dir / "b.doc"), DamagedFile::LoadOk);
    // A second Load must drop the first file's descriptor and mapping before taking the second
    // file.
    EXPECT_EQ(ReferencesTo(dir / "a.doc"), 0);
    EXPECT_EQ(damaged.size, 6000);
    EXPECT_EQ(damaged.Unload(), 0);
}

TEST(DamagedFile, FileHeldOpenForWritingByAnotherProcessCannotBeOpened)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "busy.doc";
    testsupport::WriteFileBytes(file, PatternBytes(4096));

    // The child writes to ready once it has tried its open; it holds the file until the parent
    // closes release.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The other program: holds the file open for writing until the test
        // closes its end of the release pipe.
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(file.c_str(), O_WRONLY);
        // 'w' means the open for writing worked and 'x' means it failed, so the parent stops
        // instead of testing a file nobody holds.
        const char state = fd >= 0 ? 'w' : 'x';
        (void)!::write(ready[1], &state, 1);
        char done;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char state = 0;
    // Blocks until the child has opened the file, so the Load below runs while the writer still
    // holds it.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'w');

    DamagedFile damaged;
    // The result is kept so the child can be released and reaped before anything is checked.
    const std::int32_t whileWriting = LoadStoredPath(damaged, file);

    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);

    EXPECT_EQ(whileWriting, DamagedFile::LoadCannotOpen);
    // The same stored path is loaded again without SetPath.
    EXPECT_EQ(damaged.Load(), DamagedFile::LoadOk) << "the writer has gone";
    EXPECT_EQ(damaged.Unload(), 0);
}

TEST(DamagedFile, LongPathIsStoredAndLoaded)
{
    testsupport::ScratchDir dir;
    const std::size_t prefix = dir.path().string().size() + 1;  // folder and separator
    // Leaves room for at least a few letters before the extension.
    ASSERT_LT(prefix + 8, 259u);
    // With a folder path of p characters, the name gets 259-(p+1)-4 letters plus ".doc". For p=20
    // that is 234 letters, and 20+1+234+4 = 259.
    const fs::path longFile = dir / (std::string(259 - prefix - 4, 'n') + ".doc");
    ASSERT_EQ(longFile.string().size(), 259u);
    testsupport::WriteFileBytes(longFile, PatternBytes(3000));
    testsupport::WriteFileBytes(dir / "short.doc", PatternBytes(4000));

    DamagedFile damaged;
    damaged.SetPath(dir / "short.doc");
    // The long path must replace the short one entirely.
    damaged.SetPath(longFile);
    EXPECT_EQ(damaged.path, longFile);
    ASSERT_EQ(damaged.Load(), DamagedFile::LoadOk);
    EXPECT_EQ(damaged.size, 3000);
    EXPECT_EQ(damaged.Unload(), 0);

    damaged.SetPath(dir / "short.doc");
    ASSERT_EQ(damaged.Load(), DamagedFile::LoadOk);
    EXPECT_EQ(damaged.size, 4000);
    EXPECT_EQ(damaged.Unload(), 0);
}

TEST(DamagedFile, SparseFileOverFourGigabytes)
{
    testsupport::ScratchDir dir;
    const fs::path file = dir / "huge.doc";
    // 2^32 + 123457 bytes: the size does not fit in 32 bits, and 123457 % 4096 = 577, so the last
    // page is only partly filled.
    const off_t length = (off_t{1} << 32) + 123457;  // over 4 GB and not a whole page
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Only two bytes are written, at offset 512 and at the last offset; everything else is a
        // hole that reads as zero.
        const bool made = ::ftruncate(fd, length) == 0 && ::pwrite(fd, "\xEC", 1, 512) == 1
                          && ::pwrite(fd, "\x5A", 1, length - 1) == 1;
        ::close(fd);
        if (!made)
            GTEST_SKIP() << "the file system of " << dir.path() << " cannot hold a sparse file of " << length
                         << " bytes";
    }
    // Hashing 4 GB of holes would take most of a minute; size, time and the
    // allocated blocks tell as well that nothing was written.
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    DamagedFile damaged;
    ASSERT_EQ(LoadStoredPath(damaged, file), DamagedFile::LoadOk);
    EXPECT_EQ(damaged.size, static_cast<std::int64_t>(length));
    EXPECT_EQ(damaged.image[512], 0xEC);
    // Offset 511 lies in a hole, so it must read as zero right beside the byte written at 512.
    EXPECT_EQ(damaged.image[511], 0x00);
    EXPECT_EQ(damaged.image[length - 1], 0x5A);
    EXPECT_EQ(damaged.Unload(), 0);
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // Equal block counts show that reading the holes through the mapping allocated no storage.
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(DamagedFile, RealDocumentIsPresentedUnchanged)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto manifest = testsupport::CorpusManifest();
    // The first .doc over 1024 bytes, so offset 512 below lies inside the file.
    const auto doc = std::find_if(manifest.begin(), manifest.end(),
                                  [](const testsupport::CorpusEntry& e) { return e.kind == "doc" && e.bytes > 1024; });
    ASSERT_NE(doc, manifest.end()) << "the corpus lists no .doc";
    const auto before = testsupport::Fingerprint(doc->file);
    const auto bytes = testsupport::ReadFileBytes(doc->file);

    // Uses the process-wide object instead of a local one.
    DamagedFile& damaged = GetDamagedFile();
    ASSERT_EQ(LoadStoredPath(damaged, doc->file), DamagedFile::LoadOk);
    EXPECT_EQ(static_cast<std::uint64_t>(damaged.size), doc->bytes);
    ASSERT_EQ(static_cast<std::size_t>(damaged.size), bytes.size());
    EXPECT_EQ(damaged.image[512], bytes[512]);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), damaged.image));
    EXPECT_EQ(damaged.Unload(), 0);
    EXPECT_EQ(testsupport::Fingerprint(doc->file), before);
}

TEST(DamagedFile, OneProcessWideObject)
{
    // Both calls return the same address, so state set through one reference is seen by every
    // caller.
    EXPECT_EQ(&GetDamagedFile(), &GetDamagedFile());
}

TEST(DamagedFileInfo, ResetMakesAFreshZeroedRecordCurrent)
{
    // After the reset, a value set earlier must be gone and the field back at zero.
    GetDamagedFileInfo().sectorSize = 4096;
    ResetDamagedFileInfo();
    EXPECT_EQ(GetDamagedFileInfo().sectorSize, 0);
}

TEST(SelectionValues, ClearEmptiesAllThree)
{
    SelectionValues& values = GetSelectionValues();
    values.outputExtension = "doc";
    values.sourceTitle = "Report";
    values.repairedPath = "/tmp/x/__122darud.doc";
    // Cleared through a second call and read through the first reference, which shows that both
    // refer to one object.
    GetSelectionValues().Clear();
    EXPECT_TRUE(values.outputExtension.empty());
    EXPECT_TRUE(values.sourceTitle.empty());
    EXPECT_TRUE(values.repairedPath.empty());
}

}  // namespace
