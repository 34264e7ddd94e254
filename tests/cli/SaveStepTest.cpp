/*
 * Exercises SaveRepairedDocument, which moves a finished repair result from a work folder to a
 * target beside the damaged file, and FreeBytesIn, which reports the room in a folder. The fixture
 * builds two scratch folders: the work folder holds a 1000-byte result and the files folder holds
 * a seven-byte damaged file. Each test checks the returned SaveStatus and then the file system:
 * whether the result still exists, what the target holds and what else lies beside it. An optional
 * second argument replaces the free-space probe, so low space can be simulated without filling a
 * disk.
 */
#include "job/SaveStep.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class SaveStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::WriteFileBytes(Source(), m_result);
        testsupport::WriteFileBytes(Damaged(), {'d', 'a', 'm', 'a', 'g', 'e', 'd'});
    }
    std::filesystem::path Source() const { return m_work / "tempRecDoc.docx"; }
    std::filesystem::path Damaged() const { return m_files / "broken.docx"; }
    std::filesystem::path Target() const { return m_files / "Repaired broken.docx"; }
    // The fields go in this order: result, target, damaged file, replace flag. The tests that
    // build a SaveRequest by hand keep the same order.
    SaveRequest Request(bool replace = false) const { return {Source(), Target(), Damaged(), replace}; }

    testsupport::ScratchDir m_work;
    testsupport::ScratchDir m_files;
    // The space tests measure against this size: 999 free bytes is one too few, and 1000 is
    // exactly enough.
    const std::vector<std::uint8_t> m_result = std::vector<std::uint8_t>(1000, 'r');
};

TEST_F(SaveStepTest, CopiesTheResultAndDeletesTheTemporaryOne)
{
    EXPECT_EQ(SaveRepairedDocument(Request()).status, SaveStatus::Saved);
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), m_result);
    EXPECT_FALSE(std::filesystem::exists(Source()));
}

TEST_F(SaveStepTest, TheCopyGetsAnOrdinaryModeNotThePrivateOne)
{
    // The result is made owner-only and the umask is set to 022. The expected target mode of
    // rw-r--r-- therefore shows that the copy's mode follows the umask and not the result's 0600.
    std::filesystem::permissions(Source(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto old = ::umask(022);
    const auto status = SaveRepairedDocument(Request()).status;
    ::umask(old);
    ASSERT_EQ(status, SaveStatus::Saved);
    EXPECT_EQ(std::filesystem::status(Target()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                  | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(SaveStepTest, AnEmptyResultIsCopiedToo)
{
    // The result is overwritten with zero bytes, so the target must still be created, with size 0.
    testsupport::WriteFileBytes(Source(), {});
    EXPECT_EQ(SaveRepairedDocument(Request()).status, SaveStatus::Saved);
    EXPECT_TRUE(std::filesystem::exists(Target()));
    EXPECT_EQ(std::filesystem::file_size(Target()), 0u);
}

TEST_F(SaveStepTest, RoomIsMeasuredInTheTargetFolderAndExactlyEnoughWillDo)
{
    std::filesystem::path asked;
    // room(n) builds a probe that reports n free bytes and records the folder it was asked about.
    // This lets the test check that the target's folder is measured, not the work folder.
    const auto room = [&](std::uintmax_t bytes) {
        return [&asked, bytes](const std::filesystem::path& folder) {
            asked = folder;
            return bytes;
        };
    };
    EXPECT_EQ(SaveRepairedDocument(Request(), room(999)).status, SaveStatus::NotEnoughSpace);
    EXPECT_EQ(asked, m_files.path());
    EXPECT_TRUE(std::filesystem::exists(Source())) << "the result stays when it cannot be saved";
    EXPECT_FALSE(std::filesystem::exists(Target()));

    // 1000 free bytes for a 1000-byte result passes, so the check is "less than", not "at most".
    EXPECT_EQ(SaveRepairedDocument(Request(), room(1000)).status, SaveStatus::Saved);
}

TEST_F(SaveStepTest, AnExistingFileIsReplacedOnlyWhenAsked)
{
    testsupport::WriteFileBytes(Target(), {'o', 'l', 'd'});
    // With replace false an existing target stops the save: its three bytes stay, and the result
    // is kept for another try.
    EXPECT_EQ(SaveRepairedDocument(Request(false)).status, SaveStatus::TargetExists);
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(std::filesystem::exists(Source()));

    EXPECT_EQ(SaveRepairedDocument(Request(true)).status, SaveStatus::Saved);
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), m_result);
}

TEST_F(SaveStepTest, NeverWritesOverTheDamagedFile)
{
    const auto before = testsupport::Fingerprint(Damaged());
    // The damaged path is given directly and through a "." component. Both must be recognised, so
    // a plain string comparison of paths would not pass.
    for (const auto& target : {Damaged(), m_files.path() / "." / "broken.docx"}) {
        SaveRequest request{Source(), target, Damaged(), true};
        EXPECT_EQ(SaveRepairedDocument(request).status, SaveStatus::IsDamagedFile) << target;
    }
    // A symlink that resolves to the damaged file must also be refused, even with replace set.
    std::filesystem::create_symlink(Damaged(), m_files / "link.docx");
    EXPECT_EQ(SaveRepairedDocument({Source(), m_files / "link.docx", Damaged(), true}).status,
              SaveStatus::IsDamagedFile);
    EXPECT_EQ(testsupport::Fingerprint(Damaged()), before);
    EXPECT_TRUE(std::filesystem::exists(Source()));
}

TEST_F(SaveStepTest, AFailedCopyKeepsTheResultAndSaysWhy)
{
    const SaveRequest request{Source(), m_files / "no such folder" / "x.docx", Damaged(), false};
    // The probe reports 1 << 20 = 1048576 bytes, well above 1000, so the space check passes and
    // the failure must come from the copy into a folder that does not exist.
    const auto outcome = SaveRepairedDocument(request, [](const std::filesystem::path&) { return 1u << 20; });
    EXPECT_EQ(outcome.status, SaveStatus::CopyFailed);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(Source()), m_result);
}

// A disk that fills up in the middle of the copy (a file size limit here):
// the file the user asked to replace must still be there, whole, and no
// half copy or temporary file beside it.
void CopyUnderASizeLimit(const SaveRequest& request)
{
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // process, so the save step sees the failure itself.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 100-byte limit is below the 1000-byte result, so the copy runs out part way through.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto outcome = SaveRepairedDocument(request, [](const std::filesystem::path&) { return 1u << 20; });
    // The exit code carries the verdict back to the parent process: 0 only for CopyFailed with a
    // non-empty reason.
    std::exit(outcome.status == SaveStatus::CopyFailed && !outcome.reason.empty() ? 0 : 1);
}

TEST_F(SaveStepTest, AFailedReplaceLeavesTheEarlierFileWhole)
{
    // The signal and rlimit changes are made only in the death-test child, so the parent process
    // keeps its normal limits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    testsupport::WriteFileBytes(Target(), earlier);
    EXPECT_EXIT(CopyUnderASizeLimit(Request(true)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), earlier);
    EXPECT_EQ(testsupport::ReadFileBytes(Source()), m_result);
    // Only the damaged file and the earlier target may remain, so a count of 2 shows no partial
    // copy or temporary file was left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_files.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "the damaged file and the earlier one, nothing else";
}

TEST_F(SaveStepTest, AMissingResultIsReported)
{
    // With the result gone, the save reports NoResult and creates no target.
    std::filesystem::remove(Source());
    EXPECT_EQ(SaveRepairedDocument(Request()).status, SaveStatus::NoResult);
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST(FreeBytes, AnUnknownFolderHasNoRoom)
{
    testsupport::ScratchDir folder;
    EXPECT_GT(FreeBytesIn(folder.path()), 0u);
    // An existing folder has some room. A nested path that does not exist gives 0 rather than an
    // error.
    EXPECT_EQ(FreeBytesIn(folder / "missing" / "deeper"), 0u);
}

}  // namespace
