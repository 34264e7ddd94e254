/*
 * Checks how a process's two names are read from a /proc-style folder: the task name comes from
 * its comm file, and the exe name is the last part of its exe link with one trailing deleted mark
 * dropped. Fake folders in a scratch directory cover marked links, a folder with no exe link and a
 * folder that does not exist. A last case reads the running test process from the real /proc.
 */
#include "haltkin/ProcessNames.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.h"

namespace haltkin {
namespace {

namespace fs = std::filesystem;

TEST(ProcessNamesTest, ExeFileNameDropsTheFolderAndTheDeletedMark)
{
    // Only one trailing " (deleted)" is stripped; the same text inside a folder name goes away
    // with the folder, and a bare "/" or an empty link gives an empty name.
    const struct {
        const char* link;
        const char* name;
    } cases[] = {
        {"/opt/quorvel/quorvel-cli", "quorvel-cli"},
        {"/opt/quorvel/vexupdate-helper (deleted)", "vexupdate-helper"},
        {"/opt/quorvel/quorvel (deleted) (deleted)", "quorvel (deleted)"},  // only the kernel's one mark
        {"/opt/my (deleted) tools/quorvel", "quorvel"},
        {"quorvel", "quorvel"},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, ExeFileName(c.link)) << c.link;
}

TEST(ProcessNamesTest, ReadsTaskNameAndExeNameOfAProcessFolder)
{
    testsupport::ScratchDir scratch;
    const fs::path process = scratch / "4242";
    fs::create_directory(process);
    std::ofstream(process / "comm") << "vexupdate-helpe\n";
    fs::create_symlink("/opt/quorvel/vexupdate-helper (deleted)", process / "exe");

    const ProcessNames names = ReadProcessNames(process);
    EXPECT_EQ("vexupdate-helpe", names.taskName);
    EXPECT_EQ("vexupdate-helper", names.exeName);
}

TEST(ProcessNamesTest, UnreadablePartsStayEmpty)
{
    testsupport::ScratchDir scratch;
    const fs::path kernelThread = scratch / "2";
    fs::create_directory(kernelThread);
    std::ofstream(kernelThread / "comm") << "kthreadd\n";
    // This folder is never created, so both reads fail and both names must come back empty.
    const fs::path gone = scratch / "99999";

    const ProcessNames thread = ReadProcessNames(kernelThread);
    EXPECT_EQ("kthreadd", thread.taskName);
    EXPECT_EQ("", thread.exeName);
    const ProcessNames none = ReadProcessNames(gone);
    EXPECT_EQ("", none.taskName);
    EXPECT_EQ("", none.exeName);
}

TEST(ProcessNamesTest, ReadsThisProcessFromProc)
{
    const fs::path self = fs::path("/proc") / std::to_string(::getpid());
    const ProcessNames names = ReadProcessNames(self);
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(exe, names.exeName);
    // comm holds at most 15 characters, so the task name should be the exe file name cut to its
    // first 15.
    EXPECT_EQ(exe.substr(0, 15), names.taskName);
}

}  // namespace
}  // namespace haltkin
