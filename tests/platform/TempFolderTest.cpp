/*
 * Tests the private temporary folder and the work files. PrivateFolderUnder makes or accepts a
 * per-user folder named after the effective user id under a base and returns its path. When a
 * link, a non-folder, a folder open to others or one owned by another user stands there, it
 * returns an empty path and a refusal that names the folder. TempBase uses TMPDIR only when it is
 * absolute and /tmp otherwise, and PrivateTempFolder builds on it. CreateWorkFile makes an
 * owner-only file, empties an existing one, and does not open through a symbolic link.
 */
#include "platform/TempFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path OwnFolderUnder(const fs::path& base)
{
    // The name the folder is expected to take, one for each effective user id.
    return base / ("quorvel-" + std::to_string(::geteuid()));
}

mode_t ModeOf(const fs::path& path)
{
    // lstat reads a link's own mode, not its target's; 07777 keeps the permission bits plus
    // setuid, setgid and sticky.
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(TempFolder, CreatedPrivateUnderTheBase)
{
    testsupport::ScratchDir base;
    // Under this mask a plain mkdir with 0700 would give 0500, so seeing 0700 shows the mode is
    // set whatever the umask.
    const mode_t oldMask = ::umask(0277);  // would leave the owner unable to write
    const platform::PrivateFolder folder = platform::PrivateFolderUnder(base.path());
    ::umask(oldMask);
    ASSERT_TRUE(folder) << folder.refusal;
    EXPECT_EQ(folder.path, OwnFolderUnder(base.path()));
    EXPECT_EQ(ModeOf(folder.path), 0700u);

    // A second call finds the folder already in place and accepts it, giving the same path.
    const platform::PrivateFolder again = platform::PrivateFolderUnder(base.path());
    ASSERT_TRUE(again) << again.refusal;
    EXPECT_EQ(again.path, folder.path);
}

// One way to put the wrong thing at the folder's place, and the part of the refusal text expected
// for it.
struct RefusalCase {
    const char* name;
    // Puts something at the folder's place; returns a reason to skip when
    // this machine cannot arrange it.
    std::function<std::optional<std::string>(const fs::path& folder, const fs::path& base)> arrange;
    const char* reasonPart;
};

class TempFolderRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TempFolderRefusal, RefusedWithAReason)
{
    const RefusalCase& c = GetParam();
    testsupport::ScratchDir base;
    const fs::path folder = OwnFolderUnder(base.path());
    if (auto skip = c.arrange(folder, base.path()))
        GTEST_SKIP() << *skip;

    const platform::PrivateFolder result = platform::PrivateFolderUnder(base.path());
    // A refusal is false, has no path, and has a text holding both the reason and the folder's
    // path.
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.path.empty());
    EXPECT_NE(result.refusal.find(c.reasonPart), std::string::npos) << result.refusal;
    EXPECT_NE(result.refusal.find(folder.string()), std::string::npos) << result.refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempFolderRefusal,
    testing::Values(
        RefusalCase{"SymbolicLinkToAFolder",
                    [](const fs::path& folder, const fs::path& base) -> std::optional<std::string> {
                        fs::create_directory(base / "elsewhere");
                        // The target is owner-only, so only the link itself can be the reason for
                        // the refusal.
                        fs::permissions(base / "elsewhere", fs::perms::owner_all);
                        fs::create_directory_symlink(base / "elsewhere", folder);
                        return std::nullopt;
                    },
                    "symbolic link"},
        RefusalCase{"RegularFile",
                    [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
                        testsupport::WriteFileBytes(folder, {1, 2, 3});
                        return std::nullopt;
                    },
                    "not a folder"},
        RefusalCase{"OpenToOthers",
                    [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
                        fs::create_directory(folder);
                        ::chmod(folder.c_str(), 0755);
                        return std::nullopt;
                    },
                    "open to other users"},
        RefusalCase{"OwnedBySomeoneElse",
                    [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
                        fs::create_directory(folder);
                        ::chmod(folder.c_str(), 0700);
                        // geteuid() + 1 stands for some other user; an unprivileged chown fails,
                        // and the case is then skipped rather than failed.
                        if (::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
                            return "only a privileged user can give a folder away";
                        return std::nullopt;
                    },
                    "belongs to user"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(TempFolder, BaseIsTmpdirOnlyWhenAbsolute)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the string getenv returned.
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;

    testsupport::ScratchDir base;
    ::setenv("TMPDIR", base.path().c_str(), 1);
    EXPECT_EQ(platform::TempBase(), base.path());
    const platform::PrivateFolder folder = platform::PrivateTempFolder();
    EXPECT_EQ(folder.path, OwnFolderUnder(base.path())) << folder.refusal;

    ::setenv("TMPDIR", "relative/tmp", 1);
    // A relative TMPDIR is ignored, and so is an unset one.
    EXPECT_EQ(platform::TempBase(), fs::path("/tmp"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(platform::TempBase(), fs::path("/tmp"));

    // Restored only when it was set; otherwise TMPDIR stays unset, as the unsetenv above left it.
    if (old)
        ::setenv("TMPDIR", old->c_str(), 1);
}

TEST(WorkFile, CreatedPrivateAndNeverThroughALink)
{
    testsupport::ScratchDir dir;
    {
        platform::UniqueFd fd = platform::CreateWorkFile(dir / "tempDoc.zip");
        ASSERT_TRUE(fd);
        ASSERT_EQ(::write(fd.Get(), "abc", 3), 3);
    }
    // 0600: read and write for the owner only.
    EXPECT_EQ(ModeOf(dir / "tempDoc.zip"), 0600u);
    {
        // Creating again over the three-byte file empties it.
        platform::UniqueFd fd = platform::CreateWorkFile(dir / "tempDoc.zip");
        ASSERT_TRUE(fd);
    }
    EXPECT_EQ(fs::file_size(dir / "tempDoc.zip"), 0u) << "an old work file is emptied";

    const std::vector<std::uint8_t> victim = {9, 9, 9};
    testsupport::WriteFileBytes(dir / "victim", victim);
    // The work file's name is a link to another file; creation must fail and leave that file
    // untouched.
    fs::create_symlink(dir / "victim", dir / "rdtstf.bin");
    platform::UniqueFd fd = platform::CreateWorkFile(dir / "rdtstf.bin");
    EXPECT_FALSE(fd);
    // ELOOP is the error open gives for a final symbolic link when links are not followed.
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "victim"), victim);
}

}  // namespace
