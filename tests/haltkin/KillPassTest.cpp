#include "haltkin/KillPass.h"
#include "haltkin/ProcessOwner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "support/TestSupport.h"

namespace haltkin {
namespace {

namespace fs = std::filesystem;

// Records what the pass does instead of signalling anything.
class RecordingOpener : public ProcessOpener {
public:
    std::set<pid_t> gone;            // Open finds no process
    std::set<pid_t> refusing;        // every Terminate fails
    std::vector<pid_t> opened;
    std::map<pid_t, int> terminateCalls;

    std::unique_ptr<ProcessHandle> Open(pid_t pid) override
    {
        opened.push_back(pid);
        if (gone.count(pid))
            return nullptr;
        return std::make_unique<Handle>(*this, pid);
    }

    std::set<pid_t> Terminated() const
    {
        std::set<pid_t> pids;
        for (const auto& [pid, calls] : terminateCalls)
            pids.insert(pid);
        return pids;
    }

private:
    class Handle : public ProcessHandle {
    public:
        Handle(RecordingOpener& owner, pid_t pid) : m_owner(owner), m_pid(pid) {}
        bool Terminate() override
        {
            ++m_owner.terminateCalls[m_pid];
            return !m_owner.refusing.count(m_pid);
        }

    private:
        RecordingOpener& m_owner;
        pid_t m_pid;
    };
};

// A /proc look-alike: numeric folders with `comm` and an `exe` link.
class FakeProc {
public:
    const fs::path& root() const { return m_scratch.path(); }

    // owner: the real user its status names (by default the test's own);
    // none: a process whose status cannot be read.
    void Add(pid_t pid, const std::string& comm, const std::string& exeLink = "",
             std::optional<uid_t> owner = kUser)
    {
        const fs::path dir = root() / std::to_string(pid);
        fs::create_directory(dir);
        std::ofstream(dir / "comm") << comm << '\n';
        if (!exeLink.empty())
            fs::create_symlink(exeLink, dir / "exe");
        if (owner)
            std::ofstream(dir / "status") << "Name:\t" << comm << "\nUmask:\t0022\nState:\tS (sleeping)\n"
                                          << "Tgid:\t" << pid << "\nPid:\t" << pid << "\nPPid:\t1\n"
                                          << "Uid:\t" << *owner << "\t" << kOther << "\t" << *owner << "\t" << *owner
                                          << "\nGid:\t100\t100\t100\t100\n";
    }

    static constexpr uid_t kUser = 1000;
    static constexpr uid_t kOther = 1001;

    void AddOther(const std::string& name) { fs::create_directory(root() / name); }

private:
    testsupport::ScratchDir m_scratch;
};

const TargetList kTargets = {"quorvel", "quorvel-cli", "vexupdate.EXE", "vexupdate-helper"};
constexpr pid_t kSelf = 500;

TEST(KillPassTest, EndsEveryListedProcessAndNothingElse)
{
    FakeProc proc;
    proc.Add(1, "init", "/sbin/init");
    proc.Add(2, "kthreadd");
    proc.Add(100, "quorvel", "/opt/q/quorvel");
    proc.Add(101, "quorvel", "/opt/q/quorvel");              // second instance
    proc.Add(102, "Quorvel-CLI", "/opt/q/Quorvel-CLI");
    proc.Add(103, "VEXUPDATE.exe", "/opt/q/VEXUPDATE.exe");
    proc.Add(104, "vexupdate-helpe", "/opt/q/vexupdate-helper");  // long name: exe only
    proc.Add(105, "vexupdate-helpe");                         // cut name, exe unreadable
    proc.Add(106, "bash", "/opt/q/quorvel (deleted)");        // replaced program
    proc.Add(107, "quorvel", "/usr/bin/python3");             // renamed itself
    proc.Add(108, "quorvelx", "/opt/q/quorvelx");
    proc.Add(109, "soffice.bin", "/usr/lib/libreoffice/program/soffice.bin");
    proc.Add(kSelf, "quorvel", "/opt/q/quorvel");             // the caller is never ended
    proc.AddOther("self");
    proc.AddOther("sys");
    proc.AddOther("12ab");

    RecordingOpener opener;
    EXPECT_TRUE(RunKillPass(kTargets, proc.root(), kSelf, FakeProc::kUser, opener));

    EXPECT_EQ((std::set<pid_t>{100, 101, 102, 103, 104, 106, 107}), opener.Terminated());
    for (const auto& [pid, calls] : opener.terminateCalls)
        EXPECT_EQ(1, calls) << "pid " << pid;
    // Every process but the caller is held while it is looked at.
    EXPECT_EQ((std::multiset<pid_t>{1, 2, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109}),
              std::multiset<pid_t>(opener.opened.begin(), opener.opened.end()));
}

TEST(KillPassTest, RefusedAndVanishedProcessesAreSkippedAndThePassGoesOn)
{
    FakeProc proc;
    proc.Add(10, "quorvel");
    proc.Add(11, "quorvel-cli");
    proc.Add(12, "quorvel");
    proc.Add(13, "vexupdate.exe");

    RecordingOpener opener;
    opener.refusing = {10, 12};
    opener.gone = {11};
    EXPECT_TRUE(RunKillPass(kTargets, proc.root(), kSelf, FakeProc::kUser, opener));

    // One retry after a refusal, no more; a process gone before it was held
    // is not touched.
    EXPECT_EQ((std::map<pid_t, int>{{10, 2}, {12, 2}, {13, 1}}), opener.terminateCalls);
}

TEST(KillPassTest, NothingListedRunningEndsNothing)
{
    FakeProc proc;
    proc.Add(1, "init", "/sbin/init");
    proc.Add(7, "sleep", "/bin/sleep");

    RecordingOpener opener;
    EXPECT_TRUE(RunKillPass(kTargets, proc.root(), kSelf, FakeProc::kUser, opener));
    EXPECT_TRUE(opener.terminateCalls.empty());
    EXPECT_EQ(2u, opener.opened.size());
}

TEST(KillPassTest, EmptySlotsNameNoProcess)
{
    FakeProc proc;
    proc.Add(20, "");  // a process may blank its own name
    proc.Add(21, "quorvel");

    RecordingOpener opener;
    const TargetList sparse = {"", "quorvel", "", ""};
    EXPECT_TRUE(RunKillPass(sparse, proc.root(), kSelf, FakeProc::kUser, opener));
    EXPECT_EQ((std::set<pid_t>{21}), opener.Terminated());
}

TEST(KillPassTest, UnreadableProcessListEndsThePassQuietly)
{
    FakeProc noProcesses;
    noProcesses.AddOther("self");
    testsupport::ScratchDir scratch;

    RecordingOpener opener;
    EXPECT_FALSE(RunKillPass(kTargets, scratch / "no-such-proc", kSelf, FakeProc::kUser, opener));
    EXPECT_FALSE(RunKillPass(kTargets, noProcesses.root(), kSelf, FakeProc::kUser, opener));
    EXPECT_TRUE(opener.opened.empty());
}

TEST(KillPassTest, OnlyTheCallersOwnProcessesAreEnded)
{
    // By the real user of each: one whose effective user is the caller's is
    // still another's, and one whose owner cannot be read is left alone.
    FakeProc proc;
    proc.Add(30, "quorvel", "/opt/q/quorvel");
    proc.Add(31, "quorvel", "/opt/q/quorvel", FakeProc::kOther);
    proc.Add(32, "quorvel-cli", "/opt/q/quorvel-cli", 0);
    proc.Add(33, "quorvel", "/opt/q/quorvel", std::nullopt);

    RecordingOpener opener;
    EXPECT_TRUE(RunKillPass(kTargets, proc.root(), kSelf, FakeProc::kUser, opener));
    EXPECT_EQ((std::set<pid_t>{30}), opener.Terminated());
    // Root's pass spares the others as well.
    RecordingOpener asRoot;
    EXPECT_TRUE(RunKillPass(kTargets, proc.root(), kSelf, 0, asRoot));
    EXPECT_EQ((std::set<pid_t>{32}), asRoot.Terminated());
}

TEST(ProcessOwnerTest, TheRealUserIsTheFirstIdOfTheUidLine)
{
    const std::pair<std::string_view, std::optional<uid_t>> cases[] = {
        {"Uid:\t1000\t1000\t1000\t1000", 1000}, {"Uid:\t0\t1000\t0\t0", 0},
        {"Uid:  42 43 44 45", 42},            {"Uid:\t", std::nullopt},
        {"Gid:\t100\t100\t100\t100", std::nullopt}, {"Uid:\t12ab\t1", std::nullopt},
        {"Uid:\t-1\t0\t0\t0", std::nullopt},     {"Uid:\t99999999999999999999", std::nullopt},
    };
    for (const auto& [line, uid] : cases)
        EXPECT_EQ(RealUserOfStatusLine(line), uid) << line;
    // This process's own status.
    EXPECT_EQ(RealUserOf("/proc/self"), ::getuid());
}

}  // namespace
}  // namespace haltkin
